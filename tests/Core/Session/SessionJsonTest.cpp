/*
 * Tests the JSON layer beneath the session code. It covers strict date parsing and UTC encoding in
 * `BackendJson`, type-keeping scalars in `AnyCodable`, the text of `BackendError`, decoding of
 * `BackendUser`, `MeResponse` and `BackendPreferences`, the object-only `parseObject`, and how
 * `PreferencesPatch` encodes and merges. Decoders report bad input by throwing `DecodingError`,
 * which the tests catch directly or check with `QVERIFY_THROWS_EXCEPTION`. Several tests send a
 * decoded value back through `toJson` and `fromJson` to show nothing is lost on the way.
 */
#include "Core/Net/AnyCodable.h"
#include "Core/Net/BackendError.h"
#include "Core/Net/BackendJson.h"
#include "Core/Net/DecodingError.h"
#include "Core/Session/BackendUser.h"
#include "Core/Session/MeResponse.h"
#include "Core/Session/PreferencesPatch.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// Invalid JSON, or JSON that is not an object, yields an empty `QJsonObject` here, so a literal
// with a mistake quietly becomes `{}`.
QJsonObject obj(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// For example, "1.5" is parsed as "[1.5]" and element 0 is returned. Unparseable text leaves an
// empty array, whose `at(0)` is undefined.
QJsonValue scalar(const char *json)
{
    // Wrapped, so that bare scalars parse as JSON.
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}
} // namespace

// Registers `AnyCodable` with the meta-type system so it can serve as a test column type and be
// read with `QFETCH`.
Q_DECLARE_METATYPE(AnyCodable)

class SessionJsonTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the expected instant in UTC. Offsets are subtracted: 13:20:30+03:00 minus 3 h
    // is 10:20:30Z, 07:50:30-02:30 plus 2:30 is 10:20:30Z, and 01:20:30+15:00 on the 6th falls
    // back to 10:20:30 on the 5th. Fractions become milliseconds: ".5" is 500 ms and ".123456" is
    // cut to 123 ms.
    void datesDecode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("utc");
        const QDateTime base(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC);
        QTest::newRow("zulu") << "2024-03-05T10:20:30Z" << base;
        QTest::newRow("milliseconds") << "2024-03-05T10:20:30.123Z" << base.addMSecs(123);
        QTest::newRow("one fraction digit") << "2024-03-05T10:20:30.5Z" << base.addMSecs(500);
        QTest::newRow("microseconds cut to ms") << "2024-03-05T10:20:30.123456Z" << base.addMSecs(123);
        QTest::newRow("positive offset") << "2024-03-05T13:20:30+03:00" << base;
        QTest::newRow("negative half-hour offset") << "2024-03-05T07:50:30-02:30" << base;
        QTest::newRow("offset crosses the day") << "2024-03-06T01:20:30+15:00" << base;
        QTest::newRow("fraction and offset") << "2024-03-05T12:20:30.25+02:00" << base.addMSecs(250);
    }
    void datesDecode()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, utc);
        const QDateTime d = BackendJson::decodeDate(text);
        // Comparing epoch milliseconds ignores how each `QDateTime` stores its zone; only the
        // instant matters.
        QCOMPARE(d.toMSecsSinceEpoch(), utc.toMSecsSinceEpoch());
    }

    // The accepted format is strict. It needs an upper-case T, seconds, a zone that is Z or a
    // colon-separated offset under 24 hours, and a real calendar date and time. No blanks or text
    // may surround the value.
    void datesRejected_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("bare date") << "2024-03-05";
        QTest::newRow("blank for T") << "2024-03-05 10:20:30Z";
        QTest::newRow("no zone") << "2024-03-05T10:20:30";
        QTest::newRow("no seconds") << "2024-03-05T10:20Z";
        QTest::newRow("empty fraction") << "2024-03-05T10:20:30.Z";
        QTest::newRow("offset without colon") << "2024-03-05T10:20:30+0300";
        QTest::newRow("month 13") << "2024-13-05T10:20:30Z";
        QTest::newRow("30 February") << "2024-02-30T10:20:30Z";
        QTest::newRow("hour 25") << "2024-03-05T25:00:00Z";
        QTest::newRow("offset hour 24") << "2024-03-05T10:20:30+24:00";
        QTest::newRow("leading blank") << " 2024-03-05T10:20:30Z";
        QTest::newRow("trailing text") << "2024-03-05T10:20:30Zjunk";
        QTest::newRow("lower-case t") << "2024-03-05t10:20:30Z";
        QTest::newRow("empty") << "";
    }
    void datesRejected()
    {
        QFETCH(QString, text);
        try {
            BackendJson::decodeDate(text);
            QFAIL("accepted");
        } catch (const DecodingError &e) {
            // The message is a fixed prefix followed by the input exactly as given, so the empty
            // row expects the prefix alone.
            QCOMPARE(e.description, QStringLiteral("Cannot parse date: ") + text);
        }
    }

    // Numbers, booleans and null are rejected with a message other than the date-parse one, which
    // shows the type check comes before any parsing.
    void dateOfWrongTypeIsATypeMismatch()
    {
        for (const QJsonValue &v : { QJsonValue(1709634030), QJsonValue(true), QJsonValue(QJsonValue::Null) }) {
            try {
                BackendJson::decodeDate(v);
                QFAIL("accepted");
            } catch (const DecodingError &e) {
                QVERIFY2(!e.description.startsWith(QLatin1String("Cannot parse date")), qPrintable(e.description));
            }
        }
    }

    void datesEncodeInUtcWithoutFraction()
    {
        // 13:20:30.987 at +03:00 encodes as 10:20:30Z: the offset is folded in and the 987 ms are
        // dropped. That is why the round trip below compares whole seconds.
        const QDateTime local(QDate(2024, 3, 5), QTime(13, 20, 30, 987), Qt::OffsetFromUTC, 3 * 3600);
        QCOMPARE(BackendJson::encodeDate(local), QStringLiteral("2024-03-05T10:20:30Z"));
        const QDateTime back = BackendJson::decodeDate(BackendJson::encodeDate(local));
        QCOMPARE(back.toSecsSinceEpoch(), local.toSecsSinceEpoch());
    }

    // Integer-valued numbers become `qint64`, including "3.0". Fractions and values beyond the
    // integer range stay double, and quoted digits stay strings. Null, arrays and objects all
    // become an empty `AnyCodable`. 123456789012345678 is above 2^53, so this row checks it
    // arrives exactly and not through a rounded double.
    void anyCodableKeepsTheScalarType_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<AnyCodable>("expected");
        QTest::newRow("true") << "true" << AnyCodable { true };
        QTest::newRow("false") << "false" << AnyCodable { false };
        QTest::newRow("integer") << "3" << AnyCodable { qint64(3) };
        QTest::newRow("negative integer") << "-42" << AnyCodable { qint64(-42) };
        QTest::newRow("big integer exact") << "123456789012345678" << AnyCodable { qint64(123456789012345678) };
        QTest::newRow("integral double") << "3.0" << AnyCodable { qint64(3) };
        QTest::newRow("fraction") << "1.5" << AnyCodable { 1.5 };
        QTest::newRow("beyond Int") << "1e300" << AnyCodable { 1e300 };
        QTest::newRow("string") << "\"s\"" << AnyCodable { QStringLiteral("s") };
        QTest::newRow("string that looks like a number") << "\"3\"" << AnyCodable { QStringLiteral("3") };
        QTest::newRow("null") << "null" << AnyCodable {};
        QTest::newRow("array") << "[1]" << AnyCodable {};
        QTest::newRow("object") << "{}" << AnyCodable {};
    }
    void anyCodableKeepsTheScalarType()
    {
        QFETCH(QString, json);
        QFETCH(AnyCodable, expected);
        const AnyCodable value = AnyCodable::fromJson(scalar(json.toUtf8().constData()));
        QVERIFY(value == expected);
        // Encoding and decoding again must give the same value, so the scalar type survives the
        // way out as well.
        QVERIFY(AnyCodable::fromJson(value.toJson()) == expected);
    }

    void backendErrorDescribesItselfWithItsMessage()
    {
        // `what()` returns the message as UTF-8 bytes. Built from status, code and message only,
        // the error carries no details.
        const BackendError e(500, QStringLiteral("x"), QStringLiteral("Сессия истекла"));
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Сессия истекла"));
        QVERIFY(!e.details.has_value());
    }

    // A user needs `id`, `email`, `isAdmin` and `createdAt` with exact JSON types.
    // `emailVerifiedAt` may be absent or null, but if it is present it must be a valid date.
    // Unknown keys such as `plan` are ignored.
    void userDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        // The closing brace is left off so that rows can append extra fields before closing the
        // object.
        const QByteArray good = R"({"id":"u1","email":"a@b.ru","isAdmin":false,"createdAt":"2024-03-05T10:20:30Z")";
        QTest::newRow("required only") << good + "}" << true;
        QTest::newRow("verified and unknown keys")
            << good + R"(,"emailVerifiedAt":"2024-03-06T13:20:30+03:00","plan":"pro"})" << true;
        QTest::newRow("verified null") << good + R"(,"emailVerifiedAt":null})" << true;
        QTest::newRow("bad createdAt") << QByteArray(
            R"({"id":"u1","email":"e","isAdmin":false,"createdAt":"2024-03-05"})")
                                       << false;
        QTest::newRow("bad emailVerifiedAt") << good + R"(,"emailVerifiedAt":"yesterday"})" << false;
        QTest::newRow("isAdmin as string")
            << QByteArray(R"({"id":"u1","email":"e","isAdmin":"false","createdAt":"2024-03-05T10:20:30Z"})") << false;
        QTest::newRow("no email") << QByteArray(R"({"id":"u1","isAdmin":false,"createdAt":"2024-03-05T10:20:30Z"})")
                                  << false;
        QTest::newRow("id as number") << QByteArray(
            R"({"id":1,"email":"e","isAdmin":false,"createdAt":"2024-03-05T10:20:30Z"})")
                                      << false;
    }
    void userDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        // `decoded` turns true only after `fromJson` returns. A `DecodingError` leaves it false,
        // so the final compare checks both accepted and rejected rows; other exception types still
        // propagate.
        bool decoded = false;
        try {
            const BackendUser u = BackendUser::fromJson(BackendJson::parseObject(json));
            decoded = true;
            QCOMPARE(u.id, QStringLiteral("u1"));
            QCOMPARE(BackendUser::fromJson(u.toJson()), u);
        } catch (const DecodingError &) {
        }
        QCOMPARE(decoded, ok);
    }

    // `MeResponse` requires both `user` and `preferences`, and a missing `preferences` throws.
    // Separately, `BackendPreferences` rejects a `meetingStorageMode` given as a number.
    void meResponseNeedsBothParts()
    {
        const char *user = R"("user":{"id":"u","email":"e","isAdmin":true,"createdAt":"2024-03-05T10:20:30Z"})";
        const char *prefs = R"("preferences":{"transcribeLanguage":"en","cleanupEnabled":false,"devModeEnabled":true})";
        const MeResponse me
            = MeResponse::fromJson(BackendJson::parseObject(QByteArray("{") + user + "," + prefs + "}"));
        QCOMPARE(me.user.isAdmin, true);
        QCOMPARE(me.preferences, (BackendPreferences { QStringLiteral("en"), false, true, std::nullopt }));
        QVERIFY_THROWS_EXCEPTION(
            DecodingError, MeResponse::fromJson(BackendJson::parseObject(QByteArray("{") + user + "}")));
        QVERIFY_THROWS_EXCEPTION(DecodingError,
            BackendPreferences::fromJson(obj(
                R"({"transcribeLanguage":"en","cleanupEnabled":false,"devModeEnabled":true,"meetingStorageMode":5})")));
    }

    void parseObjectRejectsWhatIsNotAnObject()
    {
        // Empty text, non-JSON, arrays, bare strings and truncated objects all throw; only an
        // object is returned.
        for (const char *body : { "", "not json", "[1,2]", "\"s\"", "{\"a\":" })
            QVERIFY_THROWS_EXCEPTION(DecodingError, BackendJson::parseObject(body));
        QCOMPARE(BackendJson::parseObject("{}"), QJsonObject());
    }

    // Unset fields are left out entirely rather than written as null, while a field set to false
    // is still written.
    void patchEncodesOnlyPresentFields()
    {
        QCOMPARE(PreferencesPatch {}.toJson(), QJsonObject());
        PreferencesPatch p;
        p.cleanupEnabled = false;
        p.meetingStorageMode = QStringLiteral("cloud");
        QCOMPARE(p.toJson(), obj(R"({"cleanupEnabled":false,"meetingStorageMode":"cloud"})"));
        QCOMPARE(PreferencesPatch::fromJson(p.toJson()), p);
    }

    void patchMergeLetsNewerFieldsWin()
    {
        PreferencesPatch older;
        older.transcribeLanguage = QStringLiteral("en");
        older.cleanupEnabled = true;
        PreferencesPatch newer;
        newer.transcribeLanguage = QStringLiteral("de");
        newer.devModeEnabled = false;
        // Fields set in `newer` overwrite those in `older`, and fields unset in `newer` keep
        // `older`'s values. Here the language goes from en to de, cleanup stays true, and dev mode
        // false is added.
        older.merge(newer);
        QCOMPARE(older.toJson(), obj(R"({"transcribeLanguage":"de","cleanupEnabled":true,"devModeEnabled":false})"));

        // `applied` lays the merged patch over default preferences. The result is de, true, false,
        // with the last field left absent because the patch never set it.
        const BackendPreferences shown = older.applied(BackendPreferences {});
        QCOMPARE(shown, (BackendPreferences { QStringLiteral("de"), true, false, std::nullopt }));
    }
};

TALVONA_TEST_MAIN(SessionJsonTest)
#include "SessionJsonTest.moc"
