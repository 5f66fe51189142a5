// The chat answer's event stream, byte by byte: how one block becomes an
// event, how blocks are split out of a stream however it is cut into reads
// (LF and CR LF framing alike), where reading stops, that a block without an
// end cannot grow the buffer without bound, and the text of a refused reply.
#include "Features/Meetings/Chat/MeetingChatStreamReader.h"
#include "TestSupport.h"

#include <QRandomGenerator>

namespace {

// "none" stands for a block that yields no event.
QString render(const std::optional<MeetingChatEvent> &e) { return e ? e->toString() : QStringLiteral("none"); }

// Every event the reader gives for `body` read in the given pieces, then
// "|ended" or "|open" for whether a done or error stopped it.
QString readAll(const QList<QByteArray> &pieces)
{
    // A fresh reader for each call, so no state carries between the cuttings being compared.
    MeetingChatStreamReader reader;
    QStringList out;
    for (const QByteArray &p : pieces) {
        // feed returns only the events whose blocks were completed by this piece.
        for (const MeetingChatEvent &e : reader.feed(p))
            out << e.toString();
    }
    // finish reads a last block that lacks its closing blank line, as the "last block without its
    // blank line" row relies on.
    if (auto last = reader.finish())
        out << last->toString();
    // For example, a chunk then a done read to the end gives "chunk(При);done(Привет)|ended".
    return out.join(QLatin1Char(';')) + (reader.ended() ? QStringLiteral("|ended") : QStringLiteral("|open"));
}

// One byte per piece, which splits CR LF pairs and every two-byte UTF-8 letter across separate
// reads.
QList<QByteArray> bytewise(const QByteArray &body)
{
    QList<QByteArray> out;
    for (char c : body)
        out << QByteArray(1, c);
    return out;
}

// A fixed seed makes each cutting repeatable; bounded(7) gives 0 to 6, so pieces are 1 to 7 bytes
// and the last may be shorter.
QList<QByteArray> randomPieces(const QByteArray &body, quint32 seed)
{
    QRandomGenerator rng(seed);
    QList<QByteArray> out;
    for (qsizetype at = 0; at < body.size();) {
        const qsizetype n = 1 + rng.bounded(7);
        out << body.mid(at, n);
        at += n;
    }
    return out;
}

} // namespace

class MeetingChatStreamReaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is a single block without its closing blank line and the event it renders as.
    void oneBlockBecomesOneEvent_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("event");
        // A data line alone gives nothing; without an event line the block is not treated as a
        // chunk.
        QTest::newRow("chunk data without an event line") << QByteArray("data: {\"delta\":\"Hi\"}") << "none";
        QTest::newRow("chunk") << QByteArray("event: chunk\n"
                                             "data: {\"delta\":\"Hi\"}")
                               << "chunk(Hi)";
        QTest::newRow("done without data") << QByteArray("event: done") << "done()";
        QTest::newRow("done with text") << QByteArray("event:done\n"
                                                      "data:{\"text\":\"Готово\"}")
                                        << "done(Готово)";
        QTest::newRow("done with null text") << QByteArray("event: done\n"
                                                           "data: {\"text\":null}")
                                             << "done()";
        QTest::newRow("done with a number") << QByteArray("event: done\n"
                                                          "data: {\"text\":7}")
                                            << "done()";
        // An error falls back to code "error" and a default message when data is missing, is not
        // JSON or has a non-string code, but empty strings given as such are kept.
        QTest::newRow("error without data") << QByteArray("event: error") << "error(error, Произошла ошибка)";
        QTest::newRow("error, not JSON") << QByteArray("event: error\ndata: oops") << "error(error, Произошла ошибка)";
        QTest::newRow("error, numeric code") << QByteArray("event: error\n"
                                                           "data: {\"code\":5,\"message\":\"x\"}")
                                             << "error(error, Произошла ошибка)";
        QTest::newRow("error, both empty") << QByteArray("event: error\n"
                                                         "data: {\"code\":\"\",\"message\":\"\"}")
                                           << "error(, )";
        QTest::newRow("error, both given") << QByteArray("event: error\n"
                                                         "data: {\"code\":\"rate\",\"message\":\"Слишком часто\"}")
                                           << "error(rate, Слишком часто)";
        // A chunk needs a string delta inside a JSON object; missing, null, numeric, non-JSON and
        // array data all give nothing.
        QTest::newRow("chunk without delta") << QByteArray("event: chunk\ndata: {}") << "none";
        QTest::newRow("chunk with null delta") << QByteArray("event: chunk\n"
                                                             "data: {\"delta\":null}")
                                               << "none";
        QTest::newRow("chunk with numeric delta") << QByteArray("event: chunk\n"
                                                                "data: {\"delta\":5}")
                                                  << "none";
        QTest::newRow("chunk, not JSON") << QByteArray("event: chunk\ndata: Hi") << "none";
        QTest::newRow("chunk, JSON array") << QByteArray("event: chunk\ndata: [1]") << "none";
        // Event names other than chunk, done and error are ignored.
        QTest::newRow("status event") << QByteArray("event: status\n"
                                                    "data: {\"stage\":\"x\"}")
                                      << "none";
        QTest::newRow("keep-alive event") << QByteArray("event: keep-alive") << "none";
        // Two data lines are joined with a newline, and the result is still valid JSON.
        QTest::newRow("JSON over two data lines") << QByteArray("event: chunk\n"
                                                                "data: {\"delta\":"
                                                                "\n"
                                                                "data: \"a b\"}")
                                                  << "chunk(a b)";
        // Spaces around the data value are trimmed, but the leading space inside the delta string
        // is kept.
        QTest::newRow("space inside the delta stays") << QByteArray("event: chunk\n"
                                                                    "data:   {\"delta\":\" lead\"}  ")
                                                      << "chunk( lead)";
        // Field names must match exactly: upper case or a space before the colon makes the line
        // unrecognised.
        QTest::newRow("upper-case field name") << QByteArray("Event: chunk\n"
                                                             "data: {\"delta\":\"x\"}")
                                               << "none";
        QTest::newRow("space before the colon") << QByteArray("event : chunk\n"
                                                              "data: {\"delta\":\"x\"}")
                                                << "none";
        QTest::newRow("CR LF line ends") << QByteArray("event: chunk\r\n"
                                                       "data: {\"delta\":\"crlf\"}"
                                                       "\r")
                                         << "chunk(crlf)";
        // When a block has several event lines, the last one decides the type.
        QTest::newRow("later event line wins") << QByteArray("event: status\nevent: chunk\n"
                                                             "data:{\"delta\":\"x\"}")
                                               << "chunk(x)";
        QTest::newRow("comments, id and retry") << QByteArray(": hi\nid: 5\nretry: 10\nevent: chunk\n"
                                                              "data: {\"delta\":\"c\"}")
                                                << "chunk(c)";
        // A tab before and a no-break space after the name are trimmed.
        QTest::newRow("tab and no-break space around the name") << QByteArray("event:\tchunk\xC2\xA0\n"
                                                                              "data: {\"delta\":\"t\"}")
                                                                << "chunk(t)";
        // A byte that is not valid UTF-8 inside the delta makes the block yield nothing.
        QTest::newRow("invalid UTF-8") << QByteArray("event: chunk\n"
                                                     "data: {\"delta\":\""
                                                     "\xFF\"}")
                                       << "none";
    }
    void oneBlockBecomesOneEvent()
    {
        QFETCH(QByteArray, block);
        QFETCH(QString, event);
        QCOMPARE(render(MeetingChatStreamReader::parseEventBlock(block)), event);
    }

    // Each row gives a whole body and the string readAll must produce for it, whatever the
    // cutting.
    void aStreamReadsTheSameHoweverItIsCut_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("events");
        const QByteArray a = "event: chunk\n"
                             "data: {\"delta\":\"При\"}"
                             "\n\n";
        const QByteArray b = "event: chunk\n"
                             "data: {\"delta\":\"вет\"}"
                             "\n\n";
        const QByteArray done = "event: done\n"
                                "data: {\"text\":\"Привет\"}"
                                "\n\n";
        // Every LF becomes CR LF, blank lines included.
        QByteArray crlf = a + b + done;
        crlf.replace("\n", "\r\n");
        QTest::newRow("LF framing") << a + b + done << "chunk(При);chunk(вет);done(Привет)|ended";
        QTest::newRow("CR LF framing") << crlf << "chunk(При);chunk(вет);done(Привет)|ended";
        // Only the first block's end becomes "\n\r\n", so LF and CR LF endings meet in one stream.
        QTest::newRow("mixed framing") << QByteArray(a).replace("\n\n", "\n\r\n") + b + done
                                       << "chunk(При);chunk(вет);done(Привет)|ended";
        // After done the reader stops, so both the later chunk and the error block are ignored.
        QTest::newRow("nothing after done") << a + done + b + "event: error\ndata: {}\n\n"
                                            << "chunk(При);done(Привет)|ended";
        QTest::newRow("nothing after error") << a
                + "event: error\n"
                  "data: {\"code\":\"x\",\"message\":\"Сбой\"}"
                  "\n\n"
                + b << "chunk(При);error(x, Сбой)|ended";
        // chopped(2) removes the final "\n\n"; finish() still turns the pending done into an
        // event.
        QTest::newRow("last block without its blank line") << a + done.chopped(2) << "chunk(При);done(Привет)|ended";
        QTest::newRow("ends without done") << a + b << "chunk(При);chunk(вет)|open";
        // left(15) keeps "event: chunk\n" and two bytes of the data line, so the partial block
        // gives no event and the stream stays open.
        QTest::newRow("cut in the middle of an event") << a + b.left(15) << "chunk(При)|open";
        QTest::newRow("empty body") << QByteArray() << "|open";
        // A comment, an ignored status event and extra blank lines between blocks produce no
        // events.
        QTest::newRow("skipped blocks between")
            << a + ": ping\n\nevent: status\ndata: {}\n\n\n\n" + b + done << "chunk(При);chunk(вет);done(Привет)|ended";
    }
    // Each body must read identically in one piece, byte by byte and in 20 seeded random cuttings.
    void aStreamReadsTheSameHoweverItIsCut()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, events);
        QCOMPARE(readAll({ body }), events);
        QCOMPARE(readAll(bytewise(body)), events);
        for (quint32 seed = 1; seed <= 20; ++seed)
            QCOMPARE(readAll(randomPieces(body, seed)), events);
    }

    // An unterminated block is fed 100 KiB at a time for up to 3000 KiB; the reader must overflow
    // first, and its buffer may exceed kMaxBlockBytes by at most 64 KiB along the way.
    void aBlockWithoutEndCannotGrowWithoutBound()
    {
        MeetingChatStreamReader reader;
        QVERIFY(reader.feed("event: chunk\ndata: {\"delta\":\"").isEmpty());
        const QByteArray filler(100 * 1024, 'x');
        for (int i = 0; i < 30 && !reader.overflowed(); ++i) {
            QVERIFY(reader.feed(filler).isEmpty());
            QVERIFY(reader.pending() <= MeetingChatStreamReader::kMaxBlockBytes + 64 * 1024);
        }
        QVERIFY(reader.overflowed());
        QVERIFY(!reader.ended());
        // An overflowed reader reads nothing more, not even a good block.
        QVERIFY(reader.feed("\n\nevent: done\ndata: {}\n\n").isEmpty());
        QVERIFY(!reader.finish());

        // One read larger than the limit is caught as well.
        MeetingChatStreamReader big;
        // A single 3 MiB read overflows on its own, without any earlier pieces.
        QVERIFY(big.feed(QByteArray(3 * 1024 * 1024, 'y')).isEmpty());
        QVERIFY(big.overflowed());
    }

    // Each feed is 1000 eight-byte ping blocks, 8000 bytes, repeated 500 times; fewer than 16
    // bytes stay buffered, so completed blocks are dropped, and a done afterwards still ends the
    // stream.
    void manySmallBlocksKeepTheBufferSmall()
    {
        MeetingChatStreamReader reader;
        QByteArray pings;
        for (int i = 0; i < 1000; ++i)
            pings += ": ping\n\n";
        for (int i = 0; i < 500; ++i) {
            QVERIFY(reader.feed(pings).isEmpty());
            QVERIFY(reader.pending() < 16);
        }
        QVERIFY(!reader.overflowed());
        const QList<MeetingChatEvent> events = reader.feed("event: done\ndata: {}\n\n");
        QCOMPARE(events.size(), 1);
        QVERIFY(reader.ended());
    }

    // The message is a non-empty string "message" if there is one, else a non-empty string "code",
    // else "Ошибка сервера" with the status; a field of the wrong type falls straight to the
    // generic text.
    void errorMessageOfARefusedReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no body") << QByteArray() << 500 << "Ошибка сервера (500)";
        QTest::newRow("plain text") << QByteArray("Internal error") << 502 << "Ошибка сервера (502)";
        QTest::newRow("empty object, 204") << QByteArray("{}") << 204 << "Ошибка сервера (204)";
        QTest::newRow("message") << QByteArray("{\"code\":\"forbidden\",\"message\":\"Нет доступа\"}") << 403
                                 << "Нет доступа";
        QTest::newRow("code only") << QByteArray("{\"code\":\"quota\"}") << 429 << "quota";
        QTest::newRow("empty message, code") << QByteArray("{\"code\":\"quota\",\"message\":\"\"}") << 429 << "quota";
        QTest::newRow("null message, code") << QByteArray("{\"code\":\"c\",\"message\":null}") << 400 << "c";
        QTest::newRow("message of the wrong type") << QByteArray("{\"message\":5}") << 400 << "Ошибка сервера (400)";
        QTest::newRow("code of the wrong type")
            << QByteArray("{\"code\":1,\"message\":\"m\"}") << 400 << "Ошибка сервера (400)";
        // The body is cut at 4096 bytes, so its JSON is incomplete and the generic text is
        // expected.
        QTest::newRow("cut at 4096 bytes") << (QByteArray("{\"message\":\"") + QByteArray(5000, 'a') + "\"}").left(4096)
                                           << 500 << "Ошибка сервера (500)";
    }
    void errorMessageOfARefusedReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        QCOMPARE(MeetingChatStreamReader::errorMessage(body, status), message);
    }
};

TALVONA_TEST_MAIN(MeetingChatStreamReaderTest)
#include "MeetingChatStreamReaderTest.moc"
