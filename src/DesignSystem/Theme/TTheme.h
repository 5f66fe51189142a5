#pragma once

#include <QColor>
#include <QGradientStops>
#include <QLinearGradient>
#include <QRectF>

class QWidget;

// The colour roles of one appearance. Nothing is cached: every role is computed
// when asked, and the accent roles read the stored accent choice each time.
class TTheme
{
public:
    explicit TTheme(bool dark)
        : m_dark(dark)
    {
    }

    bool dark() const { return m_dark; }

    QColor windowBg() const;
    QColor surface() const;
    QColor cardBg() const;
    QColor inputBg() const;
    QColor text() const;
    QColor textMuted() const;
    QColor textDim() const;
    QColor hairline() const;
    QColor hairlineStrong() const;
    QColor accent() const;
    QColor accentSoft() const;
    QColor red() const;
    QColor green() const;
    QColor amber() const;

    // The same in both appearances.
    static QColor accentColor();
    static QColor onAccent();
    // The accent with 0.1 added to each channel, each at most 1.
    static QColor lightenedAccent();
    // Top-leading to bottom-trailing corner of rect.
    static QLinearGradient brandGradient135(const QRectF &rect);
    static QLinearGradient brandGradientStrong(const QRectF &rect);

    // Repaints widget whenever the accent choice changes through the settings store.
    static void followAccent(QWidget *widget);

private:
    bool m_dark;
};
