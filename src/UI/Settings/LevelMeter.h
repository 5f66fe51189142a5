#pragma once

#include <QWidget>

// 36 bars that light from the left with the input level (0 to 1); lit bars
// form an arch, unlit ones are short and faint.
class LevelMeter : public QWidget
{
    Q_OBJECT

public:
    static constexpr int barCount = 36;

    LevelMeter(qreal level, bool dark, QWidget *parent = nullptr);

    qreal level() const { return m_level; }
    void setLevel(qreal level);
    // How many bars a level lights.
    static int litCount(qreal level);

    QSize sizeHint() const override { return QSize(200, 16); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_level;
    bool m_dark;
};
