#pragma once

#include <QStyledItemDelegate>

class CallListModel;
class QListView;

// Paints one call card of the call list: title, status badge, time,
// meta row, the third line and the round delete button in the corner. Every
// text is drawn as plain text.
class MeetingCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    MeetingCardDelegate(const CallListModel *model, QListView *view, bool dark);

    void setDark(bool dark) { m_dark = dark; }
    // The width a card takes in the view.
    qreal cardWidth() const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const CallListModel *m_model;
    QListView *m_view;
    bool m_dark;
};
