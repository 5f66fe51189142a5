#pragma once

#include <QByteArray>
#include <QString>

// The one-part multipart/form-data body the dictation upload sends.
struct MultipartBody
{
    // "talvona-" and a fresh random UUID in upper case; new on every call.
    static QString newBoundary();

    // "multipart/form-data; boundary=" and the boundary.
    static QByteArray contentType(const QString &boundary);

    // One part named "file" holding `content` as `fileName` of type `mimeType`.
    static QByteArray build(
        const QString &boundary, const QString &fileName, const QString &mimeType, const QByteArray &content);

    // A quote or a line break in a file name would end the header early; they
    // are written as %22, %0D and %0A, as browsers do. Other names pass unchanged.
    static QByteArray escapedFileName(const QString &fileName);
};
