#pragma once

#include <QColor>
#include <QMap>
#include <QString>
#include <QWidget>

// Every control of the design system on one panel, for screenshots and for
// tests that look at all of them at once.
class Gallery : public QWidget
{
public:
    explicit Gallery(bool dark, QWidget *parent = nullptr);

    // The panel's opaque background (window colour over a desktop).
    static QColor background(bool dark);

    // Controls by name, for tests.
    QMap<QString, QWidget *> controls;

    // Puts the controls that show a transient state (confirmation, hover)
    // into it. Needs TClock in manual mode and instant motion.
    void showTransientStates();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_dark;
};
