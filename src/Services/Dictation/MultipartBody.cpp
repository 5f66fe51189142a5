/*
 * Builds the one-part form body for a dictation upload and its matching Content-Type header. The
 * same boundary string must be passed to both contentType and build, or the receiver cannot find
 * the part.
 */
#include "Services/Dictation/MultipartBody.h"

#include <QUuid>

QString MultipartBody::newBoundary()
{
    return QStringLiteral("talvona-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray MultipartBody::contentType(const QString &boundary)
{
    return "multipart/form-data; boundary=" + boundary.toUtf8();
}

QByteArray MultipartBody::escapedFileName(const QString &fileName)
{
    QByteArray out = fileName.toUtf8();
    out.replace('"', "%22");
    out.replace('\r', "%0D");
    out.replace('\n', "%0A");
    return out;
}

QByteArray MultipartBody::build(
    const QString &boundary, const QString &fileName, const QString &mimeType, const QByteArray &content)
{
    const QByteArray b = boundary.toUtf8();
    QByteArray body;
    // Room for the content, two boundary copies and about 160 bytes of fixed header text; this
    // only avoids regrowth and need not be exact.
    body.reserve(content.size() + 2 * b.size() + 160);
    body += "--" + b + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + escapedFileName(fileName) + "\"\r\n";
    body += "Content-Type: " + mimeType.toUtf8() + "\r\n\r\n";
    body += content;
    // The closing delimiter, the boundary followed by "--", ends the body.
    body += "\r\n--" + b + "--\r\n";
    return body;
}
