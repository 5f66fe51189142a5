#include "Platform/System/MachineId.h"

#include <QFile>

namespace MachineId {

namespace {
    QStringList &paths()
    {
        static QStringList list { QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id") };
        return list;
    }

    QString readOne(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The id file is one short line; anything much longer is not an id file.
        QByteArray bytes = file.read(4096);
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        return QString::fromUtf8(bytes);
    }
} // namespace

QString read()
{
    for (const QString &path : paths()) {
        const QString id = readOne(path);
        if (!id.isEmpty())
            return id;
    }
    return {};
}

void setSourcePathsForTesting(const QStringList &list) { paths() = list; }

} // namespace MachineId
