/*
 * Tests the meeting library's formatting helpers and the call list model without building the
 * screen. Data-driven pairs run one case per row: each `_data` slot fills named columns and its
 * partner fetches them. The cases cover Russian plural forms, duration and meta text, the badge,
 * third line and primary action for a record, and date text relative to a given "now". They also
 * cover which calls a folder filter lists and what each chip counts, card layout limits for
 * extreme records, and whether store changes reach the model as row moves or as a reset.
 */
#include "Features/Meetings/Library/MeetingLibraryFormat.h"
#include "Features/Meetings/Library/CallListModel.h"
#include "Features/Meetings/Library/CallListSelection.h"
#include "Features/Meetings/Library/MeetingCardLayout.h"
#include "TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>

using namespace MeetingLibraryFormat;
using CallListSelection::FolderFilter;

// Registering these types as metatypes lets QTest data columns and QFETCH carry MeetingRecord and
// FolderFilter by value.
Q_DECLARE_METATYPE(MeetingRecord)
Q_DECLARE_METATYPE(FolderFilter)

namespace {

// Builds a record with the given id and status at a fixed UTC moment; every other field keeps what
// the three-argument constructor gives.
MeetingRecord call(const QString &id, MeetingStatus status = MeetingStatus::DONE)
{
    return MeetingRecord(id, status, QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC));
}

// Flattens a ThirdLine into one comparable string: the kind name, plus the text only for the
// summary and failure kinds. The pending hint and the none kind therefore compare without their
// text.
QString kinds(const ThirdLine &line)
{
    switch (line.kind) {
    case ThirdLineKind::none:
        return QStringLiteral("none");
    case ThirdLineKind::summary:
        return QStringLiteral("summary:") + line.text;
    case ThirdLineKind::pendingHint:
        return QStringLiteral("pending");
    case ThirdLineKind::failure:
        return QStringLiteral("failure:") + line.text;
    }
    // Reached only for a kind value outside the four cases; the empty string then matches no
    // expected row.
    return {};
}

} // namespace

class MeetingLibraryFormatTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void russianPlural_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("word");
        // The rows follow the Russian rule for counted nouns. A last digit of 1, except in 11,
        // gives the first form (21, 101, 1001), and a last digit of 2–4 outside 12–14 gives the
        // second (2, 22). Everything else, including 0, 11–14 and 25, gives the third. Negative
        // numbers are expected to use their magnitude (-1, -3). The smallest qint64, whose
        // magnitude does not fit in qint64, is expected to give the third form.
        const QList<QPair<qint64, QString>> rows = { { 0, "встреч" }, { 1, "встреча" }, { 2, "встречи" },
            { 4, "встречи" }, { 5, "встреч" }, { 11, "встреч" }, { 12, "встреч" }, { 14, "встреч" }, { 21, "встреча" },
            { 22, "встречи" }, { 25, "встреч" }, { 101, "встреча" }, { 111, "встреч" }, { 112, "встреч" },
            { 1000, "встреч" }, { 1001, "встреча" }, { -1, "встреча" }, { -3, "встречи" },
            { std::numeric_limits<qint64>::min(), "встреч" } };
        // Each row is tagged with its number, so a failing case names itself.
        for (const auto &[n, word] : rows)
            QTest::newRow(qPrintable(QString::number(n))) << n << word;
    }
    void russianPlural()
    {
        QFETCH(qint64, n);
        QFETCH(QString, word);
        QCOMPARE(plural(n, QStringLiteral("встреча"), QStringLiteral("встречи"), QStringLiteral("встреч")), word);
    }

    // Minutes are truncated, not rounded: 59 s gives 0 мин, and 3725 s (1 h 2 min 5 s) gives 1 ч 2
    // мин. Zero and every negative value give the dash. For the largest qint64, dividing by 3600
    // gives 2562047788015215 hours with 1807 s left, which truncates to 30 minutes, so the hour
    // arithmetic must not overflow.
    void duration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "—";
        QTest::newRow("negative") << qint64(-60) << "—";
        QTest::newRow("min int") << std::numeric_limits<qint64>::min() << "—";
        QTest::newRow("59 s") << qint64(59) << "0 мин";
        QTest::newRow("61 s") << qint64(61) << "1 мин";
        QTest::newRow("3599 s") << qint64(3599) << "59 мин";
        QTest::newRow("one hour") << qint64(3600) << "1 ч 0 мин";
        QTest::newRow("3725 s") << qint64(3725) << "1 ч 2 мин";
        QTest::newRow("huge") << std::numeric_limits<qint64>::max() << "2562047788015215 ч 30 мин";
    }
    void duration()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(durationText(seconds), text);
    }

    // Parts are joined with " · ": the duration, then the speakers only when the count is
    // positive, then the language in upper case. Zero or negative speakers drop out entirely ("— ·
    // EN"), yet an empty language string still adds its separator ("— · "). Speaker words follow
    // the same plural rule: 1 and 21 спикер, 23 спикера, 5 and 11 спикеров.
    void metaLine_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<std::optional<qint64>>("speakers");
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<QString>("line");
        using OI = std::optional<qint64>;
        using OS = std::optional<QString>;
        QTest::newRow("all") << qint64(3725) << OI(2) << OS("ru") << "1 ч 2 мин · 2 спикера · RU";
        QTest::newRow("one speaker") << qint64(600) << OI(1) << OS() << "10 мин · 1 спикер";
        QTest::newRow("five") << qint64(600) << OI(5) << OS() << "10 мин · 5 спикеров";
        QTest::newRow("eleven") << qint64(600) << OI(11) << OS() << "10 мин · 11 спикеров";
        QTest::newRow("twenty-one") << qint64(600) << OI(21) << OS() << "10 мин · 21 спикер";
        QTest::newRow("twenty-three") << qint64(600) << OI(23) << OS() << "10 мин · 23 спикера";
        QTest::newRow("zero speakers") << qint64(0) << OI(0) << OS("en") << "— · EN";
        QTest::newRow("negative speakers") << qint64(0) << OI(-4) << OS() << "—";
        QTest::newRow("no speakers") << qint64(0) << OI() << OS() << "—";
        QTest::newRow("empty language") << qint64(0) << OI() << OS("") << "— · ";
    }
    void metaLine()
    {
        QFETCH(qint64, seconds);
        QFETCH(std::optional<qint64>, speakers);
        QFETCH(std::optional<QString>, language);
        QFETCH(QString, line);
        // Every row starts from the same base record and changes only the three fields under test.
        MeetingRecord r = call("m");
        r.durationSeconds = seconds;
        r.detectedSpeakers = speakers;
        r.language = language;
        QCOMPARE(MeetingLibraryFormat::metaLine(r), line);
    }

    // Badge, third line and the menu's first entry follow from one record.
    void cardState_data()
    {
        // An upload state of pending or uploading replaces the status badge with an orange ЖДЁМ
        // СЕТЬ, while failedTerminal leaves the status badge. For the third line, a non-empty
        // summary beats the pending hint, the pending hint beats a failure message, and an empty
        // message still gives an empty failure line. The first action is resubmit for a FAILED
        // record whose audio is present, otherwise retryUpload while an upload is pending or
        // uploading, otherwise none.
        QTest::addColumn<MeetingRecord>("record");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("badgeText");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("third");
        QTest::addColumn<int>("action");

        // A summary is attached only when text is given, so an empty QString still yields a
        // summary object whose text is empty.
        auto with = [](MeetingStatus s, std::optional<UploadState> u, std::optional<QString> summary,
                        std::optional<QString> failure) {
            MeetingRecord r = call("m", s);
            r.uploadState = u;
            if (summary) {
                MeetingSummary sum;
                sum.text = *summary;
                r.summary = sum;
            }
            r.failureMessage = failure;
            return r;
        };
        // Enum values are kept as ints in the columns and compared as ints in cardState.
        const int none = int(CardPrimaryAction::none), resubmit = int(CardPrimaryAction::resubmit),
                  retry = int(CardPrimaryAction::retryUpload);
        using U = UploadState;
        using S = MeetingStatus;
        QTest::newRow("uploading status")
            << with(S::UPLOADING, {}, {}, {}) << false << "ЗАГРУЗКА" << int(BadgeTone::blue) << "none" << none;
        QTest::newRow("queued") << with(S::QUEUED, {}, {}, {}) << false << "В ОЧЕРЕДИ" << int(BadgeTone::orange)
                                << "none" << none;
        QTest::newRow("transcribing") << with(S::TRANSCRIBING, {}, {}, {}) << false << "ОБРАБОТКА"
                                      << int(BadgeTone::orange) << "none" << none;
        QTest::newRow("summarizing") << with(S::SUMMARIZING, {}, {}, {}) << false << "САММАРИ" << int(BadgeTone::orange)
                                     << "none" << none;
        QTest::newRow("done with summary") << with(S::DONE, {}, QString("Обсудили план"), {}) << true << "ГОТОВО"
                                           << int(BadgeTone::green) << "summary:Обсудили план" << none;
        QTest::newRow("expired") << with(S::EXPIRED, {}, {}, QString("x")) << false << "ИСТЕКЛО" << int(BadgeTone::gray)
                                 << "none" << none;
        QTest::newRow("failed, audio here") << with(S::FAILED, {}, {}, QString("Сбой")) << true << "ОШИБКА"
                                            << int(BadgeTone::red) << "failure:Сбой" << resubmit;
        QTest::newRow("failed, audio gone") << with(S::FAILED, {}, {}, QString("Сбой")) << false << "ОШИБКА"
                                            << int(BadgeTone::red) << "failure:Сбой" << none;
        QTest::newRow("failed, empty message")
            << with(S::FAILED, {}, {}, QString("")) << false << "ОШИБКА" << int(BadgeTone::red) << "failure:" << none;
        QTest::newRow("failed, no message")
            << with(S::FAILED, {}, {}, {}) << false << "ОШИБКА" << int(BadgeTone::red) << "none" << none;
        QTest::newRow("pending + failed + audio") << with(S::FAILED, U::pending, {}, QString("Сбой")) << true
                                                  << "ЖДЁМ СЕТЬ" << int(BadgeTone::orange) << "pending" << resubmit;
        QTest::newRow("pending + failed, summary") << with(S::FAILED, U::pending, QString("Итог"), {}) << false
                                                   << "ЖДЁМ СЕТЬ" << int(BadgeTone::orange) << "summary:Итог" << retry;
        QTest::newRow("uploading state") << with(S::QUEUED, U::uploading, {}, {}) << true << "ЖДЁМ СЕТЬ"
                                         << int(BadgeTone::orange) << "pending" << retry;
        QTest::newRow("failed terminal") << with(S::QUEUED, U::failedTerminal, {}, {}) << true << "В ОЧЕРЕДИ"
                                         << int(BadgeTone::orange) << "none" << none;
        QTest::newRow("empty summary falls through") << with(S::DONE, U::pending, QString(""), {}) << false
                                                     << "ЖДЁМ СЕТЬ" << int(BadgeTone::orange) << "pending" << retry;
        // A status outside the enumeration (memory damaged by a bad cast) still draws.
        QTest::newRow("unknown status") << with(MeetingStatus(42), {}, {}, {}) << false << "ИСТЕКЛО"
                                        << int(BadgeTone::gray) << "none" << none;
    }
    // One record drives all four checks; badge is called twice, once for its text and once for its
    // tone.
    void cardState()
    {
        QFETCH(MeetingRecord, record);
        QFETCH(bool, audio);
        QFETCH(QString, badgeText);
        QFETCH(int, tone);
        QFETCH(QString, third);
        QFETCH(int, action);
        QCOMPARE(badge(record).text, badgeText);
        QCOMPARE(int(badge(record).tone), tone);
        QCOMPARE(kinds(thirdLine(record)), third);
        QCOMPARE(int(primaryAction(record, audio)), action);
    }

    // Rows are measured against a fixed now of 15 June 2025, 12:00. The same day gives Сегодня and
    // the day before gives Вчера. Any other day of that year gives the day and the full month name
    // with the time. Any other year gives an abbreviated month with the year and no time, and an
    // invalid date gives the dash.
    void formatTime_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2025, 6, 15), QTime(12, 0));
        QTest::newRow("today") << QDateTime(QDate(2025, 6, 15), QTime(9, 5)) << now << "Сегодня в 09:05";
        QTest::newRow("today midnight") << QDateTime(QDate(2025, 6, 15), QTime(0, 0)) << now << "Сегодня в 00:00";
        QTest::newRow("yesterday") << QDateTime(QDate(2025, 6, 14), QTime(23, 59)) << now << "Вчера в 23:59";
        QTest::newRow("this year") << QDateTime(QDate(2025, 3, 5), QTime(14, 7)) << now << "5 марта в 14:07";
        QTest::newRow("this year, may") << QDateTime(QDate(2025, 5, 1), QTime(8, 0)) << now << "1 мая в 08:00";
        QTest::newRow("later this year") << QDateTime(QDate(2025, 12, 31), QTime(8, 0)) << now << "31 декабря в 08:00";
        QTest::newRow("last year") << QDateTime(QDate(2024, 3, 5), QTime(14, 7)) << now << "5 мар. 2024";
        QTest::newRow("next year") << QDateTime(QDate(2026, 1, 2), QTime(14, 7)) << now << "2 янв. 2026";
        QTest::newRow("far future") << QDateTime(QDate(9999, 1, 2), QTime(1, 0)) << now << "2 янв. 9999";
        QTest::newRow("invalid") << QDateTime() << now << "—";
        // Stored in UTC, shown in local time.
        const QDateTime utc = QDateTime(QDate(2025, 6, 15), QTime(9, 5)).toUTC();
        // The input is a local 09:05 converted to UTC, so the expected Сегодня в 09:05 requires
        // the formatter to convert back to local time before it compares days.
        QTest::newRow("utc record") << utc << now << "Сегодня в 09:05";
    }
    void formatTime()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QCOMPARE(MeetingLibraryFormat::formatTime(date, now), text);
    }

    // Which calls are listed and what each chip counts.
    void selection_data()
    {
        // Against the records built in selection, the unfiled filter lists c4, whose folder id is
        // not among the known folders. A folder filter naming that stale id lists c4 too. So
        // folder filters compare ids directly, while unfiled checks membership in the known set.
        // An id that no record uses lists nothing.
        QTest::addColumn<FolderFilter>("filter");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("all") << FolderFilter::all() << QStringList { "c1", "c2", "c3", "c4" };
        QTest::newRow("unfiled") << FolderFilter::unfiled() << QStringList { "c2", "c4" };
        QTest::newRow("folder A") << FolderFilter::folder("A") << QStringList { "c1" };
        QTest::newRow("deleted folder") << FolderFilter::folder("GONE") << QStringList { "c4" };
        QTest::newRow("unknown id") << FolderFilter::folder("nope") << QStringList {};
    }
    void selection()
    {
        QFETCH(FolderFilter, filter);
        QFETCH(QStringList, visible);
        QList<MeetingRecord> records;
        MeetingRecord c1 = call("c1");
        c1.folderId = QStringLiteral("A");
        MeetingRecord c2 = call("c2");
        c2.source = std::nullopt; // no source: a call
        MeetingRecord note = call("n");
        note.source = MeetingSource::voiceNote;
        note.folderId = QStringLiteral("A");
        MeetingRecord person = call("p");
        person.source = MeetingSource::inPerson;
        MeetingRecord c3 = call("c3");
        c3.folderId = QStringLiteral("B");
        MeetingRecord c4 = call("c4");
        c4.folderId = QStringLiteral("GONE"); // its folder was deleted by hand
        records << c1 << note << c2 << person << c3 << c4;
        const QSet<QString> folders { "A", "B" };

        // callRecords keeps records whose source is call or absent and drops the voice note and
        // the in-person meeting, in input order, so the lists come out as c1, c2, c3, c4.
        const QList<MeetingRecord> calls = CallListSelection::callRecords(records);
        QStringList ids;
        for (const MeetingRecord &r : CallListSelection::visibleRecords(calls, filter, folders))
            ids << r.meetingId;
        QCOMPARE(ids, visible);

        // Counts come from the same call list: 4 in all, 2 unfiled (c2 with no folder, c4 with the
        // stale one), and 0 for a folder id no call uses.
        const auto counts = CallListSelection::chipCounts(calls, folders);
        QCOMPARE(counts.all, 4);
        QCOMPARE(counts.unfiled, 2);
        QCOMPARE(counts.inFolder("A"), 1);
        QCOMPARE(counts.inFolder("B"), 1);
        QCOMPARE(counts.inFolder("empty"), 0);
    }

    // Records a damaged file could hold still give a card of sane size.
    void cardLayoutOfBadRecords_data()
    {
        // Each row holds values no normal flow writes: oversized strings and maximal numbers,
        // thousands of line breaks, HTML-like text, and an empty id with an invalid date and a
        // negative duration.
        QTest::addColumn<MeetingRecord>("record");
        MeetingRecord huge = call("huge");
        huge.title = QString(10000, QLatin1Char('W'));
        huge.durationSeconds = std::numeric_limits<qint64>::max();
        huge.detectedSpeakers = std::numeric_limits<qint64>::max();
        huge.language = QString(5000, QLatin1Char('x'));
        QTest::newRow("huge") << huge;
        MeetingRecord words = call("words");
        words.title = QStringLiteral("слово ").repeated(2000);
        MeetingSummary s;
        s.text = QStringLiteral("строка\n").repeated(3000);
        words.summary = s;
        QTest::newRow("long words") << words;
        MeetingRecord markup = call("markup");
        markup.title = QStringLiteral("<b>Жирный</b> & <img src=x>");
        markup.status = MeetingStatus::FAILED;
        markup.failureMessage = QStringLiteral("<a href='x'>ссылка</a>");
        QTest::newRow("markup") << markup;
        MeetingRecord empty = call("");
        empty.title = QString();
        empty.createdAt = QDateTime();
        empty.durationSeconds = -5;
        QTest::newRow("empty") << empty;
    }
    void cardLayoutOfBadRecords()
    {
        QFETCH(MeetingRecord, record);
        const MeetingCardContent content = MeetingCardContent::of(record, QDateTime::currentDateTime());
        // The widths start at zero. At every width the title keeps 1 to titleMaxLines lines, the
        // third line stays within summaryMaxLines, and the height stays strictly between 40 and
        // 220.
        for (const qreal width : { 0.0, 60.0, 360.0, 900.0 }) {
            const MeetingCardLayout l = MeetingCardLayout::compute(content, width);
            QVERIFY(l.titleLines.size() >= 1);
            QVERIFY(l.titleLines.size() <= MeetingCardLayout::titleMaxLines);
            QVERIFY(l.thirdLines.size() <= MeetingCardLayout::summaryMaxLines);
            QVERIFY2(l.height > 40 && l.height < 220, qPrintable(QString::number(l.height)));
        }
        const MeetingCardLayout l = MeetingCardLayout::compute(content, 600);
        // Markup stays text: what was written is what is laid out.
        if (record.meetingId == QLatin1String("markup"))
            QCOMPARE(l.titleLines.join(' '), record.title.value());
        // The time keeps its place left of the corner button.
        QVERIFY(l.timeRect.right() <= l.deleteButton.left());
        // Likewise the title area must end before the badge begins at this width.
        QVERIFY(l.titleRect.right() <= l.badgeRect.left());
    }

    // Store changes move single rows and refresh changed cards without a reset,
    // so the list keeps its scroll position; a new filter resets it.
    void modelFollowsChanges()
    {
        // The bool passed to setRecords decides whether an update may be incremental. With true, a
        // list whose surviving rows keep their order is applied as row removals, insertions and
        // data changes. With false, the model resets even for an identical list, as the last step
        // shows.
        CallListModel model;
        model.setRecords({ call("a"), call("b"), call("c") }, false);
        QCOMPARE(model.content(1).badge.text, QStringLiteral("ГОТОВО"));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        MeetingRecord b = call("b", MeetingStatus::FAILED);
        b.failureMessage = QStringLiteral("Сбой");
        // Going from a, b, c to d, b, c removes a and inserts d (one signal each). Row 1 keeps b,
        // and its card content is rebuilt from the new FAILED record; c is untouched.
        model.setRecords({ call("d"), b, call("c") }, true);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.record(0).meetingId, QStringLiteral("d"));
        QCOMPARE(model.rowOf("b"), 1);
        QCOMPARE(model.content(1).badge.text, QStringLiteral("ОШИБКА"));
        QCOMPARE(model.content(1).third.text, QStringLiteral("Сбой"));

        // A new order is a reset; so is a new filter.
        model.setRecords({ call("c"), call("d") }, true);
        // c now comes before d, where before it followed d (d, b, c), so a reset is expected even
        // with true.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.record(0).meetingId, QStringLiteral("c"));
        model.setRecords({ call("c"), call("d") }, false);
        QCOMPARE(resets.count(), 2);
    }

    // At 520 px, ten repeats give more text than titleMaxLines lines can hold. The last kept line
    // must end in U+2026, and the first must still start at the beginning of the title. The
    // invalid now is enough here because only the title is checked.
    void longTitleWrapsThenElides()
    {
        MeetingRecord r = call("t");
        r.title = QStringLiteral("Еженедельная встреча команды разработки ").repeated(10);
        const MeetingCardLayout l = MeetingCardLayout::compute(MeetingCardContent::of(r, QDateTime()), 520);
        QCOMPARE(l.titleLines.size(), MeetingCardLayout::titleMaxLines);
        QVERIFY(l.titleLines.last().endsWith(QChar(0x2026)));
        QVERIFY(l.titleLines.first().startsWith(QStringLiteral("Еженедельная")));
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(MeetingLibraryFormatTest)
#include "MeetingLibraryFormatTest.moc"
