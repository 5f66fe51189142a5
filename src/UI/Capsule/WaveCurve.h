#pragma once

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPainterPath>
#include <QWidget>

class AudioRecorder;
class LevelTween;

// The level window as one filled wave, mirrored about the middle line:
// silence collapses it to nothing.
class WaveCurve : public QWidget
{
    Q_OBJECT

public:
    WaveCurve(AudioRecorder *recorder, qreal width, qreal height, const QColor &color, QWidget *parent = nullptr);

    // The wave's outline in a w x h canvas; empty with fewer than two levels.
    static QPainterPath outline(const QList<float> &levels, QSizeF size);

    void setLevels(const QList<float> &levels);
    void setColor(const QColor &color);
    QSizeF frameSize() const { return { m_width, m_height }; }
    QMarginsF overflow() const { return {}; }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_width;
    qreal m_height;
    QColor m_color;
    LevelTween *m_levels;
};
