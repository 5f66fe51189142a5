#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// Incremental Server-Sent Events framing: bytes go in as they arrive, complete
// blocks come out. A block ends at a blank line; lines end with LF or CR LF, so
// both the LF and the CR LF framing of the standard are understood. A lone CR
// does not end a line. Pure and single-threaded.
class SseParser
{
public:
    struct Block
    {
        std::optional<QString> event; // the last "event:" line's value, trimmed
        QStringList data; // every "data:" line's value, trimmed, in order
        bool isEmpty() const { return !event && data.isEmpty(); }
        bool operator==(const Block &) const = default;
    };

    void feed(QByteArrayView bytes);

    // The next complete block, or nothing when no complete block is buffered.
    // Blocks that are not valid UTF-8, and blocks with neither an event name
    // nor data, are dropped here.
    std::optional<Block> next();

    // At the end of the body: whatever is left, parsed as a last block.
    std::optional<Block> finish();

    // Number of bytes buffered and not yet handed out.
    qsizetype pending() const { return m_buffer.size() - m_start; }

    // One block's bytes (without its closing blank line) to its fields;
    // nothing when the bytes are not valid UTF-8.
    static std::optional<Block> parseBlock(QByteArrayView bytes);

    // Trims space, tab and other Unicode space separators; never line breaks.
    static QString trimmedValue(QStringView text);

private:
    QByteArray m_buffer;
    qsizetype m_start = 0; // first byte of the block being collected
    qsizetype m_scan = 0; // where the search for the next LF resumes
};
