/*
 * Tests the pure text and decision helpers behind the meeting detail view, plus the export
 * file-name sanitizer and MeetingRecord::hasLocalAudio. Most cases are data-driven: each _data
 * slot fills a table, and the slot of the same name fetches one row at a time and compares a
 * single helper's output. Every case starts from record(), a finished meeting at a fixed UTC
 * moment, and changes only the fields that case needs. initTestCase pins the process time zone
 * first, because the date-bearing lines are rendered in local time.
 */
#include "Features/Meetings/Library/Detail/MeetingDetailTexts.h"
#include "Features/Meetings/Library/Export/MeetingExportActions.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

// QTest columns of a type need that type known to the meta-type system, so these optional types
// are declared before the tables use them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)

using namespace MeetingDetailTexts;

namespace {

// Base record for every case: fixed id, chosen status and a fixed UTC timestamp, so the
// date-dependent lines are predictable.
MeetingRecord record(MeetingStatus status = MeetingStatus::DONE)
{
    return MeetingRecord(QStringLiteral("m1"), status, QDateTime(QDate(2025, 3, 5), QTime(11, 7), Qt::UTC), 0);
}

// Speaker "u" has the user role and "s" the system role. Start times 65 and 3725.9 format as 1:05
// and 1:02:05, exercising both the minutes and the hours form.
MeetingTranscript twoSpeakers()
{
    MeetingTranscript t;
    t.speakers = { { QStringLiteral("u"), QStringLiteral("user") }, { QStringLiteral("s"), QStringLiteral("system") } };
    t.segments = { { QStringLiteral("u"), 65, 70, QStringLiteral("Привет") },
        { QStringLiteral("s"), 3725.9, 3730, QStringLiteral("Да") } };
    return t;
}

} // namespace

class MeetingDetailTextsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Setting TZ and calling tzset before any test runs makes local-time conversion use this
        // zone, whatever the machine's own setting.
        qputenv("TZ", "Europe/Moscow");
        tzset();
    }

    void duration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        // Zero and negative durations both render as a dash instead of a time.
        QTest::newRow("zero") << qint64(0) << QStringLiteral("—");
        QTest::newRow("negative") << qint64(-5) << QStringLiteral("—");
        // Minutes are truncated: 45 s gives 0 min and 3599 s gives 59 min, not 60.
        QTest::newRow("45 s") << qint64(45) << QStringLiteral("0 мин");
        QTest::newRow("3599 s") << qint64(3599) << QStringLiteral("59 мин");
        QTest::newRow("hour") << qint64(3600) << QStringLiteral("1 ч 0 мин");
        QTest::newRow("3660 s") << qint64(3660) << QStringLiteral("1 ч 1 мин");
        // Worked example: 7384 / 3600 = 2 hours, with 184 s left over, and 184 / 60 = 3 minutes.
        QTest::newRow("7384 s") << qint64(7384) << QStringLiteral("2 ч 3 мин");
        // The largest qint64 yields a capped value instead of overflowing in the arithmetic.
        QTest::newRow("huge") << std::numeric_limits<qint64>::max() << QStringLiteral("299999 ч 59 мин");
    }
    void duration()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(formatDuration(seconds), expected);
    }

    void time_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0.0 << QStringLiteral("0:00");
        // Fractions are truncated, not rounded: 59.9 shows as 0:59 and 3725.9 as 1:02:05.
        QTest::newRow("59.9") << 59.9 << QStringLiteral("0:59");
        QTest::newRow("65") << 65.0 << QStringLiteral("1:05");
        QTest::newRow("3599") << 3599.0 << QStringLiteral("59:59");
        // Hours appear only from 3600 s on, and then minutes and seconds are both padded to two
        // digits.
        QTest::newRow("3600") << 3600.0 << QStringLiteral("1:00:00");
        QTest::newRow("3725.9") << 3725.9 << QStringLiteral("1:02:05");
        QTest::newRow("36000") << 36000.0 << QStringLiteral("10:00:00");
        // Outside input: never undefined behaviour, always a time.
        QTest::newRow("NaN") << std::nan("") << QStringLiteral("0:00");
        QTest::newRow("negative") << -12.0 << QStringLiteral("0:00");
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << QStringLiteral("0:00");
        // Positive infinity and very large values are capped at the same ceiling that
        // formatDuration uses.
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << QStringLiteral("299999:59:59");
        QTest::newRow("1e300") << 1e300 << QStringLiteral("299999:59:59");
    }
    void time()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(formatTime(seconds), expected);
    }

    void speakers_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        // Three noun forms are chosen by the last digits: a final 1 (but not 11) takes the
        // singular form, a final 2–4 (but not 12–14) takes the second form, and everything else,
        // including 11, 12 and 111, takes the third.
        QTest::newRow("1") << qint64(1) << QStringLiteral("1 спикер");
        QTest::newRow("2") << qint64(2) << QStringLiteral("2 спикера");
        QTest::newRow("4") << qint64(4) << QStringLiteral("4 спикера");
        QTest::newRow("5") << qint64(5) << QStringLiteral("5 спикеров");
        QTest::newRow("11") << qint64(11) << QStringLiteral("11 спикеров");
        QTest::newRow("12") << qint64(12) << QStringLiteral("12 спикеров");
        QTest::newRow("21") << qint64(21) << QStringLiteral("21 спикер");
        QTest::newRow("22") << qint64(22) << QStringLiteral("22 спикера");
        QTest::newRow("111") << qint64(111) << QStringLiteral("111 спикеров");
    }
    void speakers()
    {
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        QCOMPARE(speakersText(count), expected);
    }

    void headerMeta_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<std::optional<QString>>("app");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<std::optional<qint64>>("speakers");
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<QString>("expected");
        // Columns are optionals, so an empty optional here stands for a field the record does not
        // have.
        const std::optional<QString> none;
        // With no title the app name is left out. 95 s shows as 1 min, and the language code is
        // shown in upper case.
        QTest::newRow("no title: no app")
            << none << std::optional<QString>(QStringLiteral("Zoom")) << qint64(95) << std::optional<qint64>(2)
            << std::optional<QString>(QStringLiteral("ru")) << QStringLiteral("1 мин · 2 спикера · RU");
        // With a title the app name leads the line. A missing language adds no part and no
        // trailing separator.
        QTest::newRow("title and app") << std::optional<QString>(QStringLiteral("Планёрка"))
                                       << std::optional<QString>(QStringLiteral("Zoom")) << qint64(3660)
                                       << std::optional<qint64>(1) << none
                                       << QStringLiteral("Zoom · 1 ч 1 мин · 1 спикер");
        // An empty app string, zero speakers and zero duration all add nothing except the dash
        // that the zero duration produces.
        QTest::newRow("empty app") << std::optional<QString>(QStringLiteral("T")) << std::optional<QString>(QString())
                                   << qint64(0) << std::optional<qint64>(0) << none << QStringLiteral("—");
        // A negative speaker count is dropped like an absent one, so only the duration remains.
        QTest::newRow("negative speakers")
            << none << none << qint64(60) << std::optional<qint64>(-3) << none << QStringLiteral("1 мин");
    }
    void headerMeta()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(std::optional<QString>, app);
        QFETCH(qint64, duration);
        QFETCH(std::optional<qint64>, speakers);
        QFETCH(std::optional<QString>, language);
        QFETCH(QString, expected);
        // Only the fields under test are overwritten; everything else keeps the defaults from
        // record().
        MeetingRecord r = record();
        r.title = title;
        r.appName = app;
        r.durationSeconds = duration;
        r.detectedSpeakers = speakers;
        r.language = language;
        QCOMPARE(headerMetaLine(r), expected);
    }

    void slackMeta()
    {
        MeetingRecord r = record();
        r.durationSeconds = 3660;
        r.detectedSpeakers = 3;
        // 11:07 UTC is 14:07 in Moscow; the month in the genitive.
        QCOMPARE(slackMetaLine(r), QStringLiteral("5 марта, 14:07 · 1 ч 1 мин · 3 спикера"));
        // With no speaker count and a zero duration, the line keeps the date and shows only the
        // dash after it.
        r.detectedSpeakers.reset();
        r.durationSeconds = 0;
        QCOMPARE(slackMetaLine(r), QStringLiteral("5 марта, 14:07 · —"));
    }

    void plainTranscript()
    {
        MeetingRecord r = record();
        // No transcript at all gives no text, while an empty transcript gives an empty string;
        // callers can tell the two apart.
        QVERIFY(!transcriptPlainText(r));
        r.transcript = MeetingTranscript {};
        QCOMPARE(transcriptPlainText(r), std::optional<QString>(QString()));
        r.transcript = twoSpeakers();
        r.speakerNames.insert(QStringLiteral("s"), QStringLiteral("Анна"));
        // Segments are joined by a blank line, each as "[time] name: text". The user-role speaker
        // is shown by a fixed label, and the name in speakerNames overrides the id for "s".
        QCOMPARE(*transcriptPlainText(r), QStringLiteral("[1:05] Вы: Привет\n\n[1:02:05] Анна: Да"));
    }

    void sendable()
    {
        MeetingRecord r = record();
        // Without a summary there is nothing to send.
        QVERIFY(sendableTasks(r).isEmpty());
        r.summary = MeetingSummary { QStringLiteral("x"), {}, { QStringLiteral("a"), QStringLiteral("b") },
            QList<MeetingTask> {} };
        // When the summary's task list is empty, each string of the list passed third to the
        // summary becomes its own MeetingTask.
        QCOMPARE(sendableTasks(r),
            (QList<MeetingTask> { MeetingTask(QStringLiteral("a")), MeetingTask(QStringLiteral("b")) }));
        MeetingTask full(QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("o"));
        r.summary->tasks = QList<MeetingTask> { full };
        // Once the summary has tasks of its own, those are returned as they are and the string
        // list is ignored.
        QCOMPARE(sendableTasks(r), QList<MeetingTask> { full });
    }

    void layoutAndStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("transcript");
        // Upload state -1 leaves uploadState unset. Enums travel as int so the table needs no
        // extra meta-types.
        QTest::addColumn<int>("upload"); // -1 none
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("collapse");
        QTest::addColumn<bool>("full");
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("state");
        using L = Layout;
        using S = StatusState;
        const int done = int(MeetingStatus::DONE);
        // A finished meeting with a transcript shows the split layout.
        QTest::newRow("done split") << done << true << -1 << false << false << false << int(L::split)
                                    << int(S::processing);
        // Focus takes it to the summary-only layout, and collapse takes it to the collapsed layout
        // unless full is also set, which restores split.
        QTest::newRow("done focused") << done << true << -1 << true << false << false << int(L::summaryOnly)
                                      << int(S::processing);
        QTest::newRow("collapsed") << done << true << -1 << false << true << false << int(L::collapsed)
                                   << int(S::processing);
        QTest::newRow("collapsed opened")
            << done << true << -1 << false << true << true << int(L::split) << int(S::processing);
        // A finished meeting without a transcript falls back to the status layout, and every
        // unfinished status shows status too.
        QTest::newRow("done no transcript")
            << done << false << -1 << false << false << false << int(L::status) << int(S::processing);
        // A pending or uploading upload reports waiting even when the status is FAILED or EXPIRED,
        // so the upload state is checked before the meeting status.
        QTest::newRow("pending failed") << int(MeetingStatus::FAILED) << false << int(UploadState::pending) << false
                                        << false << false << int(L::status) << int(S::waiting);
        QTest::newRow("uploading expired") << int(MeetingStatus::EXPIRED) << false << int(UploadState::uploading)
                                           << false << false << false << int(L::status) << int(S::waiting);
        // Only a terminal upload failure reports failed; with no upload state, EXPIRED reports
        // expired, and DONE or TRANSCRIBING report processing.
        QTest::newRow("terminal failed") << int(MeetingStatus::FAILED) << false << int(UploadState::failedTerminal)
                                         << false << false << false << int(L::status) << int(S::failed);
        QTest::newRow("expired") << int(MeetingStatus::EXPIRED) << true << -1 << false << false << false
                                 << int(L::status) << int(S::expired);
        QTest::newRow("transcribing") << int(MeetingStatus::TRANSCRIBING) << true << -1 << false << false << false
                                      << int(L::status) << int(S::processing);
    }
    void layoutAndStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, transcript);
        QFETCH(int, upload);
        QFETCH(bool, focused);
        QFETCH(bool, collapse);
        QFETCH(bool, full);
        QFETCH(int, layout);
        QFETCH(int, state);
        MeetingRecord r = record(MeetingStatus(status));
        if (transcript)
            r.transcript = twoSpeakers();
        if (upload >= 0)
            r.uploadState = UploadState(upload);
        QCOMPARE(int(layoutFor(r, focused, collapse, full)), layout);
        QCOMPARE(int(statusStateFor(r)), state);
    }

    void lowQuality_data()
    {
        // Source -1 clears the source, checking that the confidence reason does not depend on it.
        QTest::addColumn<int>("source"); // -1 none
        QTest::addColumn<std::optional<qint64>>("channels");
        QTest::addColumn<std::optional<double>>("confidence");
        QTest::addColumn<std::optional<QString>>("expected");
        const auto both
            = QStringLiteral("аудио пришло одноканальным — мик и системный звук слиплись; низкая уверенность "
                             "распознавания");
        // One channel and confidence 0.5 on a call give both reasons, joined by "; " with the
        // channel reason first.
        QTest::newRow("both, channel first") << int(MeetingSource::call) << std::optional<qint64>(1)
                                             << std::optional<double>(0.5) << std::optional<QString>(both);
        // Two channels and confidence 0.6 give no reason, so 0.6 is not counted as low, while 0.5
        // is.
        QTest::newRow("boundaries") << int(MeetingSource::call) << std::optional<qint64>(2)
                                    << std::optional<double>(0.6) << std::optional<QString>();
        QTest::newRow("confidence only") << -1 << std::optional<qint64>() << std::optional<double>(0.2)
                                         << std::optional<QString>(QStringLiteral("низкая уверенность распознавания"));
        // Voice notes and in-person meetings report nothing even with one channel and confidence
        // 0.1.
        QTest::newRow("voice note") << int(MeetingSource::voiceNote) << std::optional<qint64>(1)
                                    << std::optional<double>(0.1) << std::optional<QString>();
        QTest::newRow("in person") << int(MeetingSource::inPerson) << std::optional<qint64>(1)
                                   << std::optional<double>(0.1) << std::optional<QString>();
        // A NaN confidence is not treated as low.
        QTest::newRow("NaN confidence") << int(MeetingSource::call) << std::optional<qint64>(2)
                                        << std::optional<double>(std::nan("")) << std::optional<QString>();
    }
    void lowQuality()
    {
        QFETCH(int, source);
        QFETCH(std::optional<qint64>, channels);
        QFETCH(std::optional<double>, confidence);
        QFETCH(std::optional<QString>, expected);
        MeetingRecord r = record();
        if (source >= 0)
            r.source = MeetingSource(source);
        else
            r.source.reset();
        MeetingDiarizationMeta meta;
        meta.channels = channels;
        meta.avgConfidence = confidence;
        r.diarizationMeta = meta;
        QCOMPARE(lowQualityReasons(r), expected);
        // Without diarization metadata there is no reason text at all.
        r.diarizationMeta.reset();
        QVERIFY(!lowQualityReasons(r));
    }

    void speakerColours()
    {
        MeetingRecord r = record();
        r.transcript = twoSpeakers();
        const QColor accent(10, 20, 30);
        // The user-role speaker always gets the accent colour unchanged.
        QCOMPARE(speakerColor(r, QStringLiteral("u"), accent), accent);
        const QColor other = speakerColor(r, QStringLiteral("s"), accent);
        // Other speakers get a colour derived only from the id, so repeated calls agree.
        QCOMPARE(other, speakerColor(r, QStringLiteral("s"), accent));
        // The empty id and a 5000-character id check that the derived hue stays within 200–339
        // degrees for any input length.
        for (const QString &id : { QStringLiteral("s"), QStringLiteral("unknown"), QString(), QString(5000, u'я') }) {
            const int hue = speakerHueDegrees(id);
            QVERIFY2(hue >= 200 && hue <= 339, qPrintable(id.left(10)));
            QCOMPARE(speakerColor(r, id, accent).hsvHue(), speakerColor(r, id, accent).hsvHue());
        }
        // FNV-1a of "" is the offset basis: a fixed, known value.
        QCOMPARE(speakerHash(QString()), 14695981039346656037ULL);
    }

    void isoDate_data()
    {
        QTest::addColumn<std::optional<QString>>("input");
        QTest::addColumn<std::optional<QString>>("expected");
        // Only a valid date written exactly as YYYY-MM-DD is formatted, as day plus short month
        // name; free text, an impossible day such as February 30 and unpadded numbers all give no
        // value.
        QTest::newRow("day") << std::optional<QString>(QStringLiteral("2025-03-05"))
                             << std::optional<QString>(QStringLiteral("5 мар."));
        QTest::newRow("free text") << std::optional<QString>(QStringLiteral("в пятницу")) << std::optional<QString>();
        QTest::newRow("bad day") << std::optional<QString>(QStringLiteral("2025-02-30")) << std::optional<QString>();
        QTest::newRow("short") << std::optional<QString>(QStringLiteral("2025-3-5")) << std::optional<QString>();
        QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
    }
    void isoDate()
    {
        QFETCH(std::optional<QString>, input);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(formatISODate(input), expected);
    }

    void sendNotes()
    {
        AsanaSendResult asana;
        // With nothing created and no errors, asanaSendError returns the generic retry message.
        QCOMPARE(asanaSendError(asana),
            std::optional<QString>(QStringLiteral("Не удалось отправить задачи. Попробуйте ещё раз.")));
        // When errors exist and nothing was created, the first error's message is shown and later
        // ones are dropped.
        asana.errors = { { 0, QStringLiteral("нет прав") }, { 1, QStringLiteral("второе") } };
        QCOMPARE(
            asanaSendError(asana), std::optional<QString>(QStringLiteral("Не удалось отправить задачи: нет прав")));
        asana.created = { { QStringLiteral("1"), {} }, { QStringLiteral("2"), {} }, { QStringLiteral("3"), {} } };
        // With some tasks created, the partial-failure text shows the error count, here 2, and
        // again only the first message.
        QCOMPARE(
            asanaSendError(asana), std::optional<QString>(QStringLiteral("Часть задач не отправилась (2): нет прав")));
        asana.errors.clear();
        // Created tasks with no errors give no error text at all.
        QVERIFY(!asanaSendError(asana));

        SlackPostResult slack;
        slack.ok = true;
        QCOMPARE(slackSentNote(slack), QStringLiteral("Отправлено в Slack"));
        // An empty channel name adds no "#" suffix, the same as an unset one.
        slack.channelName = QString();
        QCOMPARE(slackSentNote(slack), QStringLiteral("Отправлено в Slack"));
        slack.channelName = QStringLiteral("general");
        QCOMPARE(slackSentNote(slack), QStringLiteral("Отправлено в Slack · #general"));

        BitrixSendResult bitrix;
        // The bool in Note marks an error; an empty result counts as a failure.
        QCOMPARE(bitrixSentNote(bitrix), (Note { QStringLiteral("Не удалось создать задачи в Bitrix24."), true }));
        bitrix.errors = { { 0, QStringLiteral("нет группы") } };
        QCOMPARE(bitrixSentNote(bitrix),
            (Note { QStringLiteral("Не удалось создать задачи в Bitrix24: нет группы"), true }));
        bitrix.created = { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") };
        // Worked example: 4 created and 1 error gives a success note, flag false, that appends the
        // error count.
        QCOMPARE(
            bitrixSentNote(bitrix), (Note { QStringLiteral("Отправлено в Bitrix24 · задач: 4 (ошибок: 1)"), false }));
        bitrix.errors.clear();
        QCOMPARE(bitrixSentNote(bitrix), (Note { QStringLiteral("Отправлено в Bitrix24 · задач: 4"), false }));

        MeetingRecord r = record();
        // An empty project name is left out of the label.
        r.asanaProjectName = QString();
        QCOMPARE(asanaSentLabel(r), QStringLiteral("Отправлено в Asana"));
        r.asanaProjectName = QStringLiteral("Релиз");
        QCOMPARE(asanaSentLabel(r), QStringLiteral("Отправлено в Asana · Релиз"));
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        // Each of the ten forbidden characters becomes one space; runs are not collapsed, so
        // "a<>b" keeps two spaces.
        QTest::newRow("separators") << QStringLiteral("a/b:c") << QStringLiteral("a b c");
        // If nothing but forbidden characters and spaces is left, trimming yields an empty string
        // and the default name is used instead.
        QTest::newRow("only forbidden") << QStringLiteral("/ : ?") << QStringLiteral("Созвон");
        QTest::newRow("two in a row") << QStringLiteral("a<>b") << QStringLiteral("a  b");
        QTest::newRow("all ten") << QStringLiteral("x/\\:?%*|\"<>y") << QStringLiteral("x          y");
        // Dots are not in the forbidden set, so ".." passes through unchanged.
        QTest::newRow("dots stay") << QStringLiteral("..") << QStringLiteral("..");
        QTest::newRow("empty") << QString() << QStringLiteral("Созвон");
        // Surrounding whitespace, including line breaks, is trimmed after replacement.
        QTest::newRow("line breaks trimmed") << QStringLiteral("\n Итоги \n") << QStringLiteral("Итоги");
    }
    void fileName()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(MeetingExportActions::sanitizedFileName(title), expected);
    }

    void hasLocalAudioFollowsTheFile()
    {
        QTemporaryDir dir;
        MeetingRecord r = record(MeetingStatus::FAILED);
        r.localAudioPath = dir.filePath(QStringLiteral("m1.m4a"));
        // hasLocalAudio checks the file on disk on each call: false before the file exists, true
        // once it is created, with the path unchanged.
        QVERIFY(!r.hasLocalAudio());
        QFile f(*r.localAudioPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(r.hasLocalAudio());
    }
};

TALVONA_TEST_MAIN(MeetingDetailTextsTest)
#include "MeetingDetailTextsTest.moc"
