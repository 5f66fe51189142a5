#pragma once

#include <QByteArray>
#include <QString>

// The multipart form of one chunk, byte for byte:
//
//     --B CRLF
//     Content-Disposition: form-data; name="chunkIndex" CRLF CRLF
//     N CRLF
//     --B CRLF
//     Content-Disposition: form-data; name="chunk"; filename="chunk-N.bin" CRLF
//     Content-Type: application/octet-stream CRLF CRLF
//     <bytes> CRLF
//     --B-- CRLF
//
// B is "----TalvonMeetingBoundary" and an upper-case UUID, new for every attempt.
namespace MeetingChunkBody {

QByteArray newBoundary();
QByteArray build(const QByteArray &boundary, int index, const QByteArray &bytes);
// What comes before and after the chunk's bytes in build().
QByteArray head(const QByteArray &boundary, int index);
QByteArray tail(const QByteArray &boundary);
QString contentType(const QByteArray &boundary);

} // namespace MeetingChunkBody
