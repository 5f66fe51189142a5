#pragma once

#include <QString>

#include <stdexcept>

// The meeting recorder's own refusals; what() is the text shown to the user.
class MeetingRecorderError : public std::runtime_error
{
public:
    enum class Kind {
        busy, // a start while a recording is set up, running, finishing or failed
        notRecording, // stop() while nothing records
        noOutput, // the file was gone when the recording ended
        audioFormat, // the recording format could not be prepared
        canceled, // cancel() ran while the start was still setting up
    };

    explicit MeetingRecorderError(Kind kind);
    Kind kind() const { return m_kind; }
    QString description() const { return QString::fromUtf8(what()); }
    static QString textOf(Kind kind);

private:
    Kind m_kind;
};
