/*
 * Data-driven Qt tests of the pure history helpers: tag lookup by bundle id, length and word-count
 * formatting, date labels, filtering with search, and grouping by day. Each *_data slot fills a
 * table whose rows QTest runs one by one through the slot of the same name, with columns fetched
 * by name through QFETCH. Every date-dependent check uses the fixed now() of 12 March 2025, 09:00,
 * so results do not depend on when the tests run.
 */
#include "TestSupport.h"
#include "UI/History/HistoryFormat.h"
#include "UI/History/HistoryListing.h"
#include "UI/History/TagStyle.h"

#include <QTest>

#include <limits>

namespace {
// Unlike fixture::item, this sets no bundle and no duration; only the date and the two texts.
HistoryItem item(const QDateTime &date, const QString &text = QStringLiteral("текст"))
{
    HistoryItem it;
    it.date = date;
    it.cleanedText = text;
    it.rawText = text;
    return it;
}

// Reduces items to their cleaned texts in list order, so a comparison checks both membership and
// order.
QStringList texts(const QList<HistoryItem> &items)
{
    QStringList out;
    for (const HistoryItem &i : items)
        out << i.cleanedText;
    return out;
}

// A fixed local "now": 12 March 2025, 09:00.
QDateTime now() { return QDateTime(QDate(2025, 3, 12), QTime(9, 0)); }
} // namespace

class ListingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows pin down the lookup. A missing, empty or unmatched id gives "Talvona". Letter case
    // is ignored ("com.apple.iCal"). When an id holds two keys, the rule listed earlier wins
    // ("x.mail.notes" gives Mail, "Cursor-Telegram" gives Cursor). Some keys match inside longer
    // words ("gmail", "chromecast"), while X11 class names must stand as whole words.
    void tag_data()
    {
        QTest::addColumn<std::optional<QString>>("bundle");
        QTest::addColumn<QString>("tag");
        QTest::newRow("absent") << std::optional<QString>() << "Talvona";
        QTest::newRow("empty") << std::optional<QString>(QString()) << "Talvona";
        QTest::newRow("no match") << std::optional<QString>("org.kde.konsole") << "Talvona";
        QTest::newRow("case: TextEdit") << std::optional<QString>("com.apple.TextEdit") << "Заметки";
        QTest::newRow("case: iCal") << std::optional<QString>("com.apple.iCal") << "Calendar";
        QTest::newRow("mail before notes") << std::optional<QString>("x.mail.notes") << "Mail";
        QTest::newRow("openai before chrome") << std::optional<QString>("openai-chrome") << "ChatGPT";
        QTest::newRow("inside words: gmail") << std::optional<QString>("gmail") << "Mail";
        QTest::newRow("inside words: chromecast") << std::optional<QString>("chromecast") << "Браузер";
        QTest::newRow("cursor first") << std::optional<QString>("Cursor-Telegram") << "Cursor";
        QTest::newRow("telegram") << std::optional<QString>("TelegramDesktop") << "Telegram";
        QTest::newRow("notion") << std::optional<QString>("notion-app") << "Notion";
        QTest::newRow("calendar") << std::optional<QString>("gnome-calendar") << "Calendar";
        // X11 class names and application ids of the same applications.
        QTest::newRow("x11: firefox") << std::optional<QString>("firefox") << "Браузер";
        QTest::newRow("x11: Firefox, old case") << std::optional<QString>("Firefox") << "Браузер";
        QTest::newRow("x11: Navigator") << std::optional<QString>("Navigator") << "Браузер";
        QTest::newRow("x11: Google-chrome") << std::optional<QString>("Google-chrome") << "Браузер";
        QTest::newRow("x11: Chromium") << std::optional<QString>("Chromium") << "Браузер";
        QTest::newRow("x11: org.mozilla.firefox") << std::optional<QString>("org.mozilla.firefox") << "Браузер";
        QTest::newRow("x11: thunderbird") << std::optional<QString>("thunderbird") << "Mail";
        QTest::newRow("x11: org.gnome.Evolution") << std::optional<QString>("org.gnome.Evolution") << "Mail";
        QTest::newRow("x11: kate") << std::optional<QString>("kate") << "Заметки";
        QTest::newRow("x11: org.kde.kate") << std::optional<QString>("org.kde.kate") << "Заметки";
        QTest::newRow("x11: Gedit") << std::optional<QString>("Gedit") << "Заметки";
        QTest::newRow("x11: org.gnome.gedit") << std::optional<QString>("org.gnome.gedit") << "Заметки";
        QTest::newRow("x11: org.gnome.TextEditor") << std::optional<QString>("org.gnome.TextEditor") << "Заметки";
        QTest::newRow("x11: TelegramDesktop") << std::optional<QString>("TelegramDesktop") << "Telegram";
        // Class names are whole words, not texts inside others.
        QTest::newRow("x11: kate inside a word") << std::optional<QString>("skater") << "Talvona";
        QTest::newRow("x11: xed inside a word") << std::optional<QString>("fixed-term") << "Talvona";
        QTest::newRow("x11: firefox as a prefix") << std::optional<QString>("firefoxpwa-helper") << "Talvona";
        // Applications without a row of their own keep the program's tag,
        // as their macOS identifiers do.
        QTest::newRow("x11: Slack") << std::optional<QString>("Slack") << "Talvona";
        QTest::newRow("x11: code") << std::optional<QString>("Code") << "Talvona";
        QTest::newRow("x11: Gnome-terminal") << std::optional<QString>("Gnome-terminal") << "Talvona";
    }
    void tag()
    {
        QFETCH(std::optional<QString>, bundle);
        QFETCH(QString, tag);
        // Only the name of the returned tag style is compared.
        QCOMPARE(tagForBundle(bundle).name, tag);
    }

    // Fractions are dropped rather than rounded (59.9 gives 0:59). Minutes are never carried into
    // hours (3725 s gives 62:05). Negative and NaN inputs both show zero. The row form leaves
    // minutes unpadded, while the detail form pads them to two digits.
    void lengths_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("detail");
        QTest::newRow("0.4") << 0.4 << "0:00"
                             << "00:00";
        QTest::newRow("59.9") << 59.9 << "0:59"
                              << "00:59";
        QTest::newRow("60") << 60.0 << "1:00"
                            << "01:00";
        QTest::newRow("65") << 65.0 << "1:05"
                            << "01:05";
        QTest::newRow("3725, no hours") << 3725.0 << "62:05"
                                        << "62:05";
        QTest::newRow("negative from a broken file") << -12.0 << "0:00"
                                                     << "00:00";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "0:00"
                             << "00:00";
    }
    void lengths()
    {
        QFETCH(double, seconds);
        QFETCH(QString, row);
        QFETCH(QString, detail);
        QCOMPARE(HistoryFormat::rowLength(seconds), row);
        QCOMPARE(HistoryFormat::detailLength(seconds), detail);
    }

    // Only the space character separates words. "раз\nдва три" counts 2 because "раз\nдва" is one
    // word, a tab-joined pair counts 1, and leading, trailing or repeated spaces add nothing.
    void words_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("count");
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("runs of spaces") << "  раз   два  " << qint64(2);
        QTest::newRow("line break is no separator") << "раз\nдва три" << qint64(2);
        QTest::newRow("tab is no separator") << "раз\tдва" << qint64(1);
        QTest::newRow("only spaces") << "    " << qint64(0);
    }
    void words()
    {
        QFETCH(QString, text);
        QFETCH(qint64, count);
        QCOMPARE(HistoryFormat::wordCount(text), count);
    }

    // Today and yesterday get a relative word and the time after a middle dot. Older dates get the
    // day, the month in the genitive and the time, with no year even for 2023.
    void dateLabels_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("label");
        QTest::newRow("today") << QDateTime(QDate(2025, 3, 12), QTime(8, 5)) << "Сегодня · 08:05";
        QTest::newRow("yesterday late") << QDateTime(QDate(2025, 3, 11), QTime(22, 0)) << "Вчера · 22:00";
        QTest::newRow("older, genitive") << QDateTime(QDate(2025, 3, 5), QTime(14, 3)) << "5 марта 14:03";
        QTest::newRow("earlier year, no year") << QDateTime(QDate(2023, 1, 31), QTime(7, 0)) << "31 января 07:00";
    }
    void dateLabels()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, label);
        QCOMPARE(HistoryFormat::dateLabel(date, now()), label);
    }

    // With now at 09:00, "Сегодня" is a rolling window shorter than 86400 s, not a calendar day.
    // So "вчера вечером" (22:00 the day before, 11 h back) passes, "ровно сутки" at exactly 86400
    // s does not, and the future item passes. "7 дней" likewise stops just short of 604800 s.
    // Search is a case-insensitive substring of the cleaned text only. It is not trimmed, and it
    // treats е and ё as different letters.
    void filter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // Fixture, store order (newest first): see filter().
        QTest::newRow("today: under 86400 s, future passes")
            << "Сегодня"
            << "" << QStringList { "будущее", "Привет мир", "вчера вечером" };
        QTest::newRow("7 days: exactly 604800 s is out")
            << "7 дней"
            << "" << QStringList { "будущее", "Привет мир", "вчера вечером", "ровно сутки", "шесть дней" };
        QTest::newRow("all") << "Всё"
                             << ""
                             << QStringList { "будущее", "Привет мир", "вчера вечером", "ровно сутки", "шесть дней",
                                    "ровно неделя", "ёлка" };
        QTest::newRow("unknown filter admits all") << "other"
                                                   << ""
                                                   << QStringList { "будущее", "Привет мир", "вчера вечером",
                                                          "ровно сутки", "шесть дней", "ровно неделя", "ёлка" };
        QTest::newRow("case ignored") << "Всё"
                                      << "привет" << QStringList { "Привет мир" };
        QTest::newRow("leading space not trimmed") << "Всё"
                                                   << " мир" << QStringList { "Привет мир" };
        QTest::newRow("leading space must match") << "Всё"
                                                  << " привет" << QStringList {};
        QTest::newRow("е is not ё") << "Всё"
                                    << "елка" << QStringList {};
        QTest::newRow("ё found by ё in upper case") << "Всё"
                                                    << "ЁЛ" << QStringList { "ёлка" };
        QTest::newRow("tag and raw text are not searched") << "Всё"
                                                           << "Telegram" << QStringList {};
        // The only ё is in the 400-day-old item, which the today filter already excludes, so
        // search applies within the filter.
        QTest::newRow("search within the filter") << "Сегодня"
                                                  << "ё" << QStringList {};
    }
    void filter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        const QDateTime n = now();
        // The items are in newest-first store order, and every expected list keeps that order, so
        // filtered must preserve input order.
        QList<HistoryItem> items {
            item(n.addSecs(3600), QStringLiteral("будущее")),
            item(n.addSecs(-60), QStringLiteral("Привет мир")),
            item(n.addSecs(-11 * 3600), QStringLiteral("вчера вечером")),
            item(n.addSecs(-86400), QStringLiteral("ровно сутки")),
            item(n.addSecs(-6 * 86400), QStringLiteral("шесть дней")),
            item(n.addSecs(-604800), QStringLiteral("ровно неделя")),
            item(n.addDays(-400), QStringLiteral("ёлка")),
        };
        // The last item gets a "telegram" bundle and a "Telegram" raw text, so the search row
        // proves neither field is searched.
        items[6].appBundleId = QStringLiteral("telegram");
        items[6].rawText = QStringLiteral("Telegram");
        QCOMPARE(texts(HistoryListing::filtered(items, filter, search, n)), expected);
    }

    void grouping()
    {
        const QDateTime n = now();
        // The input is deliberately out of date order. dec31 is expected before old5 because 31
        // December 2024 is newer than 5 March 2024.
        const QList<HistoryItem> items {
            item(QDateTime(QDate(2025, 3, 12), QTime(8, 0)), QStringLiteral("t1")),
            item(QDateTime(QDate(2025, 3, 5), QTime(12, 0)), QStringLiteral("m5a")),
            item(QDateTime(QDate(2025, 3, 11), QTime(22, 0)), QStringLiteral("y1")),
            item(QDateTime(QDate(2025, 3, 12), QTime(7, 0)), QStringLiteral("t2")),
            item(QDateTime(QDate(2025, 3, 9), QTime(12, 0)), QStringLiteral("m9")),
            item(QDateTime(QDate(2025, 3, 5), QTime(9, 0)), QStringLiteral("m5b")),
            item(QDateTime(QDate(2024, 3, 5), QTime(9, 0)), QStringLiteral("old5")),
            item(QDateTime(QDate(2024, 12, 31), QTime(23, 0)), QStringLiteral("dec31")),
        };
        const QList<HistoryDayGroup> groups = HistoryListing::groupedByDay(items, n);
        QStringList labels;
        QList<QStringList> members;
        for (const HistoryDayGroup &g : groups) {
            labels << g.day;
            members << texts(g.items);
        }
        // Today and yesterday lead; older days by their newest dictation; the
        // same date of another year is its own group and carries its year.
        QCOMPARE(labels, (QStringList { "Сегодня", "Вчера", "9 марта", "5 марта", "31 декабря 2024", "5 марта 2024" }));
        // Within a group, items appear newest first, which here also matches their input order (t1
        // at 08:00 before t2 at 07:00).
        QCOMPARE(members.at(0), (QStringList { "t1", "t2" }));
        QCOMPARE(members.at(3), (QStringList { "m5a", "m5b" }));
        QCOMPARE(members.at(5), (QStringList { "old5" }));
    }

    // With nothing dated today, no empty today group is made, and yesterday comes first.
    void groupingWithoutTodayStartsWithYesterday()
    {
        const QDateTime n = now();
        const QList<HistoryItem> items {
            item(QDateTime(QDate(2025, 3, 1), QTime(8, 0)), QStringLiteral("a")),
            item(QDateTime(QDate(2025, 3, 11), QTime(8, 0)), QStringLiteral("y")),
        };
        const QList<HistoryDayGroup> groups = HistoryListing::groupedByDay(items, n);
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).day, QStringLiteral("Вчера"));
        QCOMPARE(groups.at(1).day, QStringLiteral("1 марта"));
    }
};

TALVONA_TEST_MAIN(ListingTest)
#include "ListingTest.moc"
