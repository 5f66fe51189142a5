/*
 * Tests the meeting model types. The largest part checks strict JSON reading and writing back; the
 * rest covers task and diarization helpers, status grouping, speaker display names, title
 * fallbacks and flags, the file form and meeting id checks. The main table drives each type
 * through roundTrip, which reads with fromJson and writes with toJson. A DecodingError thrown
 * while reading is the expected result for rows marked as not reading. with() builds most record
 * and status rows by changing one key of a minimal known-good object, so each row isolates one
 * rule.
 */
#include "Core/Net/DecodingError.h"
#include "Features/Meetings/Model/MeetingFullResponse.h"
#include "Features/Meetings/Model/MeetingId.h"
#include "Features/Meetings/Model/MeetingListItem.h"
#include "Features/Meetings/Model/MeetingRecord.h"
#include "Features/Meetings/Model/MeetingStatusResponse.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace {

// Parses literal JSON text into an object. Malformed text or a non-object gives an empty object,
// as QJsonDocument returns a null document.
QJsonObject obj(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Reads `json` as the named type and writes it back; throws what reading threw.
QJsonObject roundTrip(const QString &type, const QJsonObject &o)
{
    if (type == QLatin1String("transcript"))
        return MeetingTranscript::fromJson(o).toJson();
    if (type == QLatin1String("speaker"))
        return MeetingSpeaker::fromJson(o).toJson();
    if (type == QLatin1String("summary"))
        return MeetingSummary::fromJson(o).toJson();
    if (type == QLatin1String("task"))
        return MeetingTask::fromJson(o).toJson();
    if (type == QLatin1String("meta"))
        return MeetingDiarizationMeta::fromJson(o).toJson();
    if (type == QLatin1String("error"))
        return MeetingError::fromJson(o).toJson();
    if (type == QLatin1String("record"))
        return MeetingRecord::fromJson(o).toJson();
    if (type == QLatin1String("status"))
        return MeetingStatusResponse::fromJson(o).toJson();
    if (type == QLatin1String("full"))
        return MeetingFullResponse::fromJson(o).toJson();
    if (type == QLatin1String("list"))
        return MeetingListItem::fromJson(o).toJson();
    // An unknown type name aborts the whole run, so a mistyped row fails loudly instead of
    // passing.
    qFatal("unknown type");
}

// The smallest record object that reads; record rows remove, null or change one of its keys.
const char *kRecordMin = R"({"meetingId":"m1","status":"DONE","createdAt":"2025-03-01T09:30:00Z",)"
                         R"("durationSeconds":5,"speakerNames":{},"deletedFromServer":false})";
// The smallest status object that reads; it is also the base for the full-response and list-item
// rows.
const char *kStatusMin = R"({"meetingId":"m1","status":"QUEUED","progress":10,)"
                         R"("createdAt":"2025-03-04T10:15:30Z","durationSeconds":95})";

QJsonObject with(const char *base, const QString &key, const QJsonValue &value)
{
    QJsonObject o = obj(base);
    // QJsonValue::Undefined means "remove the key", letting rows test a missing key; Null instead
    // inserts an explicit JSON null.
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return o;
}

} // namespace

class MeetingModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row: a type, a JSON object, whether it reads, and (when it reads)
    // what it writes back; an empty `written` means "the same as read".
    void readsStrictlyAndWritesBack_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QJsonObject>("written");

        // An empty expected object means the written JSON must equal the input, as the comparison
        // in readsStrictlyAndWritesBack does.
        const QJsonObject same;
        QTest::newRow("transcript empty lists")
            << "transcript" << obj(R"({"segments":[],"speakers":[]})") << true << same;
        // A transcript needs both lists; a missing "speakers" fails instead of defaulting to
        // empty.
        QTest::newRow("transcript without speakers") << "transcript" << obj(R"({"segments":[]})") << false << same;
        // A null optional field reads as absent and is not written back.
        QTest::newRow("speaker null hint dropped")
            << "speaker" << obj(R"({"id":"s1","channelHint":null})") << true << obj(R"({"id":"s1"})");
        // channelHint is not checked against known values when read.
        QTest::newRow("speaker odd hint kept") << "speaker" << obj(R"({"id":"s1","channelHint":"x"})") << true << same;
        // "tasks" is optional and "actionItems" is required. An empty tasks array is kept and
        // written back.
        QTest::newRow("summary without tasks")
            << "summary" << obj(R"({"text":"t","keyPoints":[],"actionItems":[]})") << true << same;
        QTest::newRow("summary empty tasks")
            << "summary" << obj(R"({"text":"t","keyPoints":[],"actionItems":[],"tasks":[]})") << true << same;
        QTest::newRow("summary without actionItems")
            << "summary" << obj(R"({"text":"t","keyPoints":[]})") << false << same;
        // One task without "title" inside the summary fails the whole summary.
        QTest::newRow("summary with a titleless task")
            << "summary" << obj(R"({"text":"t","keyPoints":[],"actionItems":[],"tasks":[{"dueOn":"x"}]})") << false
            << same;
        QTest::newRow("task title only") << "task" << obj(R"({"title":"T"})") << true << same;
        QTest::newRow("meta empty") << "meta" << QJsonObject() << true << same;
        // A number given as a string is refused, not converted.
        QTest::newRow("meta channels as string") << "meta" << obj(R"({"channels":"2"})") << false << same;
        QTest::newRow("error message absent") << "error" << obj(R"({"code":"x"})") << true << same;

        QTest::newRow("record minimal") << "record" << obj(kRecordMin) << true << same;
        // speakerNames and deletedFromServer must be present even when empty or false.
        QTest::newRow("record without speakerNames")
            << "record" << with(kRecordMin, QStringLiteral("speakerNames"), QJsonValue::Undefined) << false << same;
        QTest::newRow("record without deletedFromServer")
            << "record" << with(kRecordMin, QStringLiteral("deletedFromServer"), QJsonValue::Undefined) << false
            << same;
        // Status names are case-sensitive, and PROCESSING is not a status a record accepts.
        QTest::newRow("record status lower case")
            << "record" << with(kRecordMin, QStringLiteral("status"), QStringLiteral("done")) << false << same;
        QTest::newRow("record status PROCESSING")
            << "record" << with(kRecordMin, QStringLiteral("status"), QStringLiteral("PROCESSING")) << false << same;
        QTest::newRow("record bad uploadState")
            << "record" << with(kRecordMin, QStringLiteral("uploadState"), QStringLiteral("waiting")) << false << same;
        // A record's createdAt with fractional seconds is refused.
        QTest::newRow("record fractional date")
            << "record" << with(kRecordMin, QStringLiteral("createdAt"), QStringLiteral("2025-03-01T09:30:00.5Z"))
            << false << same;
        // A null title is dropped and an unknown key is ignored, so both rows write back the
        // minimal record.
        QTest::newRow("record null optional dropped")
            << "record" << with(kRecordMin, QStringLiteral("title"), QJsonValue::Null) << true << obj(kRecordMin);
        QTest::newRow("record unknown key ignored")
            << "record" << with(kRecordMin, QStringLiteral("later"), 1) << true << obj(kRecordMin);

        QTest::newRow("status minimal") << "status" << obj(kStatusMin) << true << same;
        // A status response must carry progress, and null counts as missing.
        QTest::newRow("status without progress")
            << "status" << with(kStatusMin, QStringLiteral("progress"), QJsonValue::Undefined) << false << same;
        QTest::newRow("status null progress")
            << "status" << with(kStatusMin, QStringLiteral("progress"), QJsonValue::Null) << false << same;
        QTest::newRow("status done lower case")
            << "status" << with(kStatusMin, QStringLiteral("status"), QStringLiteral("done")) << false << same;
        // A null source reads as absent; a value outside the known sources fails.
        QTest::newRow("status null source")
            << "status" << with(kStatusMin, QStringLiteral("source"), QJsonValue::Null) << true << obj(kStatusMin);
        QTest::newRow("status bad source")
            << "status" << with(kStatusMin, QStringLiteral("source"), QStringLiteral("PODCAST")) << false << same;
        // A date without a time part fails; dateErrorNamesTheText checks the message.
        QTest::newRow("status bare date")
            << "status" << with(kStatusMin, QStringLiteral("completedAt"), QStringLiteral("2025-03-04")) << false
            << same;
        QTest::newRow("status duration as string")
            << "status" << with(kStatusMin, QStringLiteral("durationSeconds"), QStringLiteral("95")) << false << same;
        // A full response reads the status fields plus a nested transcript, summary and task ids.
        // A null transcript is dropped, an empty id array is kept, and a broken nested summary
        // fails the whole read.
        QTest::newRow("full null transcript")
            << "full" << with(kStatusMin, QStringLiteral("transcript"), QJsonValue::Null) << true << obj(kStatusMin);
        QTest::newRow("full empty task gids")
            << "full" << with(kStatusMin, QStringLiteral("asanaTaskGids"), QJsonArray()) << true << same;
        QTest::newRow("full broken summary")
            << "full" << with(kStatusMin, QStringLiteral("summary"), obj(R"({"text":"t"})")) << false << same;
        // Unlike a status response, a list item may lack progress.
        QTest::newRow("list item without progress")
            << "list" << with(kStatusMin, QStringLiteral("progress"), QJsonValue::Undefined) << true << same;
    }

    void readsStrictlyAndWritesBack()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, json);
        QFETCH(bool, reads);
        QFETCH(QJsonObject, written);
        // If reading throws, the catch passes only for rows marked as failing, and it reports the
        // decoder's description otherwise.
        try {
            const QJsonObject out = roundTrip(type, json);
            // Reaching this line means reading succeeded, which fails any row that expects an
            // error.
            QVERIFY2(reads, "read although it should fail");
            QCOMPARE(out, written.isEmpty() ? json : written);
        } catch (const DecodingError &e) {
            QVERIFY2(!reads, qPrintable(e.description));
        }
    }

    void dateErrorNamesTheText()
    {
        try {
            MeetingStatusResponse::fromJson(
                with(kStatusMin, QStringLiteral("completedAt"), QStringLiteral("2025-03-04")));
            QFAIL("read a bare date");
        } catch (const DecodingError &e) {
            // The message quotes the rejected text as given.
            QCOMPARE(e.description, QStringLiteral("Cannot parse date: 2025-03-04"));
        }
        const auto a = MeetingStatusResponse::fromJson(
            with(kStatusMin, QStringLiteral("completedAt"), QStringLiteral("2025-03-04T10:15:30.250Z")));
        const auto b = MeetingStatusResponse::fromJson(
            with(kStatusMin, QStringLiteral("completedAt"), QStringLiteral("2025-03-04T10:15:30Z")));
        // completedAt keeps milliseconds: ".250" and the whole second differ by exactly 250 ms. A
        // record's createdAt, by contrast, refuses fractions.
        QCOMPARE(b.completedAt->msecsTo(*a.completedAt), 250);
    }

    void tasks_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("confident");
        QTest::addColumn<QString>("id");
        // The id joins title, dueOn and ownerHint with "|", writing missing parts as empty. So
        // "T||O" is title T, no due date and owner O, and "T|D|" is title T and due D.
        QTest::newRow("no confidence") << obj(R"({"title":"T"})") << true << "T||";
        // Only the exact lower-case "low" makes a task not confident. "LOW", "Low", "low " with a
        // trailing space and a missing confidence all count as confident.
        QTest::newRow("low") << obj(R"({"title":"T","confidence":"low","ownerHint":"O"})") << false << "T||O";
        QTest::newRow("LOW") << obj(R"({"title":"T","confidence":"LOW","dueOn":"D"})") << true << "T|D|";
        QTest::newRow("Low") << obj(R"({"title":"T","confidence":"Low"})") << true << "T||";
        QTest::newRow("low and blank") << obj(R"({"title":"T","confidence":"low "})") << true << "T||";
    }

    void tasks()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, confident);
        QFETCH(QString, id);
        const MeetingTask task = MeetingTask::fromJson(json);
        QCOMPARE(task.isConfident(), confident);
        QCOMPARE(task.id(), id);
    }

    void lowQuality_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("low");
        // One channel or zero channels is low quality whatever the confidence. With two channels,
        // avgConfidence 0.59 is low but 0.6 is not. With no channel count, 0.6 is not low, and an
        // empty meta is not low either.
        QTest::newRow("one channel") << obj(R"({"channels":1,"avgConfidence":0.99})") << true;
        QTest::newRow("no channel") << obj(R"({"channels":0})") << true;
        QTest::newRow("two, 0.59") << obj(R"({"channels":2,"avgConfidence":0.59})") << true;
        QTest::newRow("two, 0.6") << obj(R"({"channels":2,"avgConfidence":0.6})") << false;
        QTest::newRow("0.6 alone") << obj(R"({"avgConfidence":0.6})") << false;
        QTest::newRow("empty") << QJsonObject() << false;
    }

    void lowQuality()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, low);
        QCOMPARE(MeetingDiarizationMeta::fromJson(json).isLowQuality(), low);
    }

    void inFlight()
    {
        // The first four statuses count as in flight and the last three listed do not.
        for (MeetingStatus s : { MeetingStatus::UPLOADING, MeetingStatus::QUEUED, MeetingStatus::TRANSCRIBING,
                 MeetingStatus::SUMMARIZING })
            QVERIFY(isInFlight(s));
        for (MeetingStatus s : { MeetingStatus::DONE, MeetingStatus::FAILED, MeetingStatus::EXPIRED })
            QVERIFY(!isInFlight(s));
    }

    void displayNames_data()
    {
        // Each speaker is written as "id:hint", and an empty hint means none.
        QTest::addColumn<QString>("speakers"); // "id:hint,..." ; "-" for no transcript
        QTest::addColumn<QString>("named"); // "id=name" or empty
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QString>("shown");
        // A "user" hint is shown as "Вы", and a lone "system" speaker as "Собеседник".
        QTest::newRow("user") << "s1:user,s2:system"
                              << ""
                              << "s1"
                              << "Вы";
        QTest::newRow("one system") << "s1:user,s2:system"
                                    << ""
                                    << "s2"
                                    << "Собеседник";
        // The second of two system speakers gets a number: "Собеседник 2".
        QTest::newRow("second of two systems") << "s1:user,s2:system,s3:system"
                                               << ""
                                               << "s3"
                                               << "Собеседник 2";
        // Speakers without hints are numbered from 1 by their place in the list, so "b" is "Спикер
        // 2".
        QTest::newRow("by position") << "a:,b:"
                                     << ""
                                     << "b"
                                     << "Спикер 2";
        // With no transcript the name comes from the id: "speaker_3" gives "Спикер 3", while
        // "spk_1_2" is shown with its underscores as dots.
        QTest::newRow("no transcript speaker_3") << "-"
                                                 << ""
                                                 << "speaker_3"
                                                 << "Спикер 3";
        QTest::newRow("no transcript spk_1_2") << "-"
                                               << ""
                                               << "spk_1_2"
                                               << "spk.1.2";
        // A name the user gave beats the hint, but an empty name is ignored and the hint applies.
        QTest::newRow("user's name wins") << "s1:user"
                                          << "s1=Анна"
                                          << "s1"
                                          << "Анна";
        QTest::newRow("empty name does not") << "s1:user"
                                             << "s1="
                                             << "s1"
                                             << "Вы";
    }

    void displayNames()
    {
        QFETCH(QString, speakers);
        QFETCH(QString, named);
        QFETCH(QString, speaker);
        QFETCH(QString, shown);
        MeetingRecord r(QStringLiteral("m"), MeetingStatus::DONE, QDateTime::currentDateTimeUtc());
        if (speakers != QLatin1String("-")) {
            MeetingTranscript t;
            // Every item in the rows contains a colon, so parts[1] always exists; an empty hint
            // stays nullopt.
            for (const QString &item : speakers.split(QLatin1Char(','))) {
                const QStringList parts = item.split(QLatin1Char(':'));
                MeetingSpeaker s { parts[0], std::nullopt };
                if (!parts[1].isEmpty())
                    s.channelHint = parts[1];
                t.speakers.append(s);
            }
            r.transcript = t;
        }
        if (!named.isEmpty())
            r.speakerNames.insert(named.section(QLatin1Char('='), 0, 0), named.section(QLatin1Char('='), 1));
        QCOMPARE(r.displayName(speaker), shown);
    }

    void titlesAndFlags()
    {
        MeetingRecord r(QStringLiteral("m"), MeetingStatus::DONE, QDateTime::currentDateTimeUtc());
        // With no title, app name or special source, the title is "Встреча". An app name is used
        // next, then the voice-note and in-person sources give their own titles.
        QCOMPARE(r.displayTitle(), QStringLiteral("Встреча"));
        r.appName = QStringLiteral("Zoom");
        r.title = QString();
        QCOMPARE(r.displayTitle(), QStringLiteral("Zoom"));
        r.appName = QString();
        r.source = MeetingSource::voiceNote;
        QCOMPARE(r.displayTitle(), QStringLiteral("Голосовая заметка"));
        r.source = MeetingSource::inPerson;
        QCOMPARE(r.displayTitle(), QStringLiteral("Очная встреча"));

        // A record from this constructor counts as server-initiated until serverInitiated is
        // cleared.
        QVERIFY(r.isServerInitiated());
        r.serverInitiated = false;
        QVERIFY(!r.isServerInitiated());
        // While uploading, a record needs no new upload but still counts as pending; a terminal
        // failure is no longer pending.
        r.uploadState = UploadState::uploading;
        QVERIFY(!r.needsUpload());
        QVERIFY(r.isPendingUpload());
        r.uploadState = UploadState::failedTerminal;
        QVERIFY(!r.isPendingUpload());
        // The "summary_failed" code marks a failed summary while the status is DONE, but not once
        // the status is FAILED.
        r.failureCode = QStringLiteral("summary_failed");
        QVERIFY(r.summaryFailed());
        r.status = MeetingStatus::FAILED;
        QVERIFY(!r.summaryFailed());
    }

    void constructorDefaults()
    {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1740821400, Qt::UTC);
        const MeetingRecord r(QStringLiteral("m1"), MeetingStatus::UPLOADING, now);
        MeetingRecord expected;
        expected.meetingId = QStringLiteral("m1");
        expected.createdAt = now;
        expected.source = MeetingSource::call;
        // expected sets only id, creation time and source, so every other field compared by ==
        // must match a default-built record.
        QCOMPARE(r, expected);
        QCOMPARE(r.durationSeconds, 0);
        QVERIFY(r.speakerNames.isEmpty());
        QVERIFY(!r.deletedFromServer);
    }

    void noteDay()
    {
        // The creation time has no time spec, so it is local: 23:10 on 2 April.
        MeetingRecord r(QStringLiteral("m"), MeetingStatus::DONE, QDateTime(QDate(2025, 4, 2), QTime(23, 10)));
        r.noteDate = QStringLiteral("2025-03-01");
        // A "yyyy-MM-dd" noteDate gives the start of that day, while text in another form falls
        // back to the start of the creation day.
        QCOMPARE(r.noteDay(), QDate(2025, 3, 1).startOfDay());
        r.noteDate = QStringLiteral("1 March");
        QCOMPARE(r.noteDay(), QDate(2025, 4, 2).startOfDay());
        // Only the date is kept, so 01:00 on 1 March gives "2025-03-01".
        QCOMPARE(
            MeetingRecord::noteDateString(QDate(2025, 3, 1).startOfDay().addSecs(3600)), QStringLiteral("2025-03-01"));
    }

    // The file form: sorted keys, indented, whole-second UTC dates, no nulls;
    // the fraction of a second is lost on the way.
    void fileForm()
    {
        // The 250 ms in the creation time are what the file form drops.
        MeetingRecord r(QStringLiteral("m1"), MeetingStatus::UPLOADING,
            QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 250), Qt::UTC), 0, std::nullopt, std::nullopt,
            MeetingSource::call, QStringLiteral("stereo"));
        r.uploadedChunks = QList<int> { 0, 1 };
        const QByteArray bytes = r.toFileBytes();
        // The file form writes ": " after keys, puts createdAt in whole seconds with "Z", and
        // writes speakerNames as an indented object even when empty.
        QVERIFY(bytes.contains("\"createdAt\": \"2025-03-01T09:30:00Z\""));
        QVERIFY(bytes.contains("\"channelLayout\": \"stereo\""));
        QVERIFY(bytes.contains("\"speakerNames\": {\n"));
        QVERIFY(!bytes.contains("null"));
        // Keys are sorted, so "channelLayout" comes before "createdAt".
        QVERIFY(bytes.indexOf("\"channelLayout\"") < bytes.indexOf("\"createdAt\""));
        const MeetingRecord back = MeetingRecord::fromJson(QJsonDocument::fromJson(bytes).object());
        // Reading back gives a time 250 ms earlier; once those ms are removed from the original,
        // the two records are equal.
        QVERIFY(back != r);
        r.createdAt = r.createdAt.addMSecs(-250);
        QCOMPARE(back, r);
    }

    void safeIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        // An id such as "mtg_01HX.a-b" passes, and so does one from makeLocal.
        QTest::newRow("server id") << "mtg_01HX.a-b" << true;
        QTest::newRow("local id") << MeetingId::makeLocal() << true;
        // Dot-only names, slashes, percent escapes, query marks, the empty string and non-Latin
        // letters are all refused.
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("encoded dots") << "%2e%2e" << false;
        QTest::newRow("query") << "a?b" << false;
        QTest::newRow("empty") << "" << false;
        // 128 characters is accepted and 129 is not.
        QTest::newRow("128") << QString(128, QLatin1Char('a')) << true;
        QTest::newRow("overlong") << QString(129, QLatin1Char('a')) << false;
        QTest::newRow("non-latin") << "встреча" << false;
    }

    void safeIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(MeetingId::isValid(id), valid);
    }
};

TALVONA_TEST_MAIN(MeetingModelTest)
#include "MeetingModelTest.moc"
