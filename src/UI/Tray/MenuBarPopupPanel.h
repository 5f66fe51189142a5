#pragma once

#include <QWidget>

// The tray pop-up's window: frameless, above other windows, never taking the
// keyboard focus or activating the program, with no frame or shadow of its
// own (the content draws its card). Its size follows the content.
class MenuBarPopupPanel : public QWidget
{
    Q_OBJECT

public:
    MenuBarPopupPanel(QWidget *content, QSize size);

    QWidget *content() const { return m_content; }
    // Takes the content's current size hint.
    void fitContent();

Q_SIGNALS:
    void resized();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void shape();

    QWidget *m_content;
    bool m_composited;
};
