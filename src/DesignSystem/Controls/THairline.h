#pragma once

#include <QWidget>

// A full-width divider half a point thick. Layouts count whole pixels, so it
// takes one row and fills the top half of it.
class THairline : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    explicit THairline(bool dark, QWidget *parent = nullptr);

    bool dark() const { return m_dark; }
    void setDark(bool dark);

    QSize sizeHint() const override { return QSize(0, 1); }

Q_SIGNALS:
    void darkChanged(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_dark;
};
