// Feeds arbitrary bytes to the meeting chat's event-stream reader, whole and
// cut into pieces the input chooses, and checks what must always hold: the
// same events however the bytes arrive, at most one done or error and only
// last, nothing read after it, and a buffer that never outgrows its limit.
// Each input also goes through the one-block parser and the error-body text.
#include "Features/Meetings/Chat/MeetingChatStreamReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Result
{
    QList<MeetingChatEvent> events;
    bool ended = false;
    bool overflowed = false;
};

void check(bool ok)
{
    if (!ok)
        abort();
}

// Reads `body` in pieces whose sizes come from `sizes` (cycled); a zero
// size list reads it whole.
Result read(QByteArrayView body, QByteArrayView sizes, qsizetype limit)
{
    MeetingChatStreamReader reader(limit);
    Result r;
    qsizetype at = 0;
    qsizetype turn = 0;
    while (at < body.size()) {
        qsizetype n = body.size() - at;
        if (!sizes.isEmpty())
            n = qMin(n, qsizetype(1 + quint8(sizes[turn++ % sizes.size()]) % 17));
        const bool wasOver = reader.ended() || reader.overflowed();
        const QList<MeetingChatEvent> got = reader.feed(body.sliced(at, n));
        check(!wasOver || got.isEmpty());
        r.events += got;
        check(reader.pending() <= limit + MeetingChatStreamReader::kFeedPiece);
        at += n;
    }
    if (const auto last = reader.finish())
        r.events.append(*last);
    r.ended = reader.ended();
    r.overflowed = reader.overflowed();
    return r;
}

void checkShape(const Result &r)
{
    for (qsizetype i = 0; i < r.events.size(); ++i) {
        const bool terminal = r.events[i].isTerminal();
        check(!terminal || i == r.events.size() - 1);
        if (r.events[i].kind == MeetingChatEvent::Kind::error)
            check(!r.events[i].code.isNull());
    }
    check(r.ended == (!r.events.isEmpty() && r.events.last().isTerminal()));
    check(!(r.ended && r.overflowed));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the block limit, the next ones the read sizes.
    const qsizetype limit = 16 + qsizetype(data[0]) * 8;
    const qsizetype sizeBytes = qMin<qsizetype>(data[1] % 8, qsizetype(size) - 2);
    const QByteArrayView sizes(reinterpret_cast<const char *>(data) + 2, sizeBytes);
    const QByteArrayView body(reinterpret_cast<const char *>(data) + 2 + sizeBytes, qsizetype(size) - 2 - sizeBytes);

    const Result whole = read(body, {}, 1 << 20);
    const Result cut = read(body, sizes.isEmpty() ? QByteArrayView("\x01") : sizes, 1 << 20);
    checkShape(whole);
    checkShape(cut);
    check(!whole.overflowed && !cut.overflowed);
    check(whole.events == cut.events && whole.ended == cut.ended);

    // A small limit: whatever it reads before overflowing is what a roomy
    // reader read first.
    const Result small = read(body, sizes, limit);
    checkShape(small);
    check(small.events.size() <= whole.events.size());
    for (qsizetype i = 0; i < small.events.size(); ++i)
        check(small.events[i] == whole.events[i]);
    check(small.overflowed || small.events == whole.events);

    MeetingChatStreamReader::parseEventBlock(body);
    check(!MeetingChatStreamReader::errorMessage(body, 500).isNull());
    return 0;
}
