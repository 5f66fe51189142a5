#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

// A row of segments, one per option, with the selected one raised (or, with
// gradient, filled with the accent). As wide as its segments; a tap selects.
class TSegmented : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(QStringList options READ options WRITE setOptions)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(bool gradient READ gradient WRITE setGradient)

public:
    explicit TSegmented(const QStringList &options = {}, const QString &selected = {}, bool dark = false,
        bool gradient = false, QWidget *parent = nullptr);

    // Options are shown by their text; a repeated option is two segments.
    QStringList options() const { return m_options; }
    void setOptions(const QStringList &options);
    // May hold a value that is no option: then no segment is selected.
    QString selected() const { return m_selected; }
    void setSelected(const QString &selected);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool gradient() const { return m_gradient; }
    void setGradient(bool gradient);

    // Rectangle of segment i in the control's coordinates.
    QRectF segmentRect(int index) const;

    // Called after a tap has chosen a segment, with its option.
    std::function<void(const QString &)> onChange;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void selectedChanged(const QString &selected);
    void darkChanged(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int segmentAt(QPointF pos) const;
    qreal segmentHeight() const;
    void relayout();

    QStringList m_options;
    QString m_selected;
    bool m_dark;
    bool m_gradient;
    int m_pressed = -1;
};
