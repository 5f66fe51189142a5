/*
 * Checks four pieces of the dictation client. It decodes server-sent events into DictateEvent
 * values and checks which inputs may log. It builds multipart upload bodies and generates their
 * boundaries. It checks that DictateClientError::what() returns its message as UTF-8. decode_data
 * supplies rows of event name, data lines, expected event and expected log prefix. decode runs
 * each row with a LogCapture active. The multipart tests compare whole bodies byte for byte.
 */
#include "Services/Dictation/DictateEvent.h"
#include "LogCapture.h"
#include "Services/Dictation/DictateClientError.h"
#include "Services/Dictation/MultipartBody.h"
#include "TestSupport.h"

#include <QRegularExpression>

using OptEvent = std::optional<DictateEvent>;
// Registers the optional types with the meta-type system so QTest::addColumn and QFETCH can store
// and fetch them in the data table.
Q_DECLARE_METATYPE(OptEvent)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace QTest {
// Lets QCOMPARE print an optional event when a comparison fails; "no event" stands for nullopt.
// QTest frees the returned buffer with delete[], so the text must be a fresh copy from qstrdup.
template <> char *toString(const OptEvent &e) { return qstrdup(e ? qPrintable(e->toString()) : "no event"); }
} // namespace QTest

class DictateEventTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the SSE event name (nullopt when the event had none), its data lines, the
    // event expected from DictateEvent::decode (nullopt when none), and the log prefix expected.
    void decode_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QStringList>("data");
        QTest::addColumn<OptEvent>("expected");
        QTest::addColumn<QString>("logPrefix"); // the one line logged, or empty for none

        const std::optional<QString> none;
        // Helper that wraps a UTF-8 literal as a present event name, so rows stay short next to
        // `none`.
        auto n = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };

        // The extra "x" field is ignored; only "stage" decides the status event.
        QTest::newRow("status") << n("status") << QStringList { R"({"stage":"cleaning","x":1})" }
                                << OptEvent(DictateEvent::status("cleaning")) << QString();
        QTest::newRow("status without stage: silent") << n("status") << QStringList { "{}" } << OptEvent() << QString();
        QTest::newRow("chunk") << n("chunk") << QStringList { R"({"delta":"Привет "})" }
                               << OptEvent(DictateEvent::chunk("Привет ")) << QString();
        // The JSON object is split over two data lines and only parses once the lines are joined
        // again.
        QTest::newRow("chunk halves joined with LF") << n("chunk") << QStringList { R"({"delta":)", R"("a b"})" }
                                                     << OptEvent(DictateEvent::chunk("a b")) << QString();
        // A delta that is not a string, and data that is not JSON at all, both give no event and
        // exactly one log line.
        QTest::newRow("chunk with a number delta: logged")
            << n("chunk") << QStringList { R"({"delta":5})" } << OptEvent()
            << QStringLiteral("Talvona: failed to decode SSE chunk:");
        QTest::newRow("chunk not JSON: logged") << n("chunk") << QStringList { "hello" } << OptEvent()
                                                << QStringLiteral("Talvona: failed to decode SSE chunk:");
        QTest::newRow("done") << n("done") << QStringList { R"({"text":"Готово.","wordCount":1})" }
                              << OptEvent(DictateEvent::done("Готово.", 1)) << QString();
        // wordCount is accepted as a JSON number only when it is whole: 3.0 decodes to 3, while
        // 2.5, a string "2" or a missing field each fail and log. These rows use the same text so
        // the log check in decode can look for it.
        QTest::newRow("done with whole-number double") << n("done") << QStringList { R"({"text":"a","wordCount":3.0})" }
                                                       << OptEvent(DictateEvent::done("a", 3)) << QString();
        QTest::newRow("done without wordCount: logged")
            << n("done") << QStringList { R"({"text":"секрет"})" } << OptEvent()
            << QStringLiteral("Talvona: failed to decode SSE done:");
        QTest::newRow("done with fractional wordCount: logged")
            << n("done") << QStringList { R"({"text":"секрет","wordCount":2.5})" } << OptEvent()
            << QStringLiteral("Talvona: failed to decode SSE done:");
        QTest::newRow("done with string wordCount: logged")
            << n("done") << QStringList { R"({"text":"секрет","wordCount":"2"})" } << OptEvent()
            << QStringLiteral("Talvona: failed to decode SSE done:");
        QTest::newRow("error with both") << n("error") << QStringList { R"({"code":"asr_failed","message":"Сбой"})" }
                                         << OptEvent(DictateEvent::error("asr_failed", "Сбой")) << QString();
        // A missing or null code or message falls back to the defaults "unknown" and "Ошибка
        // сервера".
        QTest::newRow("error empty object: defaults")
            << n("error") << QStringList { "{}" } << OptEvent(DictateEvent::error("unknown", "Ошибка сервера"))
            << QString();
        QTest::newRow("error with nulls: defaults")
            << n("error") << QStringList { R"({"code":null,"message":null})" }
            << OptEvent(DictateEvent::error("unknown", "Ошибка сервера")) << QString();
        // Unlike chunk and done, an error payload of the wrong shape gives no event and logs
        // nothing.
        QTest::newRow("error with number code: silent")
            << n("error") << QStringList { R"({"code":1})" } << OptEvent() << QString();
        QTest::newRow("error as array: silent") << n("error") << QStringList { "[]" } << OptEvent() << QString();
        // Decoding needs both a name and data lines. Names are matched case-sensitively, so
        // "Chunk" and unknown names such as "ping" give nothing.
        QTest::newRow("data without event name")
            << none << QStringList { R"({"delta":"a"})" } << OptEvent() << QString();
        QTest::newRow("event name without data") << n("chunk") << QStringList {} << OptEvent() << QString();
        QTest::newRow("capitalised name")
            << n("Chunk") << QStringList { R"({"delta":"a"})" } << OptEvent() << QString();
        QTest::newRow("unknown name") << n("ping") << QStringList { "{}" } << OptEvent() << QString();
    }

    void decode()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(QStringList, data);
        QFETCH(OptEvent, expected);
        QFETCH(QString, logPrefix);

        // Created before the call so that it catches anything decode logs.
        LogCapture log;
        QCOMPARE(DictateEvent::decode(name, data), expected);
        const QStringList lines = log.lines();
        if (logPrefix.isEmpty()) {
            QCOMPARE(lines, QStringList());
        } else {
            // Exactly one line, so a row cannot pass by logging its prefix together with other
            // lines.
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(logPrefix), qPrintable(lines.first()));
            // The dictated text itself never reaches the log.
            QVERIFY2(!lines.first().contains(QStringLiteral("секрет")), qPrintable(lines.first()));
        }
    }

    void multipartBodyIsExact()
    {
        // The explicit length of 20 keeps every byte, including the leading NUL that would end a
        // plain C string. The payload must come back unchanged between the part headers and the
        // closing delimiter.
        const QByteArray audio("\x00\x01\r\n--talvona-B--\r\n\xff", 20);
        const QByteArray body = MultipartBody::build("talvona-B", "talvona-1700000000.m4a", "audio/m4a", audio);
        const QByteArray expected = QByteArray("--talvona-B\r\n"
                                               "Content-Disposition: form-data; name=\"file\"; "
                                               "filename=\"talvona-1700000000.m4a\"\r\n"
                                               "Content-Type: audio/m4a\r\n\r\n")
            + audio + QByteArray("\r\n--talvona-B--\r\n");
        QCOMPARE(body, expected);
        // The Content-Type header value carries the same boundary that the body uses.
        QCOMPARE(MultipartBody::contentType("talvona-B"), QByteArray("multipart/form-data; boundary=talvona-B"));
    }

    void multipartFileNameCannotBreakTheHeader()
    {
        // The quote, CR and LF in the file name are percent-encoded as %22, %0D and %0A.
        const QByteArray body = MultipartBody::build("B", "a\"b\r\nX: y.m4a", "audio/m4a", "z");
        QVERIFY(body.contains("filename=\"a%22b%0D%0AX: y.m4a\"\r\n"));
        // Six CRLFs come from the fixed layout: one after the opening boundary, one after
        // Content-Disposition, two after Content-Type, and two around the closing delimiter. The
        // file name adds none.
        QCOMPARE(body.count("\r\n"), 6);
    }

    void boundaryIsFreshAndCanonical()
    {
        // The boundary is "talvona-" followed by an upper-case hex string in the 8-4-4-4-12 groups
        // of a UUID.
        const QRegularExpression re(
            QStringLiteral("^talvona-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        const QString a = MultipartBody::newBoundary();
        const QString b = MultipartBody::newBoundary();
        QVERIFY2(re.match(a).hasMatch(), qPrintable(a));
        QVERIFY(re.match(b).hasMatch());
        // Two calls in a row must differ, so each body gets a fresh boundary.
        QVERIFY(a != b);
    }

    void clientErrorDescribesItselfInUtf8()
    {
        const DictateClientError e(QStringLiteral("Нет ответа от сервера"));
        // Reading what() back as UTF-8 must give the Cyrillic message exactly.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Нет ответа от сервера"));
    }
};

TALVONA_TEST_MAIN(DictateEventTest)
#include "DictateEventTest.moc"
