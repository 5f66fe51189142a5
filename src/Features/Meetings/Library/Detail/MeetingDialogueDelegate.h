#pragma once

#include <QStyledItemDelegate>
#include <QVector>

class QListView;

// Draws one utterance: "[time]" and the speaker's name in its colour on the
// first line, the text wrapped under it. Row heights are measured when the
// view asks for them and kept for the current width only. A double click
// opens the text read-only, for selecting a part of it.
class MeetingDialogueDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    MeetingDialogueDelegate(QListView *view, bool dark);

    void setDark(bool dark);
    // Forget measured heights (new rows or new width).
    void invalidate();

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override { }
    void updateEditorGeometry(
        QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int kPadX = 18;
    static constexpr int kPadY = 7;
    static constexpr int kLineGap = 4;

private:
    int textWidth() const;
    int headerHeight() const;

    QListView *m_view;
    bool m_dark;
    mutable QVector<int> m_heights;
    mutable int m_measuredWidth = -1;
};
