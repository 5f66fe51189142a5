/*
 * Presents meeting records as a Qt list model and caches each card's texts and geometry by
 * meetingId. content and layout build a cache entry on first use through cached, using now() for
 * the time labels, and a new layout is computed only when the requested width changes. setRecords
 * either resets the model or turns the new list into single-row removals and insertions followed
 * by a layout change, so a view can keep its scroll position. Entries whose record left or changed
 * are dropped, so the next draw rebuilds them.
 */
#include "Features/Meetings/Library/CallListModel.h"

#include <QSet>

namespace {
// More changes than this at once are cheaper as a reset.
constexpr int kMaxSingleRowChanges = 32;
} // namespace

CallListModel::CallListModel(QObject *parent)
    : QAbstractListModel(parent)
    , now([] { return QDateTime::currentDateTime(); })
{
}

// A flat list: only the invisible root has rows.
int CallListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_records.size()); }

QVariant CallListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    switch (role) {
    case MeetingIdRole:
        return m_records.at(index.row()).meetingId;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const MeetingCardContent &c = content(index.row());
        // Screen readers and plain text get one line, e.g. "Standup, Live, 10:00, 30 min · 3
        // people, Notes"; meta parts are joined by " · " and the fields by ", ".
        return QStringList { c.title, c.badge.text, c.time, c.meta.join(QStringLiteral(" · ")), c.third.text }.join(
            QStringLiteral(", "));
    }
    default:
        return {};
    }
}

int CallListModel::rowOf(const QString &meetingId) const
{
    for (int i = 0; i < m_records.size(); ++i) {
        if (m_records.at(i).meetingId == meetingId)
            return i;
    }
    return -1;
}

CallListModel::Cached &CallListModel::cached(int row) const
{
    const MeetingRecord &r = m_records.at(row);
    auto it = m_cache.find(r.meetingId);
    if (it == m_cache.end())
        it = m_cache.insert(r.meetingId, Cached { MeetingCardContent::of(r, now()), {}, false });
    return *it;
}

const MeetingCardContent &CallListModel::content(int row) const { return cached(row).content; }

const MeetingCardLayout &CallListModel::layout(int row, qreal width) const
{
    Cached &c = cached(row);
    // A new width recomputes the layout, e.g. a card laid out at 400 and then asked for at 380;
    // the same width reuses the cached one.
    if (!c.laidOut || c.layout.width != width) {
        c.layout = MeetingCardLayout::compute(c.content, width);
        c.laidOut = true;
    }
    return c.layout;
}

void CallListModel::setRecords(QList<MeetingRecord> records, bool keepRows)
{
    QSet<QString> newIds;
    for (const MeetingRecord &r : records)
        newIds.insert(r.meetingId);
    // Stale texts go; the rest stay for the rows that did not change.
    QHash<QString, const MeetingRecord *> newById;
    // The pointers refer into `records` and are only read before the list is moved into m_records.
    for (const MeetingRecord &r : records)
        newById.insert(r.meetingId, &r);
    QSet<QString> stale;
    for (const MeetingRecord &old : std::as_const(m_records)) {
        const auto hit = newById.constFind(old.meetingId);
        // A record is stale if its id is gone or its value differs from the new one with the same
        // id.
        if (hit == newById.cend() || !(**hit == old))
            stale.insert(old.meetingId);
    }
    // Dropped again once the new records are in: the view may draw old rows
    // while single rows come and go.
    auto dropStale = [&] {
        for (const QString &id : std::as_const(stale))
            m_cache.remove(id);
    };
    // Stale entries are dropped before any row signal, so a view repainting during the removals
    // and insertions gets fresh texts rather than old cached ones.
    dropStale();

    auto reset = [&] {
        beginResetModel();
        m_records = std::move(records);
        // In a reset, the entries of every id that is no longer listed also go.
        m_cache.removeIf([&](const auto &it) { return !newIds.contains(it.key()); });
        dropStale();
        endResetModel();
    };
    if (!keepRows) {
        reset();
        return;
    }

    // Rows that left, bottom first.
    int changes = 0;
    // Removed and added ids are counted first; e.g. 40 removals, or 20 removals plus 13
    // insertions, exceed 32 and take a reset.
    for (int i = int(m_records.size()) - 1; i >= 0; --i) {
        if (!newIds.contains(m_records.at(i).meetingId))
            ++changes;
    }
    QSet<QString> oldIds;
    for (const MeetingRecord &r : std::as_const(m_records))
        oldIds.insert(r.meetingId);
    for (const MeetingRecord &r : std::as_const(records)) {
        if (!oldIds.contains(r.meetingId))
            ++changes;
    }
    if (changes > kMaxSingleRowChanges) {
        reset();
        return;
    }
    // Removing from the bottom keeps the row numbers of the rows above still valid.
    for (int i = int(m_records.size()) - 1; i >= 0; --i) {
        if (newIds.contains(m_records.at(i).meetingId))
            continue;
        beginRemoveRows({}, i, i);
        m_cache.remove(m_records.at(i).meetingId);
        m_records.removeAt(i);
        endRemoveRows();
    }
    // The rows left must be in the new order for single insertions to work.
    QList<QString> kept;
    for (const MeetingRecord &r : std::as_const(records)) {
        if (oldIds.contains(r.meetingId))
            kept << r.meetingId;
    }
    // If the rows that stay are in a different order, e.g. old [a, b] and new [b, a], single
    // insertions cannot reach the new order, so the model resets.
    for (int i = 0; i < m_records.size(); ++i) {
        if (m_records.at(i).meetingId != kept.at(i)) {
            reset();
            return;
        }
    }
    // Inserts each new row where the current row differs; e.g. current [a, c] and new [a, b, c]:
    // row 0 matches, b goes in at 1, and c then matches at 2.
    for (int i = 0; i < records.size(); ++i) {
        if (i < m_records.size() && m_records.at(i).meetingId == records.at(i).meetingId)
            continue;
        beginInsertRows({}, i, i);
        m_records.insert(i, records.at(i));
        endInsertRows();
    }
    // Same rows now; hand over the changed values and let the view measure again.
    Q_EMIT layoutAboutToBeChanged();
    // Ids and order now match; the move brings in the new values of the rows that stayed, and
    // stale cache entries go again because cached() may have rebuilt them from the old values.
    m_records = std::move(records);
    dropStale();
    Q_EMIT layoutChanged();
}
