#pragma once

#include <QString>

#include <optional>
#include <variant>

// One event of a streaming dictation connection; `Closed` is always the last.
struct DictateStreamEvent
{
    struct Partial
    {
        QString text;
        bool operator==(const Partial &) const = default;
    };
    struct Final
    {
        QString text;
        qint64 words = 0;
        bool operator==(const Final &) const = default;
    };
    struct Cleaned
    {
        QString text;
        qint64 words = 0;
        bool operator==(const Cleaned &) const = default;
    };
    struct Done
    {
        QString text;
        qint64 words = 0;
        bool operator==(const Done &) const = default;
    };
    struct Error
    {
        QString code;
        QString message; // for the user
        bool operator==(const Error &) const = default;
    };
    struct Ready
    {
        bool operator==(const Ready &) const = default;
    };
    struct Cleaning
    {
        bool operator==(const Cleaning &) const = default;
    };
    struct Closed
    {
        bool operator==(const Closed &) const = default;
    };

    std::variant<Partial, Final, Cleaned, Done, Error, Ready, Cleaning, Closed> value;

    template <typename T> const T *as() const { return std::get_if<T>(&value); }
    bool operator==(const DictateStreamEvent &) const = default;

    // The event a JSON text frame from the backend stands for; nothing for a
    // frame that is not JSON (logged), not an object with a string "type"
    // (silent) or of an unknown type (logged).
    static std::optional<DictateStreamEvent> fromTextFrame(const QString &frame);

    // Readable form for logs and test failures.
    QString toString() const;
};
