#pragma once

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QWidget>

class AudioRecorder;
class LevelTween;

// The newest levels as a row of dots whose size follows the level. The row
// is as wide as its dots; frameWidthChanged() tells the host when that moves.
class WaveDots : public QWidget
{
    Q_OBJECT

public:
    WaveDots(AudioRecorder *recorder, qreal height, const QColor &color, QWidget *parent = nullptr);

    // Diameters of the dots for this level window, left to right.
    static QList<qreal> diameters(const QList<float> &levels, qreal height);
    // Width of the row those dots make.
    static qreal rowWidth(const QList<qreal> &diameters);

    void setLevels(const QList<float> &levels);
    void setColor(const QColor &color);
    // The row as it stands now; the widget itself is as wide as the widest row.
    QSizeF frameSize() const;
    QMarginsF overflow() const { return {}; }
    bool isAnimating() const;

Q_SIGNALS:
    void frameWidthChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_height;
    QColor m_color;
    LevelTween *m_levels;
    qreal m_lastWidth = -1;
};
