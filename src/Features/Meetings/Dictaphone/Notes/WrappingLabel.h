#pragma once

#include <QLabel>

// A word-wrapped label whose height is the one its text needs at its
// current width. A plain wrapped QLabel hints the height of some narrower
// guess, which leaves gaps under styled text in a column.
class WrappingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
