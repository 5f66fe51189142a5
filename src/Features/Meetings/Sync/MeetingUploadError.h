#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure of the upload on this side: the recording file (missing, empty,
// unreadable, shorter than when its size was taken), a chunk the backend did
// not confirm, or a meeting id refused before it became part of a URL. Never
// terminal: a later pass may succeed. `description` is Russian.
class MeetingUploadError : public std::exception
{
public:
    enum Code {
        unknownSize = 1, // "Не удалось определить размер файла"
        emptyFile = 2, // "Файл пуст"
        chunkNotReceived = 3,
        fileChanged = 4,
        unreadableFile = 5,
        unsafeMeetingId = 6,
    };

    MeetingUploadError(Code code, QString description);

    Code code;
    QString description;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};
