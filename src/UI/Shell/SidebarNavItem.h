#pragma once

#include "DesignSystem/Icons/TIcon.h"

#include <QAbstractButton>
#include <functional>

// One screen in the sidebar's navigation: icon and label on a rounded
// background that marks the selected screen and lights under the pointer.
class SidebarNavItem : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool selected READ selected WRITE setSelected)
    Q_PROPERTY(bool hover READ hover NOTIFY hoverChanged)

public:
    SidebarNavItem(TIcon icon, const QString &label, bool selected, bool dark, std::function<void()> action,
        QWidget *parent = nullptr);

    QString label() const { return m_label; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool hover() const { return m_hover; }

    // The background fill for a state; transparent when none is drawn.
    static QColor fill(bool selected, bool hover, bool dark);

    QSize sizeHint() const override;

Q_SIGNALS:
    void hoverChanged(bool hover);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHover(bool hover);
    QFont labelFont() const;

    TIcon m_icon;
    QString m_label;
    bool m_selected;
    bool m_dark;
    bool m_hover = false;
    std::function<void()> m_action;
};
