#pragma once

#include "DesignSystem/Icons/TIcon.h"

#include <QColor>
#include <QWidget>

// One icon at a point size and colour, in its natural square. Without a
// colour it takes the foreground of its palette, so it follows its container.
class TIconView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal pointSize READ pointSize WRITE setPointSize)
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit TIconView(TIcon icon, qreal pointSize, const QColor &color = QColor(), QWidget *parent = nullptr);

    TIcon icon() const { return m_icon; }
    void setIcon(TIcon icon);
    qreal pointSize() const { return m_pointSize; }
    void setPointSize(qreal pointSize);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TIcon m_icon;
    qreal m_pointSize;
    QColor m_color;
};
