#pragma once

#include <QLayout>
#include <QList>

// Items side by side from the leading edge, each at its preferred size; an
// item that no longer fits in the width starts the next line. Each line's
// items are centred vertically. For rows of buttons whose texts must stay
// whole in a narrow container.
class TFlowLayout : public QLayout
{
public:
    TFlowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent = nullptr);
    ~TFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items in rect when apply is set; returns the height used.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
};
