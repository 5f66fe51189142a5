#pragma once

#include "Storage/History/HistoryStore.h"
#include "UI/History/HistoryListing.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class HistoryRow;

// The history's day groups, one under another: a header per day (its label in
// capitals, a hairline, the number of rows) and the day's rows. Headers are
// painted; rows are placed by hand and kept across updates by dictation id,
// so filtering and typing in the search only move and hide rows.
class HistoryDayList : public QWidget
{
    Q_OBJECT

public:
    HistoryDayList(bool dark, HistoryStore *store, QWidget *parent = nullptr);

    void setGroups(const QList<HistoryDayGroup> &groups);
    const QList<HistoryDayGroup> &groups() const { return m_groups; }
    void setDark(bool dark);

    // Called with the id of the row clicked.
    std::function<void(const QUuid &)> onTap;

    // The row of a dictation shown now, else null.
    HistoryRow *rowFor(const QUuid &id) const;
    // Rows shown, top to bottom.
    QList<HistoryRow *> shownRows() const;
    // The header's texts, as painted.
    static QString headerLabel(const HistoryDayGroup &group);
    static QString headerCount(const HistoryDayGroup &group);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    int headerHeight() const;

    bool m_dark;
    QPointer<HistoryStore> m_store;
    QList<HistoryDayGroup> m_groups;
    QHash<QUuid, HistoryRow *> m_rows;
    QList<QRect> m_headerRects;
    int m_contentHeight = 0;
};
