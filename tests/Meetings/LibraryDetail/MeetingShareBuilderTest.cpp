/*
 * Checks the Markdown text the share builder makes from a meeting record by comparing whole
 * strings. One worked example exercises every section at once. A data table then changes one part
 * at a time, starting from a bare record whose output is only a title, a blank line, a date line
 * and the closing lines. initTestCase sets the process time zone to Moscow before any test runs,
 * so the UTC creation time in base() prints as 14:05. Summary, tasks, transcript, duration,
 * speaker count and language each appear in or vanish from the expected text according to what the
 * record holds.
 */
#include "Features/Meetings/Library/Export/MeetingShareBuilder.h"
#include "TestSupport.h"

#include <QTest>

#include <cmath>

namespace {

// 12 March 2025, 14:05 in Moscow.
MeetingRecord base()
{
    // The record is created at 11:05 UTC; with TZ set to Europe/Moscow (UTC+3) in initTestCase,
    // the builder prints 14:05.
    MeetingRecord r(QStringLiteral("m1"), MeetingStatus::DONE, QDateTime(QDate(2025, 3, 12), QTime(11, 5), Qt::UTC), 0);
    r.title = QStringLiteral("T");
    return r;
}

// Every expected string ends with this block. It adds no blank line of its own, so it follows
// straight after the last section's final line; only sections that end in a blank line, such as
// the dialog, leave one before it.
const QString kClosing = QStringLiteral("—\nРасшифровка и протокол подготовлены в Talvona");

// Builds a summary in field order: text, key points, action items, then the optional task list.
MeetingSummary summary(QString text, QStringList points, QStringList items, std::optional<QList<MeetingTask>> tasks)
{
    return MeetingSummary { std::move(text), std::move(points), std::move(items), std::move(tasks) };
}

} // namespace

// Registers MeetingRecord with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(MeetingRecord)

class MeetingShareBuilderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Setting TZ and calling tzset makes local-time conversion use Moscow for the whole run,
        // so the expected date lines do not depend on the machine's own zone.
        qputenv("TZ", "Europe/Moscow");
        tzset();
    }

    // The worked example, byte for byte.
    void example()
    {
        MeetingRecord r = base();
        r.title = QStringLiteral("Планёрка");
        // 1985 s is 33 min 5 s, and the header shows "33 мин"; the "59 s" row below shows that
        // leftover seconds are dropped, not rounded.
        r.durationSeconds = 1985;
        r.detectedSpeakers = 2;
        r.language = QStringLiteral("ru");
        // The first task has an owner and a date as its fourth argument. The second has no owner,
        // an empty fourth argument and a free-text fifth. Each shows after "📅", and each owner
        // after "👤".
        r.summary = summary(QStringLiteral("Обсудили релиз."), { QStringLiteral("Релиз в пятницу") }, {},
            QList<MeetingTask> {
                MeetingTask(QStringLiteral("Подготовить сборку"), std::nullopt, QStringLiteral("Анна"),
                    QStringLiteral("2025-03-14")),
                MeetingTask(QStringLiteral("Обновить документацию"), std::nullopt, std::nullopt, QString(),
                    QStringLiteral("на этой неделе")),
            });
        MeetingTranscript t;
        t.speakers = { { QStringLiteral("a"), std::nullopt }, { QStringLiteral("b"), std::nullopt } };
        // Starts of 5.4 s and 72 s print as [0:05] and [1:12], as minutes:seconds with the
        // fraction dropped.
        t.segments = { { QStringLiteral("a"), 5.4, 8, QStringLiteral("Начнём.") },
            { QStringLiteral("b"), 72, 80, QStringLiteral("Да, давайте.") } };
        r.transcript = t;
        // Names keyed by speaker id replace the ids in the dialog lines.
        r.speakerNames
            = { { QStringLiteral("a"), QStringLiteral("Анна") }, { QStringLiteral("b"), QStringLiteral("Борис") } };

        // The one change from the example: 2 takes "спикера", as Russian has it.
        const QString expected = QStringLiteral("# Планёрка\n"
                                                "\n"
                                                "_12 марта 2025, 14:05 · 33 мин · 2 спикера · RU_\n"
                                                "\n"
                                                "## Протокол\n"
                                                "\n"
                                                "Обсудили релиз.\n"
                                                "\n"
                                                "### Ключевые пункты\n"
                                                "- Релиз в пятницу\n"
                                                "\n"
                                                "### Задачи\n"
                                                "- [ ] Подготовить сборку (👤 Анна, 📅 2025-03-14)\n"
                                                "- [ ] Обновить документацию (📅 на этой неделе)\n"
                                                "\n"
                                                "## Диалог\n"
                                                "\n"
                                                "**[0:05] Анна:** Начнём.\n"
                                                "\n"
                                                "**[1:12] Борис:** Да, давайте.\n"
                                                "\n"
                                                "—\n"
                                                "Расшифровка и протокол подготовлены в Talvona");
        QCOMPARE(MeetingShareBuilder::markdown(r), expected);
    }

    void cases_data()
    {
        QTest::addColumn<MeetingRecord>("record");
        QTest::addColumn<QString>("expected");
        // Header expected for base(): title, a blank line, then the italic date line with no
        // further parts.
        const QString head = QStringLiteral("# T\n\n_12 марта 2025, 14:05_\n");

        // With no summary and no transcript, the title, blank line, date line and the two closing
        // lines make five lines.
        QTest::newRow("bare record: five lines") << base() << head + kClosing;

        MeetingRecord r = base();
        r.summary = summary(QString(), {}, { QStringLiteral("Позвонить") }, std::nullopt);
        // Action items alone get the "Задачи" heading with unchecked boxes. No "Протокол" heading
        // appears because the summary text is empty.
        QTest::newRow("action items only") << r << head + QStringLiteral("\n### Задачи\n- [ ] Позвонить\n") + kClosing;

        r = base();
        r.summary = summary(QString(), { QStringLiteral("Пункт") }, {}, std::nullopt);
        // Key points with an empty summary text come right after the header, still without a
        // "Протокол" heading.
        QTest::newRow("key points follow facts")
            << r << head + QStringLiteral("\n### Ключевые пункты\n- Пункт\n") + kClosing;

        r = base();
        r.summary = summary(QString(), {}, { QStringLiteral("a"), QStringLiteral("b") }, QList<MeetingTask> {});
        // An empty task list falls back to the action items, just as an absent task list does.
        QTest::newRow("empty task list: items")
            << r << head + QStringLiteral("\n### Задачи\n- [ ] a\n- [ ] b\n") + kClosing;

        r = base();
        r.summary = summary(QString(), {}, { QStringLiteral("a") },
            QList<MeetingTask> { MeetingTask(QStringLiteral("t"), std::nullopt, QStringLiteral("Олег")) });
        // A non-empty task list replaces the action items, so "a" is not printed. An owner with no
        // due part gives just "(👤 Олег)".
        QTest::newRow("task wins, owner alone")
            << r << head + QStringLiteral("\n### Задачи\n- [ ] t (👤 Олег)\n") + kClosing;

        r = base();
        r.summary = summary(
            QString(), {}, {}, QList<MeetingTask> { MeetingTask(QStringLiteral("t"), std::nullopt, QString()) });
        // An empty owner string counts as no owner, so no brackets are added at all.
        QTest::newRow("no parts, no brackets") << r << head + QStringLiteral("\n### Задачи\n- [ ] t\n") + kClosing;

        r = base();
        r.durationSeconds = -5;
        r.detectedSpeakers = 0;
        r.language = QString();
        // Negative duration, zero speakers and an empty language each drop their part, yet one " ·
        // " still comes before the closing underscore.
        QTest::newRow("empty language part") << r << QStringLiteral("# T\n\n_12 марта 2025, 14:05 · _\n") + kClosing;

        r = base();
        r.durationSeconds = 59;
        r.detectedSpeakers = 21;
        // 59 s gives "0 мин". 21 takes the singular "спикер", following the Russian rule for
        // counts ending in 1.
        QTest::newRow("59 s, 21") << r
                                  << QStringLiteral("# T\n\n_12 марта 2025, 14:05 · 0 мин · 21 спикер_\n") + kClosing;

        r = base();
        r.durationSeconds = 3660;
        r.detectedSpeakers = 5;
        // 3660 s becomes "1 ч 1 мин", and 5 takes the form "спикеров".
        QTest::newRow("3660 s, 5") << r
                                   << QStringLiteral("# T\n\n_12 марта 2025, 14:05 · 1 ч 1 мин · 5 спикеров_\n")
                + kClosing;

        r = base();
        r.transcript = MeetingTranscript { {}, { { QStringLiteral("a"), std::nullopt } } };
        // Speakers without any segments add no "Диалог" section.
        QTest::newRow("speakers, no segments") << r << head + kClosing;

        r = base();
        // Without names, "speaker_0" is shown as "Спикер 0".
        r.transcript = MeetingTranscript { { { QStringLiteral("speaker_0"), 3599.9, 0, QStringLiteral("x") },
                                               { QStringLiteral("speaker_0"), 3600, 0, QStringLiteral("y") },
                                               { QStringLiteral("speaker_0"), std::nan(""), 0, QStringLiteral("z") },
                                               { QStringLiteral("speaker_0"), -4, 0, QStringLiteral("w") } },
            {} };
        // 3599.9 s truncates to 59:59, and 3600 s gains an hours field as 1:00:00. NaN and
        // negative starts both print as 0:00.
        QTest::newRow("times, bad times") << r
                                          << head
                + QStringLiteral("\n## Диалог\n\n**[59:59] Спикер 0:** x\n\n**[1:00:00] Спикер 0:** y\n\n"
                                 "**[0:00] Спикер 0:** z\n\n**[0:00] Спикер 0:** w\n\n")
                + kClosing;

        r = base();
        r.title = QStringLiteral("*a* <b>");
        r.summary = summary(QStringLiteral("# not a heading\nline"), {}, {}, std::nullopt);
        // The title and summary text go into the Markdown as given: a leading "#" and HTML-like
        // text are not escaped.
        QTest::newRow("nothing escaped") << r
                                         << QStringLiteral(
                                                "# *a* <b>\n\n_12 марта 2025, 14:05_\n\n## Протокол\n\n# not a "
                                                "heading\nline\n")
                + kClosing;
    }
    void cases()
    {
        QFETCH(MeetingRecord, record);
        QFETCH(QString, expected);
        QCOMPARE(MeetingShareBuilder::markdown(record), expected);
    }
};

TALVONA_TEST_MAIN(MeetingShareBuilderTest)
#include "MeetingShareBuilderTest.moc"
