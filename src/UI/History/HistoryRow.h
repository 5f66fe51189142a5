#pragma once

#include "DesignSystem/Controls/TIconBtn.h"
#include "Storage/History/HistoryItem.h"
#include "Storage/History/HistoryStore.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// One dictation in the history's day list: the application badge, the text on
// one line, and under it the time, the length and the application tag. While
// the pointer is over it, two buttons copy the text or delete the dictation
// from the store at once. The row is painted, and its buttons are made the
// first time the pointer comes, so a long list stays light.
class HistoryRow : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool hover READ hover NOTIFY hoverChanged)

public:
    HistoryRow(const HistoryItem &item, bool dark, HistoryStore *store, QWidget *parent = nullptr);

    const HistoryItem &item() const { return m_item; }
    void setItem(const HistoryItem &item);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool hover() const { return m_hover; }

    // Called on a click outside the two buttons.
    std::function<void()> onTap;

    // Null until the pointer first came over the row.
    TIconBtn *copyButton() const { return m_copy; }
    TIconBtn *deleteButton() const { return m_delete; }

    // What the row shows, as painted.
    QString shownText() const;
    QString timeText() const;
    QString lengthText() const;
    QString tagText() const;
    QRectF badgeRect() const;

    // Every row is this high.
    static int rowHeight();

    QSize sizeHint() const override;

Q_SIGNALS:
    void hoverChanged(bool hover);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setHover(bool hover);
    void ensureButtons();
    void placeButtons();
    qreal textRight() const;

    HistoryItem m_item;
    bool m_dark;
    QPointer<HistoryStore> m_store;
    bool m_hover = false;
    bool m_pressed = false;
    QPointer<TIconBtn> m_copy;
    QPointer<TIconBtn> m_delete;
};
