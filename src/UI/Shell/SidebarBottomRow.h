#pragma once

#include "DesignSystem/Icons/TIcon.h"

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>

// A row at the bottom of the sidebar: a tinted icon and a muted label that
// light under the pointer; no selected state.
class SidebarBottomRow : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool hover READ hover NOTIFY hoverChanged)

public:
    SidebarBottomRow(TIcon icon, const QString &label, bool dark, std::optional<QColor> tint,
        std::function<void()> action, QWidget *parent = nullptr);

    TIcon rowIcon() const { return m_icon; }
    QString label() const { return m_label; }
    std::optional<QColor> tint() const { return m_tint; }
    // Changes what the row shows (the permission row follows the flags).
    void setContent(TIcon icon, const QString &label, std::optional<QColor> tint);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool hover() const { return m_hover; }
    // The icon's colour as painted.
    QColor iconColor() const;

    static QColor fill(bool hover, bool dark);

    QSize sizeHint() const override;

Q_SIGNALS:
    void hoverChanged(bool hover);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHover(bool hover);

    TIcon m_icon;
    QString m_label;
    bool m_dark;
    std::optional<QColor> m_tint;
    bool m_hover = false;
    std::function<void()> m_action;
};
