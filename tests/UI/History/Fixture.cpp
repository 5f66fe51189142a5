/*
 * Sets up what the history tests share: fake platform services, sample dictations and synthetic
 * pointer events. installFakes hands each fake to its platform install call and keeps a non-owning
 * pointer in a file-local global, which clipboard(), probe() and appearance() dereference. Those
 * accessors may only be used after installFakes, since the pointers start null. item and sample
 * build history entries relative to a given moment, fill loads them into a store, and hover sends
 * enter or leave events to a widget.
 */
#include "Fixture.h"

#include "FakeClipboard.h"
#include "FakePermissionProbe.h"
#include "FakeSystemAppearance.h"
#include "Platform/System/PermissionProbe.h"
#include "Platform/Windows/Clipboard.h"
#include "Storage/History/HistoryStore.h"

#include <QApplication>
#include <QEnterEvent>
#include <QWidget>

#include <algorithm>

namespace fixture {

namespace {
    FakeClipboard *g_clipboard = nullptr;
    FakePermissionProbe *g_probe = nullptr;
    FakeSystemAppearance *g_appearance = nullptr;
} // namespace

void installFakes(bool dark)
{
    // The raw pointer is taken before the move, because after std::move the unique_ptr is empty
    // and get() would give null.
    auto clip = std::make_unique<FakeClipboard>();
    g_clipboard = clip.get();
    Clipboard::install(std::move(clip));
    auto probe = std::make_unique<FakePermissionProbe>();
    g_probe = probe.get();
    PermissionProbe::install(std::move(probe));
    auto appearance = std::make_unique<FakeSystemAppearance>(dark);
    g_appearance = appearance.get();
    SystemAppearance::install(std::move(appearance));
}

FakeClipboard &clipboard() { return *g_clipboard; }
FakePermissionProbe &probe() { return *g_probe; }
FakeSystemAppearance &appearance() { return *g_appearance; }

// The same string goes into both the cleaned and the raw text, so a test that searches or copies
// either one sees identical text.
HistoryItem item(const QDateTime &date, const QString &text, std::optional<QString> bundle, double durationSec)
{
    HistoryItem it;
    it.date = date;
    it.cleanedText = text;
    it.rawText = text;
    it.durationSec = durationSec;
    it.appBundleId = std::move(bundle);
    return it;
}

// All dates are relative to now: items at 5 and 47 minutes back, yesterday at 21:40, two at four
// days back and one at nine days back with no bundle. If now is less than 47 minutes past
// midnight, the second item falls on the previous day.
QList<HistoryItem> sample(const QDateTime &now)
{
    const QDate today = now.date();
    const QDate older = today.addDays(-4);
    const QDate oldest = today.addDays(-9);
    return {
        item(now.addSecs(-5 * 60), QStringLiteral("Привет! Созвон переносим на четверг, в три часа."),
            QStringLiteral("org.telegram.desktop"), 6.2),
        item(now.addSecs(-47 * 60), QStringLiteral("Нужно обновить документацию по релизу и разослать команде."),
            QStringLiteral("google-chrome"), 12.9),
        item(QDateTime(today.addDays(-1), QTime(21, 40)), QStringLiteral("Купить молоко, хлеб и батарейки для мыши."),
            QStringLiteral("gnome-notes"), 4.0),
        item(QDateTime(older, QTime(14, 3)),
            QStringLiteral("Коллеги, напоминаю: отчёт за квартал нужно сдать до пятницы. Если есть вопросы — пишите."),
            QStringLiteral("thunderbird-mail"), 65.0),
        item(QDateTime(older, QTime(10, 15)), QStringLiteral("Проверить логи сервера после выкладки."),
            QStringLiteral("cursor"), 3725.0),
        item(QDateTime(oldest, QTime(9, 30)), QStringLiteral("Запись встречи с дизайнером: обсудить новые иконки."),
            std::nullopt, 30.0),
    };
}

void fill(HistoryStore &store, const QList<HistoryItem> &items)
{
    // Adds from the last (oldest) item to the first, so each newer item is added after the older
    // ones.
    for (auto it = items.crbegin(); it != items.crend(); ++it)
        store.add(*it);
}

void hover(QWidget *widget, bool inside)
{
    if (inside) {
        // Uses the widget's centre as the pointer position. QEnterEvent also needs the
        // window-relative and global positions, so the same point is mapped to each.
        const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
        QEnterEvent enter(local, widget->mapTo(widget->window(), local), widget->mapToGlobal(local));
        QApplication::sendEvent(widget, &enter);
    } else {
        // A Leave event carries no position, so a plain QEvent is enough.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

} // namespace fixture
