#pragma once

#include "Features/Meetings/Library/MeetingCardLayout.h"
#include "Features/Meetings/Model/MeetingRecord.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>

#include <functional>

// The calls the list shows, one row per record, in the given order. A card's
// texts and layout are made the first time the row is drawn and kept until its
// record changes, so opening a long list costs only the rows on screen.
class CallListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { MeetingIdRole = Qt::UserRole + 1 };

    explicit CallListModel(QObject *parent = nullptr);

    // Replaces the rows. With `keepRows` the rows that stay keep their place
    // (single rows come and go) so the view keeps its scroll position; else
    // the model is reset.
    void setRecords(QList<MeetingRecord> records, bool keepRows);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<MeetingRecord> &records() const { return m_records; }
    const MeetingRecord &record(int row) const { return m_records.at(row); }
    int rowOf(const QString &meetingId) const;
    const MeetingCardContent &content(int row) const;
    const MeetingCardLayout &layout(int row, qreal width) const;

    // The moment the time labels are made against (the current time by default).
    std::function<QDateTime()> now;

private:
    struct Cached
    {
        MeetingCardContent content;
        MeetingCardLayout layout;
        bool laidOut = false;
    };
    Cached &cached(int row) const;

    QList<MeetingRecord> m_records;
    mutable QHash<QString, Cached> m_cache;
};
