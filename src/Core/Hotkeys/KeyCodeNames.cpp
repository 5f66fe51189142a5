/*
 * Maps key codes to display names and turns Mac key names, glyphs and certain interface phrases
 * into PC wording. Both tables are built once, on first use, as function-local statics. label
 * looks a code up and passes the name through pcWord, so each key label gets PC wording. pcWord
 * swaps one exact string, and pcWording rewrites whole texts from the same table.
 */
#include "Core/Hotkeys/KeyCodeNames.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace KeyCodeNames {

namespace {

    const QHash<int, QString> &names()
    {
        // The lambda runs once, on first use; C++ makes this static initialization thread-safe.
        static const QHash<int, QString> table = [] {
            const QList<QPair<int, const char *>> entries = {
                // letters
                { 0, "A" },
                { 1, "S" },
                { 2, "D" },
                { 3, "F" },
                { 4, "H" },
                { 5, "G" },
                { 6, "Z" },
                { 7, "X" },
                { 8, "C" },
                { 9, "V" },
                { 11, "B" },
                { 12, "Q" },
                { 13, "W" },
                { 14, "E" },
                { 15, "R" },
                { 16, "Y" },
                { 17, "T" },
                { 31, "O" },
                { 32, "U" },
                { 34, "I" },
                { 35, "P" },
                { 37, "L" },
                { 38, "J" },
                { 40, "K" },
                { 45, "N" },
                { 46, "M" },
                // digits
                { 18, "1" },
                { 19, "2" },
                { 20, "3" },
                { 21, "4" },
                { 23, "5" },
                { 22, "6" },
                { 26, "7" },
                { 28, "8" },
                { 25, "9" },
                { 29, "0" },
                // punctuation
                { 24, "=" },
                { 27, "-" },
                { 30, "]" },
                { 33, "[" },
                { 39, "'" },
                { 41, ";" },
                { 42, "\\" },
                { 43, "," },
                { 44, "/" },
                { 47, "." },
                { 50, "`" },
                // named keys
                { 36, "Return" },
                { 48, "Tab" },
                { 49, "Space" },
                { 51, "Delete" },
                { 53, "Esc" },
                { 117, "Fwd Delete" },
                { 76, "Enter" },
                { 115, "Home" },
                { 119, "End" },
                { 116, "Page Up" },
                { 121, "Page Down" },
                { 123, "←" },
                { 124, "→" },
                { 125, "↓" },
                { 126, "↑" },
                // function keys
                { 122, "F1" },
                { 120, "F2" },
                { 99, "F3" },
                { 118, "F4" },
                { 96, "F5" },
                { 97, "F6" },
                { 98, "F7" },
                { 100, "F8" },
                { 101, "F9" },
                { 109, "F10" },
                { 103, "F11" },
                { 111, "F12" },
                { 105, "F13" },
                { 107, "F14" },
                { 113, "F15" },
                { 106, "F16" },
                { 64, "F17" },
                { 79, "F18" },
                { 80, "F19" },
                { 90, "F20" },
                // keypad
                { 82, "Num 0" },
                { 83, "Num 1" },
                { 84, "Num 2" },
                { 85, "Num 3" },
                { 86, "Num 4" },
                { 87, "Num 5" },
                { 88, "Num 6" },
                { 89, "Num 7" },
                { 91, "Num 8" },
                { 92, "Num 9" },
                { 65, "Num ." },
                { 67, "Num *" },
                { 69, "Num +" },
                { 75, "Num /" },
                { 78, "Num -" },
                { 81, "Num =" },
                { 71, "Clear" },
            };
            QHash<int, QString> t;
            // Codes must be unique: with a duplicate, QHash::insert keeps only the last name.
            for (const auto &[code, name] : entries)
                t.insert(code, QString::fromUtf8(name));
            return t;
        }();
        return table;
    }

    const QSet<int> &functionKeyCodes()
    {
        // These are the same codes the table above names F1 to F20. Both lists must change
        // together, or isFunctionKey and label will disagree.
        static const QSet<int> codes
            = { 122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90 };
        return codes;
    }

} // namespace

QString label(int keyCode)
{
    const auto it = names().constFind(keyCode);
    // Example: a code missing from the table, such as 10, gives "key 10".
    if (it == names().constEnd())
        return QStringLiteral("key %1").arg(keyCode);
    // A name the wording table knows is swapped here: code 51 reads "Backspace" and code 117 reads
    // "Delete".
    return pcWord(*it);
}

bool isFunctionKey(int keyCode) { return functionKeyCodes().contains(keyCode); }

