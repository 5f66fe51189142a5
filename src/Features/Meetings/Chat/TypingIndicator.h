#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// Three dots that show an answer is on its way: every 0.35 s the bright dot
// moves one place to the right and starts again at the left. Counts only while
// shown, from 0 each time it appears. Main thread only.
class TypingIndicator : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTickMs = 350;
    static constexpr qreal kDot = 6, kGap = 4;

    explicit TypingIndicator(const QColor &color, QWidget *parent = nullptr);

    int phase() const { return m_phase; }
    void setColor(const QColor &color);
    // Opacity of dot 0, 1 or 2 at the current phase.
    qreal dotOpacity(int index) const { return index == m_phase ? 0.9 : 0.3; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    int m_phase = 0;
    QTimer m_timer;
};
