#pragma once

#include "Storage/History/HistoryItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

// The dictation history: newest first, at most maxItems, kept in
// "history.json" in the data folder. Main thread only.
//
// The file is read entry by entry: an entry that does not decode is skipped
// and the others load. Whenever the file could not be taken in whole (unreadable,
// not a JSON array, or an entry skipped), it is moved aside to
// "history.json.bad-<seconds since 1970>" before the first save replaces it, so
// nothing it held is lost.
class HistoryStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<HistoryItem> items READ items NOTIFY itemsChanged)

public:
    static constexpr int maxItems = 200;

    static HistoryStore &shared();

    // A store on its own file (the shared one uses history.json in the data folder).
    explicit HistoryStore(const QString &filePath, QObject *parent = nullptr);

    const QList<HistoryItem> &items() const { return m_items; }
    QString filePath() const { return m_path; }

    void add(const HistoryItem &item);
    void remove(const QUuid &id);

Q_SIGNALS:
    void itemsChanged();

private:
    void load();
    void save();

    QString m_path;
    QList<HistoryItem> m_items;
    bool m_keepOldFileAside = false;
};
