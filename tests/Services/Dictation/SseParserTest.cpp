/*
 * Tests the Server-Sent Events parser used by dictation: bytes go in through feed, complete blocks
 * come out of next, and finish hands out a trailing block that has no closing blank line. Each
 * framing case is parsed three ways — in one read, one byte per read, and split into two reads at
 * every possible cut — and all three must give the same rendered blocks. A separate test checks
 * that a block becomes available exactly when its closing line end arrives and not before.
 */
#include "Services/Dictation/SseParser.h"
#include "TestSupport.h"

namespace {

// Renders a block as "event=<name>" or "noevent", then each data line in brackets, so empty data
// lines ([]) and their order are visible.
QString render(const SseParser::Block &b)
{
    QString out = b.event ? QStringLiteral("event=") + *b.event : QStringLiteral("noevent");
    for (const QString &d : b.data)
        out += QStringLiteral(" [") + d + QLatin1Char(']');
    return out;
}

// Feeds `pieces` one after another, taking every block as soon as it is
// complete. Blocks that only finish() gives are marked "end:".
QStringList run(const QList<QByteArray> &pieces)
{
    SseParser parser;
    QStringList out;
    for (const QByteArray &piece : pieces) {
        parser.feed(piece);
        // Drains every complete block after each piece, so a block is counted as soon as the piece
        // that completes it arrives.
        while (auto b = parser.next())
            out << render(*b);
    }
    // finish runs once after all input; only a block left open at the end comes from it.
    if (auto b = parser.finish())
        out << QStringLiteral("end:") + render(*b);
    return out;
}

} // namespace

class SseParserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framing_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("LF framing, two blocks")
            << QByteArray(
                   "event: chunk\ndata: {\"delta\":\"a\"}\n\nevent: done\ndata: {\"text\":\"a\",\"wordCount\":1}\n\n")
            << QStringList { "event=chunk [{\"delta\":\"a\"}]", "event=done [{\"text\":\"a\",\"wordCount\":1}]" };
        QTest::newRow("CRLF framing, two blocks")
            << QByteArray("event: chunk\r\ndata: 1\r\n\r\nevent: done\r\ndata: 2\r\n\r\n")
            << QStringList { "event=chunk [1]", "event=done [2]" };
        QTest::newRow("mixed line ends close a block") << QByteArray("event: a\r\ndata: 1\n\r\nevent: b\ndata: 2\r\n\n")
                                                       << QStringList { "event=a [1]", "event=b [2]" };
        // Only lines that start exactly with lowercase "event" or "data" count. "Data", " data"
        // and "Event" are ignored, and "data:yes" with no space after the colon is still a data
        // line.
        QTest::newRow("comments, id, retry, other fields, wrong case and indented lines ignored") << QByteArray(
            ": keep-alive\nid: 7\nretry: 100\nfoo: bar\nevent: status\nData: no\n data: no\nEvent: "
            "x\ndata:yes\n\n") << QStringList { "event=status [yes]" };
        QTest::newRow("a comment-only block gives nothing")
            << QByteArray(": ping\n\nevent: a\ndata: 1\n\n") << QStringList { "event=a [1]" };
        QTest::newRow("several data lines keep their order")
            << QByteArray("event: chunk\ndata: {\"delta\":\ndata: \"ab\"}\n\n")
            << QStringList { "event=chunk [{\"delta\":] [\"ab\"}]" };
        QTest::newRow("empty data line counts") << QByteArray("event: a\ndata:\n\n") << QStringList { "event=a []" };
        // The unterminated final block appears only through finish.
        QTest::newRow("last block without blank line") << QByteArray("event: a\ndata: 1\n\nevent: done\ndata: 2")
                                                       << QStringList { "event=a [1]", "end:event=done [2]" };
        // A single line end closes a line but not a block, so this block also comes only from
        // finish.
        QTest::newRow("last block with only one LF")
            << QByteArray("event: done\r\ndata: 2\r\n") << QStringList { "end:event=done [2]" };
        QTest::newRow("later event line wins")
            << QByteArray("event: a\nevent: b\ndata: 1\n\n") << QStringList { "event=b [1]" };
        QTest::newRow("blank lines between blocks")
            << QByteArray("\n\n\nevent: a\ndata: 1\n\n\n\n\r\n") << QStringList { "event=a [1]" };
        // Spaces, tabs and the UTF-8 no-break spaces around the value are all trimmed.
        QTest::newRow("space, tab and no-break spaces trimmed")
            << QByteArray("event:\t chunk \t\ndata: \xc2\xa0{} \xe3\x80\x80\n\n") << QStringList { "event=chunk [{}]" };
        // A lone CR stays inside the value, so this is a single event line with no data line,
        // rendered with no brackets.
        QTest::newRow("lone CR does not end a line")
            << QByteArray("event: chunk\rdata: 1\n\n") << QStringList { "event=chunk\rdata: 1" };
        QTest::newRow("CR at both ends of a line is removed")
            << QByteArray("\revent: a\r\r\ndata: 1\r\n\n") << QStringList { "event=a [1]" };
        // A block whose bytes are not valid UTF-8 is dropped as a whole, without affecting the
        // blocks after it.
        QTest::newRow("invalid UTF-8 block dropped, next one kept")
            << QByteArray("event: chunk\ndata: \xff\xfe\n\nevent: status\ndata: 1\n\n")
            << QStringList { "event=status [1]" };
        // A multi-byte character cut off at the very end makes finish drop that last block.
        QTest::newRow("truncated UTF-8 at the very end dropped")
            << QByteArray("event: a\ndata: 1\n\nevent: b\ndata: \xd0") << QStringList { "event=a [1]" };
        // Combined with the split loop in framing, this case cuts the input inside multi-byte
        // Cyrillic characters.
        QTest::newRow("Cyrillic text survives any split")
            << QByteArray("event: chunk\ndata: {\"delta\":\"привет, мир\"}\n\n")
            << QStringList { "event=chunk [{\"delta\":\"привет, мир\"}]" };
    }

    // Whatever way the bytes are cut into reads, the same blocks come out,
    // each as soon as its blank line is complete.
    void framing()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, expected);

        QCOMPARE(run({ input }), expected);

        QList<QByteArray> bytes;
        // One byte per read, so every line end and every blank line arrives on its own.
        for (char c : input)
            bytes << QByteArray(1, c);
        QCOMPARE(run(bytes), expected);

        // Every two-piece split is tried, and a failure reports the cut position together with
        // what came out.
        for (qsizetype cut = 1; cut < input.size(); ++cut) {
            const QStringList got = run({ input.left(cut), input.mid(cut) });
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("split at %1: %2").arg(cut).arg(got.join(QStringLiteral(" | ")))));
        }
    }

    void blockIsHandedOutBeforeTheNextArrives()
    {
        SseParser parser;
        // The data line has ended but the blank line has not come yet, so nothing is handed out.
        parser.feed("event: chunk\ndata: 1\n");
        QVERIFY(!parser.next());
        parser.feed("\n");
        const auto b = parser.next();
        QVERIFY(b);
        QCOMPARE(render(*b), QStringLiteral("event=chunk [1]"));
        QVERIFY(!parser.next());
        // After the block is handed out, nothing is left pending.
        QCOMPARE(parser.pending(), 0);
        // Still waiting for a CR LF blank line whose LF has not come yet.
        parser.feed("event: done\r\ndata: 2\r\n\r");
        QVERIFY(!parser.next());
        parser.feed("\n");
        QVERIFY(parser.next());
    }
};

TALVONA_TEST_MAIN(SseParserTest)
#include "SseParserTest.moc"
