#pragma once

#include "DesignSystem/Icons/TIcon.h"

#include <QAbstractButton>
#include <functional>
#include <optional>

class TAnimatedValue;

// The text button: a capsule with a title and an optional leading icon, in a
// primary (accent), plain (card) or ghost (bare) look and three sizes. With
// feedback on, each tap shows a green check and a past-tense confirmation for
// 1.1 s.
class TButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(bool primary READ primary WRITE setPrimary)
    Q_PROPERTY(bool ghost READ ghost WRITE setGhost)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(TButtonSize buttonSize READ buttonSize WRITE setButtonSize)
    Q_PROPERTY(bool showSuccessFeedback READ showSuccessFeedback WRITE setShowSuccessFeedback)
    Q_PROPERTY(bool didSucceed READ didSucceed NOTIFY didSucceedChanged)

public:
    enum class TButtonSize { sm, md, lg };
    Q_ENUM(TButtonSize)

    struct Options
    {
        QString title;
        std::optional<TIcon> icon;
        bool primary = false;
        bool ghost = false;
        bool dark = false;
        TButtonSize size = TButtonSize::sm;
        bool showSuccessFeedback = false;
        std::optional<QString> successTitle;
        std::function<void()> action;
    };

    explicit TButton(Options options, QWidget *parent = nullptr);
    TButton(const QString &title, bool dark, QWidget *parent = nullptr);

    QString title() const { return m_opt.title; }
    void setTitle(const QString &title);
    std::optional<TIcon> buttonIcon() const { return m_opt.icon; }
    bool primary() const { return m_opt.primary; }
    void setPrimary(bool primary);
    bool ghost() const { return m_opt.ghost; }
    void setGhost(bool ghost);
    bool dark() const { return m_opt.dark; }
    void setDark(bool dark);
    TButtonSize buttonSize() const { return m_opt.size; }
    void setButtonSize(TButtonSize size);
    bool showSuccessFeedback() const { return m_opt.showSuccessFeedback; }
    void setShowSuccessFeedback(bool on) { m_opt.showSuccessFeedback = on; }
    std::optional<QString> successTitle() const { return m_opt.successTitle; }

    // True while the confirmation is shown.
    bool didSucceed() const { return m_didSucceed; }
    // What the button says while confirming.
    QString shownTitle() const;

    // The confirmation text: successTitle when given, else chosen from the
    // lower-cased title ("копир" -> copied, "встав" -> pasted, else done).
    static QString confirmationText(const QString &title, const std::optional<QString> &successTitle);

    // Called on every tap.
    std::function<void()> action;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void darkChanged(bool dark);
    void didSucceedChanged(bool didSucceed);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tapped();
    void setDidSucceed(bool on, int durationMs);
    void contentChanged();
    void fitIfNoLayout();
    void syncGlow();
    qreal contentWidth(bool confirming) const;

    Options m_opt;
    bool m_didSucceed = false;
    TAnimatedValue *m_success;
};
