/*
 * Builds the multipart/form-data body for one uploaded chunk: a text field with the chunk index,
 * then a file field with the raw bytes. The boundary comes from newBoundary() and must be passed
 * unchanged to head, tail, build and contentType, so that the body and its Content-Type header
 * agree.
 */
#include "Features/Meetings/Sync/MeetingChunkBody.h"

#include <QUuid>

namespace MeetingChunkBody {

QByteArray newBoundary()
{
    return QByteArrayLiteral("----TalvonMeetingBoundary")
        + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
}

QByteArray head(const QByteArray &boundary, int index)
{
    const QByteArray n = QByteArray::number(index);
    return "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"chunkIndex\"\r\n\r\n" + n + "\r\n" + "--"
        + boundary + "\r\n" + "Content-Disposition: form-data; name=\"chunk\"; filename=\"chunk-" + n + ".bin\"\r\n"
        + "Content-Type: application/octet-stream\r\n\r\n";
}

QByteArray tail(const QByteArray &boundary) { return "\r\n--" + boundary + "--\r\n"; }

QByteArray build(const QByteArray &boundary, int index, const QByteArray &bytes)
{
    const QByteArray h = head(boundary, index);
    const QByteArray t = tail(boundary);
    QByteArray body;
    // Reserving the exact total means the chunk's bytes, possibly megabytes, are copied into the
    // body once and the array never regrows.
    body.reserve(h.size() + bytes.size() + t.size());
    body.append(h).append(bytes).append(t);
    return body;
}

QString contentType(const QByteArray &boundary)
{
    return QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary);
}

} // namespace MeetingChunkBody
