#pragma once

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QWidget>

class AudioRecorder;
class LevelTween;

// The newest levels as a row of rounded bars, the newest at the right. Bars
// may grow past the drawing's height; the widget carries room for that
// around its frame (overflow()).
class LiveBars : public QWidget
{
    Q_OBJECT

public:
    LiveBars(AudioRecorder *recorder, qreal width, qreal height, const QColor &color, qreal barWidth, qreal spacing,
        QWidget *parent = nullptr);

    // How many bars fit in width, at most one per level.
    static int barCount(qreal width, qreal barWidth, qreal spacing, qsizetype levelCount);
    // Heights of the bars for this level window, left to right.
    static QList<qreal> barHeights(
        const QList<float> &levels, qreal width, qreal height, qreal barWidth, qreal spacing);

    void setLevels(const QList<float> &levels);
    void setColor(const QColor &color);
    QSizeF frameSize() const { return { m_width, m_height }; }
    QMarginsF overflow() const;
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_width;
    qreal m_height;
    QColor m_color;
    qreal m_barWidth;
    qreal m_spacing;
    LevelTween *m_levels;
};
