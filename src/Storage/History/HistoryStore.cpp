/*
 * Keeps the newest-first dictation list in memory and mirrors it to one JSON file. The constructor
 * loads once. load sets m_keepOldFileAside when the file could not be taken in whole, and the next
 * save uses that flag to rename the old file before writing. add and remove change the list, emit
 * itemsChanged, then write the whole list, so the file is rewritten in full on each change.
 */
#include "Storage/History/HistoryStore.h"

#include "Storage/Settings/AppPaths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtDebug>

HistoryStore &HistoryStore::shared()
{
    // Built and loaded from the data folder on the first call; every later call returns the same
    // object.
    static HistoryStore store(AppPaths::dataFile(QStringLiteral("history.json")));
    return store;
}

HistoryStore::HistoryStore(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_path(filePath)
{
    load();
}

void HistoryStore::load()
{
    QFile file(m_path);
    // No file is a normal first start: the list stays empty and nothing is moved aside.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "[Talvona] history file cannot be read; it is kept aside at the next save";
        m_keepOldFileAside = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    // An empty or whitespace-only file reads as an empty history. The next save overwrites it
    // without keeping a copy.
    if (bytes.trimmed().isEmpty())
        return;

    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        qWarning() << "[Talvona] history file is not a JSON array; it is kept aside at the next save";
        m_keepOldFileAside = true;
        return;
    }

    int skipped = 0;
    const QJsonArray array = doc.array();
    m_items.reserve(array.size());
    for (const QJsonValue &value : array) {
        std::optional<HistoryItem> item;
        // Array elements that are not objects count as skipped, just like objects that fail to
        // decode.
        if (value.isObject())
            item = historyItemFromJson(value.toObject());
        if (item)
            m_items.append(*item);
        else
            ++skipped;
    }
    if (skipped > 0) {
        qWarning() << "[Talvona] history: skipped" << skipped
                   << "unreadable entries; the file is kept aside at the next save";
        m_keepOldFileAside = true;
    }
}

void HistoryStore::add(const HistoryItem &item)
{
    m_items.prepend(item);
    // Example: with 200 items, adding one makes 201, and the oldest, now last, is dropped.
    if (m_items.size() > maxItems)
        m_items.resize(maxItems);
    // Listeners are told before the write, so they see the new list even when saving fails.
    Q_EMIT itemsChanged();
    save();
}

void HistoryStore::remove(const QUuid &id)
{
    const auto removed = m_items.removeIf([&](const HistoryItem &item) { return item.id == id; });
    // When nothing matched, no signal is sent, but the save below still runs.
    if (removed > 0)
        Q_EMIT itemsChanged();
    save();
}

void HistoryStore::save()
{
    if (m_keepOldFileAside && QFile::exists(m_path)) {
        const QString base = m_path + QStringLiteral(".bad-%1").arg(QDateTime::currentSecsSinceEpoch());
        QString aside = base;
        // Example: if the .bad name is taken, "-1", then "-2" and so on are appended until a free
        // name is found.
        for (int n = 1; QFileInfo::exists(aside); ++n)
            aside = base + QStringLiteral("-%1").arg(n);
        if (!QFile::rename(m_path, aside)) {
            // Writing now would destroy what could not be read; keep the old file.
            qWarning() << "[Talvona] history: could not keep the unreadable file aside; not saving";
            // The flag stays set, so the next add or remove tries the move again before it writes.
            return;
        }
    }
    // The flag is also cleared when the file has vanished meanwhile, since then nothing is left to
    // keep.
    m_keepOldFileAside = false;

    QJsonArray array;
    for (const HistoryItem &item : std::as_const(m_items))
        array.append(toJson(item));
    // A failed write keeps the in-memory list; the next add or remove tries again.
    if (!AppPaths::writeFileAtomically(m_path, QJsonDocument(array).toJson(QJsonDocument::Indented)))
        qWarning() << "[Talvona] history: could not write the history file";
}