const QList<QPair<QString, QString>> &pcWordingTable()
{
    // Fn: PC keyboards report no Fn key; Right Control carries its role.
    // "Delete" is the Mac name of the key a PC calls Backspace, and
    // "Fwd Delete" the PC's Delete.
    static const QList<QPair<QString, QString>> table = {
        // Whole phrases first: a chord example reads better with Ctrl than
        // with the Super glyph the single-glyph rule below would give.
        { QStringLiteral("нажмите клавишу или сочетание, напр. ⌘P…"),
            QStringLiteral("нажмите клавишу или сочетание, напр. Ctrl+P…") },
        { QStringLiteral("Добавьте модификатор (напр. ⌘) к букве или цифре…"),
            QStringLiteral("Добавьте модификатор (напр. Ctrl) к букве или цифре…") },
        // A PC screen has no notch.
        { QStringLiteral("Капсула под notch/наверху экрана"), QStringLiteral("Капсула внизу или наверху экрана") },
        { QStringLiteral("Показывать капсулу под notch"), QStringLiteral("Показывать капсулу во время диктовки") },
        { QStringLiteral("macOS иногда применяет новые разрешения только после перезапуска приложения."),
            QStringLiteral("Иногда новый доступ начинает работать только после перезапуска приложения.") },
        { QStringLiteral("⌘"), QStringLiteral("Super") },
        { QStringLiteral("⌥"), QStringLiteral("Alt") },
        { QStringLiteral("⌃"), QStringLiteral("Ctrl") },
        { QStringLiteral("Fn"), QStringLiteral("Right Ctrl") },
        { QStringLiteral("Delete"), QStringLiteral("Backspace") },
        { QStringLiteral("Fwd Delete"), QStringLiteral("Delete") },
        // Places a Linux user cannot find under their macOS names.
        { QStringLiteral("в Системных настройках"), QStringLiteral("в настройках системы") },
        { QStringLiteral("Системные настройки"), QStringLiteral("Настройки системы") },
        // On X11 the two key-and-paste "permissions" are the keyboard events of
        // the display and the XTest extension.
        { QStringLiteral("Нужен Input Monitoring"), QStringLiteral("Нужен доступ к клавиатуре X11") },
        { QStringLiteral("Нужен Accessibility"), QStringLiteral("Нужно расширение XTest") },
        // Call recording takes the sound of the default output (its monitor),
        // not the screen: the wording of the system-audio sheet and consent.
        { QStringLiteral("Доступ к записи экрана"), QStringLiteral("Доступ к системному звуку") },
        { QStringLiteral("Откройте Системные настройки"), QStringLiteral("Откройте настройки звука") },
        { QStringLiteral("Перейдите в «Конфиденциальность и безопасность» → «Запись экрана и системного звука»"),
            QStringLiteral("Выберите устройство вывода звука — динамики или наушники") },
        { QStringLiteral("Включите тумблер для Talvona"),
            QStringLiteral("Проверьте, что оно включено и выбрано по умолчанию") },
        { QStringLiteral("Откройте «Запись экрана и системного звука», включите тумблер для Talvona и вернитесь сюда. "
                         "Окно закроется само, как только разрешение применится."),
            QStringLiteral("В настройках звука включите устройство вывода (динамики или наушники) и вернитесь сюда. "
                           "Окно закроется само, как только системный звук станет доступен.") },
        { QStringLiteral("Разрешение выдано, но macOS требует перезапуск приложения, чтобы оно начало работать. "
                         "Это особенность macOS 15 — нажмите «Перезапустить Talvona», мы сами откроемся заново."),
            QStringLiteral("Системный звук появился, но запись его пока не видит: нужен перезапуск приложения. "
                           "Нажмите «Перезапустить Talvona», мы сами откроемся заново.") },
        { QStringLiteral("Нужен перезапуск процесса (macOS 15+ ограничение)"),
            QStringLiteral("Нужен перезапуск процесса") },
        { QStringLiteral("Ждём, пока вы переключите тумблер…"), QStringLiteral("Ждём, пока появится системный звук…") },
        { QStringLiteral("Аудио и транскрипт остаются на вашем Mac. Сервер обрабатывает их транзитом."),
            QStringLiteral("Аудио и транскрипт остаются на вашем компьютере. Сервер обрабатывает их транзитом.") },
        // The permission rows of the settings: what stands for each on X11.
        { QStringLiteral("Input Monitoring"), QStringLiteral("Горячие клавиши (X11)") },
        { QStringLiteral("Accessibility"), QStringLiteral("Вставка текста (XTest)") },
        // The meetings screen's empty state and the new-folder dialog.
        { QStringLiteral("у вас на Mac"), QStringLiteral("у вас на компьютере") },
        { QStringLiteral("на этом Mac"), QStringLiteral("на этом компьютере") },
    };
    return table;
}

QString pcWord(const QString &macName)
{
    // A linear scan with whole-string equality, so "Fn" matches only "Fn" itself and not "Fn+P".
    for (const auto &[mac, pc] : pcWordingTable()) {
        if (mac == macName)
            return pc;
    }
    return macName;
}

QString pcWording(const QString &text)
{
    QString out = text;
    for (const auto &[mac, pc] : pcWordingTable()) {
        // Only single glyphs and entries containing a space are replaced inside text. Single words
        // such as "Delete" or "Accessibility" are left alone, so words that merely contain them
        // are not changed.
        if (mac.size() == 1 || mac.contains(QLatin1Char(' ')))
            out.replace(mac, pc);
    }
    // Word boundaries keep "Fn" inside longer words intact; since "Fn" is a single word, the loop
    // above never replaces it.
    static const QRegularExpression fn(QStringLiteral("\\bFn\\b"));
    out.replace(fn, pcWord(QStringLiteral("Fn")));
    return out;
}

} // namespace KeyCodeNames
