#include "Features/Meetings/Sync/MeetingChunkBody.h"

#include <QUuid>

namespace MeetingChunkBody {

QByteArray newBoundary()
{
    return QByteArrayLiteral("----TalvonMeetingBoundary")
        + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
}

QByteArray build(const QByteArray &boundary, int index, const QByteArray &bytes)
{
    const QByteArray n = QByteArray::number(index);
    const QByteArray head = "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"chunkIndex\"\r\n\r\n" + n
        + "\r\n" + "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"chunk\"; filename=\"chunk-" + n
        + ".bin\"\r\n" + "Content-Type: application/octet-stream\r\n\r\n";
    const QByteArray tail = "\r\n--" + boundary + "--\r\n";
    QByteArray body;
    body.reserve(head.size() + bytes.size() + tail.size());
    body.append(head).append(bytes).append(tail);
    return body;
}

QString contentType(const QByteArray &boundary)
{
    return QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary);
}

} // namespace MeetingChunkBody
