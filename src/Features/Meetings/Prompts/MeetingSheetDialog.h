#pragma once

#include <QDialog>

class MeetingSheetContent;

// The window a sheet of the call-recording flow sits in: modal on the main
// window only, sized to its content, centred over it. Neither Escape nor the
// window manager closes it on their own: a sheet leaves when the flow moves
// on, so Escape goes to the content (most ignore it) and a close request is
// refused. Main thread only.
class MeetingSheetDialog : public QDialog
{
    Q_OBJECT

public:
    // Takes the content. Without a parent it is an ordinary window.
    MeetingSheetDialog(MeetingSheetContent *content, QWidget *parent);

    MeetingSheetContent *content() const { return m_content; }
    // Shows it over its parent.
    void present();
    // Closes and deletes it once control returns to the event loop.
    void dismiss();

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fit();

    MeetingSheetContent *m_content;
    bool m_dismissing = false;
};
