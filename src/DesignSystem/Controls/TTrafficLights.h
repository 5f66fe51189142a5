#pragma once

#include <QWidget>

// Three decorative window-control dots. They react to nothing.
class TTrafficLights : public QWidget
{
    Q_OBJECT

public:
    explicit TTrafficLights(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
