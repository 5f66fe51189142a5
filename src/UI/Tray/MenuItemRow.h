#pragma once

#include "DesignSystem/Icons/TIcon.h"

#include <QAbstractButton>

#include <optional>

// One plain line of the tray pop-up: icon (or its empty place), label, an
// optional red dot and an optional shortcut text. The whole row is the click
// area; the pointer over it lights its background.
class MenuItemRow : public QAbstractButton
{
    Q_OBJECT

public:
    struct Options
    {
        std::optional<TIcon> icon;
        QString label;
        std::optional<QString> shortcut; // shown as written; it installs no key
        bool muted = false;
        bool badge = false;
        bool dark = false;
    };

    explicit MenuItemRow(Options options, QWidget *parent = nullptr);

    const Options &options() const { return m_opt; }
    bool hovered() const { return m_hover; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Options m_opt;
    bool m_hover = false;
};
