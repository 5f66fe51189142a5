#pragma once

#include <QString>

// One event of a meeting chat answer, in the order the backend sends them:
// pieces of the answer, then at most one end (done) or failure (error).
struct MeetingChatEvent
{
    enum class Kind { chunk, done, error };

    Kind kind = Kind::chunk;
    // chunk: the piece to append; done: the whole answer as the backend
    // sends it with the end mark (may be empty); error: the message for the user.
    QString text;
    QString code; // error only

    static MeetingChatEvent chunk(const QString &delta) { return { Kind::chunk, delta, {} }; }
    static MeetingChatEvent done(const QString &text) { return { Kind::done, text, {} }; }
    static MeetingChatEvent error(const QString &code, const QString &message)
    {
        return { Kind::error, message, code };
    }

    // done and error end the answer: nothing after them is read.
    bool isTerminal() const { return kind != Kind::chunk; }

    bool operator==(const MeetingChatEvent &) const = default;

    // "chunk(…)", "done(…)" or "error(code, message)", for test failures.
    QString toString() const;
};
