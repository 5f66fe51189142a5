#pragma once

#include <QListView>
#include <QPoint>
#include <QString>

class CallListModel;

// The call list: one painted card per row, 10 points apart, with 12 points
// above the first and below the last. A click on a card opens it; a click on
// its round corner button, or the Delete key, asks to delete it; a right click
// asks for its menu. Enter opens the card that has the focus.
class CallListView : public QListView
{
    Q_OBJECT

public:
    static constexpr int cardGap = 10;
    static constexpr int outerGap = 12;

    CallListView(CallListModel *model, bool dark, QWidget *parent = nullptr);

    void setDark(bool dark);
    bool dark() const { return m_dark; }
    CallListModel *callModel() const { return m_model; }

    // The card's rectangle for a row in viewport coordinates (without the gaps).
    QRect cardRect(int row) const;
    // The corner delete button of a row in viewport coordinates.
    QRect deleteButtonRect(int row) const;

Q_SIGNALS:
    void openRequested(const QString &meetingId);
    void deleteRequested(const QString &meetingId);
    void menuRequested(const QString &meetingId, const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString idAt(const QPoint &pos, bool *onDelete) const;

    CallListModel *m_model;
    bool m_dark;
    QString m_pressedId;
    bool m_pressedDelete = false;
};
