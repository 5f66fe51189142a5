#pragma once

#include <QRectF>
#include <QWidget>

// The product's name as text, plain ("Talvon V") or with its last letter in
// an accent box. The widget leaves room for the box's glow.
class TBrandWordmark : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    TBrandWordmark(qreal size, bool dark, bool boxed, QWidget *parent = nullptr);

    qreal markSize() const { return m_size; }
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool boxed() const { return m_boxed; }

    // Where the parts sit, in widget coordinates.
    qreal baseline() const;
    QRectF boxRect() const;
    QFont nameFont() const;
    QFont letterFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void darkChanged(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Geometry
    {
        QSizeF size;
        QPointF textOrigin; // baseline start of the name
        QRectF box; // empty when not boxed
    };
    Geometry geometry() const;

    qreal m_size;
    bool m_dark;
    bool m_boxed;
};
