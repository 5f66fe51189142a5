#pragma once

#include "../../Core/Session/SessionTestSupport.h"
#include "FakeMeetingBackend.h"

#include <QFile>
#include <QRandomGenerator>

// Shared by the meeting upload and queue tests.
namespace meetingstest {

// A file of `size` bytes that differ from chunk to chunk, so that a chunk sent
// twice or out of place shows in the assembled bytes.
inline QByteArray writeRecording(const QString &path, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(size);
    for (qint64 i = 0; i + 4 <= size; i += 4) {
        const quint32 v = gen.generate();
        memcpy(bytes.data() + i, &v, 4);
    }
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return bytes;
}

// The chunk indexes posted, in order.
inline QList<int> postedChunks(const fake::FakeBackend &backend)
{
    QList<int> out;
    for (const auto &r : backend.requests("POST", "/v1/meeting/*")) {
        if (!r.path.endsWith(QLatin1String("/chunk")))
            continue;
        for (const auto &p : r.parts) {
            if (p.name == QLatin1String("chunkIndex"))
                out.append(p.content.toInt());
        }
    }
    return out;
}

} // namespace meetingstest
