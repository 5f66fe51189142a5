#pragma once

#include "DesignSystem/Icons/TIcon.h"

#include <QWidget>

class QHBoxLayout;

// A keyboard-key look around a row of content (texts, icons, any widget).
// Children take the cap's monospaced font and foreground unless they set
// their own. gradient draws the accent-filled cap with a soft glow.
class TKeyCap : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(bool gradient READ gradient WRITE setGradient)

public:
    TKeyCap(bool dark, bool gradient = false, QWidget *parent = nullptr);
    // A cap showing one text, the usual case for a key name.
    TKeyCap(const QString &text, bool dark, bool gradient = false, QWidget *parent = nullptr);
    // A string literal would otherwise pick the (bool, bool) form above.
    TKeyCap(const char *text, bool dark, bool gradient = false, QWidget *parent = nullptr)
        : TKeyCap(QString::fromUtf8(text), dark, gradient, parent)
    {
    }

    void addText(const QString &text);
    void addIcon(TIcon icon, qreal pointSize);
    void addWidget(QWidget *widget);

    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool gradient() const { return m_gradient; }
    void setGradient(bool gradient);

    QColor foreground() const;

Q_SIGNALS:
    void darkChanged(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    bool m_dark;
    bool m_gradient;
    QHBoxLayout *m_row;
};
