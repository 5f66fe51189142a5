#pragma once

#include "DesignSystem/Icons/TIcon.h"

#include <QAbstractButton>
#include <QPointer>
#include <functional>
#include <optional>

class TAnimatedValue;
class TSuccessBubble;

// A 28 x 28 icon button that lights up under the pointer. With feedback on,
// each press turns the icon into a green check for 1.1 s and, when the button
// has a tooltip, floats a confirmation bubble above it.
class TIconBtn : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(bool danger READ danger WRITE setDanger)
    Q_PROPERTY(bool hover READ hover NOTIFY hoverChanged)
    Q_PROPERTY(bool didSucceed READ didSucceed NOTIFY didSucceedChanged)

public:
    struct Options
    {
        TIcon icon = TIcon::xMark;
        bool dark = false;
        bool danger = false;
        std::optional<QString> tooltip;
        bool showSuccessFeedback = false;
        std::function<void()> action;
    };

    explicit TIconBtn(Options options, QWidget *parent = nullptr);
    ~TIconBtn() override;

    TIcon buttonIcon() const { return m_opt.icon; }
    bool dark() const { return m_opt.dark; }
    void setDark(bool dark);
    bool danger() const { return m_opt.danger; }
    void setDanger(bool danger);
    std::optional<QString> tooltip() const { return m_opt.tooltip; }
    bool showSuccessFeedback() const { return m_opt.showSuccessFeedback; }
    void setShowSuccessFeedback(bool on) { m_opt.showSuccessFeedback = on; }

    bool hover() const { return m_hover; }
    bool didSucceed() const { return m_didSucceed; }
    // The bubble while it shows, else null.
    TSuccessBubble *bubble() const;

    // The bubble's text for a tooltip, by exact match.
    static QString bubbleText(const QString &tooltip);

    // Called on every press.
    std::function<void()> action;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void darkChanged(bool dark);
    void hoverChanged(bool hover);
    void didSucceedChanged(bool didSucceed);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void pressed();
    void setHover(bool hover);
    void setDidSucceed(bool on, int durationMs);
    void syncBubble();

    Options m_opt;
    bool m_hover = false;
    bool m_didSucceed = false;
    TAnimatedValue *m_hoverLight;
    TAnimatedValue *m_success;
    QPointer<TSuccessBubble> m_bubble;
};
