#pragma once

#include <QWidget>
#include <optional>

// The application's logo: an accent rounded square with seven dark bars that
// form a waveform. The same in both appearances.
class TLogo : public QWidget
{
    Q_OBJECT

public:
    struct Bar
    {
        qreal x, y, h;
    };

    explicit TLogo(qreal size, std::optional<qreal> radius = std::nullopt, QWidget *parent = nullptr);

    qreal logoSize() const { return m_size; }
    void setLogoSize(qreal size);
    // The given radius, else 0.24 of the size.
    qreal cornerRadius() const;

    // The bars on a 72 x 72 grid, top-left origin.
    static const Bar (&bars())[7];
    // Bar i scaled to a logo of side size, relative to its top-left corner.
    static QRectF barRect(int i, qreal size);

    static void paint(QPainter &painter, const QRectF &square, qreal radius);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
    std::optional<qreal> m_radius;
};
