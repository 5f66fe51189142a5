#pragma once

#include "DesignSystem/Controls/TPillNavItem.h"

#include <QList>
#include <QWidget>
#include <functional>

// A vertical list of navigation pills (icon tile and label). The pill whose id
// equals the active id exactly is raised on a card; a tap makes a pill active.
class TPillNav : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    TPillNav(const QList<TPillNavItem> &items, const QString &active, bool dark, QWidget *parent = nullptr);

    QList<TPillNavItem> items() const { return m_items; }
    QString active() const { return m_active; }
    void setActive(const QString &active);
    bool dark() const { return m_dark; }
    void setDark(bool dark);

    // The whole pill of item i (its hit area), hugging its own content.
    QRectF pillRect(int index) const;
    // The icon tile of item i.
    QRectF tileRect(int index) const;

    // Called after each tap with the tapped item's id (also when already active).
    std::function<void(const QString &)> onChange;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void activeChanged(const QString &active);
    void darkChanged(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int pillAt(QPointF pos) const;
    qreal pillHeight(int index) const;
    QFont labelFont(bool active) const;

    QList<TPillNavItem> m_items;
    QString m_active;
    bool m_dark;
    int m_pressed = -1;
};
