#pragma once

#include "Features/Meetings/Chat/MeetingChatEvent.h"
#include "Services/Dictation/SseParser.h"

#include <QByteArrayView>
#include <QList>
#include <QStringList>

#include <optional>

// Turns the bytes of a chat answer's event stream into chat events as they
// arrive. Blocks end at a blank line, with LF or CR LF line ends. Reading
// stops at the first done or error: later bytes are never looked at. An
// unfinished block may hold at most kMaxBlockBytes; a peer that sends more
// without a blank line overflows the reader instead of growing its buffer.
// Pure and single-threaded.
class MeetingChatStreamReader
{
public:
    static constexpr qsizetype kMaxBlockBytes = 1024 * 1024;
    // Bytes handed to the parser at a time; the buffer is checked after each.
    static constexpr qsizetype kFeedPiece = 64 * 1024;

    explicit MeetingChatStreamReader(qsizetype maxBlockBytes = kMaxBlockBytes)
        : m_maxBlockBytes(maxBlockBytes)
    {
    }

    // The events of every block the bytes complete, in order, ending with the
    // first done or error. Nothing once ended() or overflowed().
    QList<MeetingChatEvent> feed(QByteArrayView bytes);

    // At the end of the body: the unfinished last block's event, if any.
    std::optional<MeetingChatEvent> finish();

    bool ended() const { return m_ended; } // a done or error was read
    bool overflowed() const { return m_overflowed; }
    // Bytes held of the block being collected.
    qsizetype pending() const { return m_parser.pending(); }

    // One block's event name and data lines to an event; nothing without an
    // event name, for an unknown name, or for a chunk without a string delta.
    static std::optional<MeetingChatEvent> decode(const std::optional<QString> &name, const QStringList &dataLines);
    // One block's bytes (without its closing blank line) to an event.
    static std::optional<MeetingChatEvent> parseEventBlock(QByteArrayView block);

    // The user text for a failed reply: its JSON body's non-empty "message",
    // else its "code" (even empty), else "Ошибка сервера (<status>)".
    static QString errorMessage(QByteArrayView body, int status);

private:
    void take(std::optional<SseParser::Block> block, QList<MeetingChatEvent> &out);

    SseParser m_parser;
    qsizetype m_maxBlockBytes;
    bool m_ended = false;
    bool m_overflowed = false;
};
