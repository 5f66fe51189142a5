#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// One event of a dictation reply, in the order the backend sends them.
struct DictateEvent
{
    struct Status
    {
        QString stage;
        bool operator==(const Status &) const = default;
    };
    struct Chunk
    {
        QString delta; // appended to the text that came before
        bool operator==(const Chunk &) const = default;
    };
    struct Done
    {
        QString text;
        qint64 wordCount = 0;
        bool operator==(const Done &) const = default;
    };
    struct Error
    {
        QString code;
        QString message; // for the user
        bool operator==(const Error &) const = default;
    };

    std::variant<Status, Chunk, Done, Error> value;

    static DictateEvent status(const QString &stage) { return { Status { stage } }; }
    static DictateEvent chunk(const QString &delta) { return { Chunk { delta } }; }
    static DictateEvent done(const QString &text, qint64 wordCount) { return { Done { text, wordCount } }; }
    static DictateEvent error(const QString &code, const QString &message) { return { Error { code, message } }; }

    template <typename T> const T *as() const { return std::get_if<T>(&value); }
    // done and error end the reply: nothing after them is read.
    bool isTerminal() const { return as<Done>() || as<Error>(); }

    bool operator==(const DictateEvent &) const = default;

    // The event for a block's name and data lines; nothing when the name is
    // absent or unknown, there is no data, or the payload does not decode.
    static std::optional<DictateEvent> decode(const std::optional<QString> &name, const QStringList &dataLines);

    // Readable form for logs and test failures.
    QString toString() const;
};
