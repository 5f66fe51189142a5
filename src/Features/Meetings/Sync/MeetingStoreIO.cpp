/*
 * Performs the meeting store's blocking file work on one folder: turning ids into "<id>.json" and
 * "<id>.m4a" paths, scanning records, atomic writes, removals, audio moves and a size count. Paths
 * come from metadataPath and audioPath, which return an empty string for an id MeetingId::isValid
 * rejects. write, removeAll, removeAudio and moveAudio check for that first and throw
 * MeetingStoreError. scan throws nothing for a bad file: it logs it, renames it aside and goes on.
 * The folder is kept owner-only, and record files are opened with owner read-write permissions.
 */
#include "Features/Meetings/Sync/MeetingStoreIO.h"

#include "Core/Net/DecodingError.h"
#include "Features/Meetings/Model/MeetingId.h"
#include "Features/Meetings/Sync/MeetingStoreError.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

namespace {

// Owner read, write and search only (0700).
constexpr QFileDevice::Permissions kPrivateDir
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// Owner read and write only (0600).
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Renames a record file that cannot be used, so that it stays for the user
// (or a later version) to look at and is not read again.
void keepAside(const QString &path, const QString &reason)
{
    // The new name adds the current epoch seconds. It no longer ends in ".json", so the next scan
    // passes over it.
    const QString base = path + QStringLiteral(".damaged-") + QString::number(QDateTime::currentSecsSinceEpoch());
    QString target = base;
    // If that name is taken, "-1", "-2" and so on are appended until a free name is found.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    // A failed rename is only logged; the file stays and the next scan will meet it again.
    if (QFile::rename(path, target)) {
        qWarning().noquote() << QStringLiteral("[Talvona] meetings: %1 (%2); kept aside as %3")
                                    .arg(QFileInfo(path).fileName(), reason, QFileInfo(target).fileName());
    } else {
        qWarning().noquote() << QStringLiteral("[Talvona] meetings: %1 (%2); could not rename it, left in place")
                                    .arg(QFileInfo(path).fileName(), reason);
    }
}

void removeIfExists(const QString &path)
{
    QFile file(path);
    // A missing file is no error, so removing a meeting twice, or one without audio, succeeds.
    if (!file.exists())
        return;
    if (!file.remove())
        throw MeetingStoreError(QStringLiteral("cannot remove %1: %2").arg(path, file.errorString()));
}

} // namespace

QString MeetingStoreIO::metadataPath(const QString &id) const
{
    return MeetingId::isValid(id) ? root + QLatin1Char('/') + id + QStringLiteral(".json") : QString();
}

QString MeetingStoreIO::audioPath(const QString &id) const
{
    return MeetingId::isValid(id) ? root + QLatin1Char('/') + id + QStringLiteral(".m4a") : QString();
}

void MeetingStoreIO::ensureRoot() const
{
    // mkpath also succeeds when the folder already exists; the permissions are applied in both
    // cases.
    if (!QDir().mkpath(root))
        throw MeetingStoreError(QStringLiteral("cannot create the folder ") + root);
    QFile::setPermissions(root, kPrivateDir);
}

QList<MeetingRecord> MeetingStoreIO::scan() const
{
    try {
        // A folder that cannot be created is only logged, so the scan still returns whatever the
        // listing below finds.
        ensureRoot();
    } catch (const MeetingStoreError &e) {
        qWarning().noquote() << QStringLiteral("[Talvona] meetings: ") + e.description;
    }
    QList<MeetingRecord> out;
    const QDir dir(root);
    // Lists files only, without dot entries. Hidden files are left out because QDir::Hidden is not
    // given. Order is left to the sort at the end.
    const QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names) {
        // suffix() is the part after the last dot, so "x.json.damaged-<seconds>" and other
        // extensions are skipped.
        if (QFileInfo(name).suffix() != QLatin1String("json"))
            continue;
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote()
                << QStringLiteral("[Talvona] meetings: cannot read %1: %2").arg(name, file.errorString());
            continue;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        QJsonParseError parseError {};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
        // Bytes that are not JSON and JSON whose top level is not an object are both set aside.
        if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
            keepAside(path, QStringLiteral("not a JSON object"));
            continue;
        }
        try {
            MeetingRecord record = MeetingRecord::fromJson(doc.object());
            // A record whose own id is unsafe could not be written or removed through its paths,
            // so it is set aside instead of listed.
            if (!MeetingId::isValid(record.meetingId)) {
                keepAside(path, QStringLiteral("meeting id is not a safe file name"));
                continue;
            }
            out.append(std::move(record));
        } catch (const DecodingError &e) {
            keepAside(path, e.description);
        }
    }
    sortNewestFirst(out);
    return out;
}

void MeetingStoreIO::write(const MeetingRecord &record) const
{
    const QString path = metadataPath(record.meetingId);
    // An empty path means metadataPath refused the id.
    if (path.isEmpty())
        throw MeetingStoreError(QStringLiteral("refused meeting id ") + record.meetingId);
    ensureRoot();
    const QByteArray bytes = record.toFileBytes();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous record intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw MeetingStoreError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    file.setPermissions(kPrivateFile);
    // A short write or a failed commit throws; an uncommitted QSaveFile discards its temporary
    // file when destroyed.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw MeetingStoreError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

void MeetingStoreIO::removeAll(const QString &id) const
{
    if (!MeetingId::isValid(id))
        throw MeetingStoreError(QStringLiteral("refused meeting id ") + id);
    // The record file goes first; if its removal throws, the audio file is not touched.
    removeIfExists(metadataPath(id));
    removeIfExists(audioPath(id));
}

void MeetingStoreIO::removeAudio(const QString &id) const
{
    if (!MeetingId::isValid(id))
        throw MeetingStoreError(QStringLiteral("refused meeting id ") + id);
    removeIfExists(audioPath(id));
}

void MeetingStoreIO::moveAudio(const QString &from, const QString &to) const
{
    const QString source = audioPath(from);
    const QString target = audioPath(to);
    if (source.isEmpty() || target.isEmpty())
        throw MeetingStoreError(QStringLiteral("refused meeting id ") + (source.isEmpty() ? from : to));
    // A missing source gets its own message rather than a generic rename failure.
    if (!QFileInfo::exists(source))
        throw MeetingStoreError(QStringLiteral("no audio file ") + source);
    // rename(2) replaces the target at once, so a stale file under the new id
    // never survives and the recording is never absent from both names.
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        throw MeetingStoreError(QStringLiteral("cannot move %1 to %2").arg(source, target));
}

MeetingStoreIO::DiskUsage MeetingStoreIO::diskUsage() const
{
    DiskUsage usage;
    const QDir dir(root);
    if (!dir.exists())
        return usage;
    // Every entry adds to count, directories included; only regular files add to bytes. A folder
    // that does not exist gives zero for both.
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &info : entries) {
        ++usage.count;
        if (info.isFile())
            usage.bytes += info.size();
    }
    return usage;
}

void MeetingStoreIO::sortNewestFirst(QList<MeetingRecord> &records)
{
    // Descending createdAt; stable_sort keeps the listing order among records with equal dates.
    std::stable_sort(records.begin(), records.end(),
        [](const MeetingRecord &a, const MeetingRecord &b) { return a.createdAt > b.createdAt; });
}
