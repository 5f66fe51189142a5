#pragma once

#include <QList>
#include <QTimer>
#include <QWidget>

class PermissionManager;
class QLabel;
class TButton;

// The "Разрешения" page: the microphone, the global hotkeys and the paste, each
// with a check or a button that opens the desktop's settings, re-read every
// second while shown and whenever the program becomes active; while one is
// missing, a card offers to restart the program.
class SettingsPermissionsView : public QWidget
{
    Q_OBJECT

public:
    SettingsPermissionsView(bool dark, PermissionManager *perms, QWidget *parent = nullptr);

    // Starts a new instance of the program that waits for this one to end,
    // then closes the windows and quits. False, with nothing closed, when the
    // new instance could not be started.
    static bool relaunch();

    QLabel *statusLabel() const { return m_status; }
    QWidget *relaunchCard() const { return m_relaunchCard; }
    TButton *relaunchButton() const { return m_relaunchButton; }
    QLabel *relaunchError() const { return m_relaunchError; }
    // Per row: the "Открыть" button, null while granted.
    TButton *openButton(int row) const;
    bool isRelaunching() const { return m_relaunching; }
    // How the button press ends; tests replace it.
    std::function<bool()> relaunchAction = &SettingsPermissionsView::relaunch;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void pressRelaunch();
    void sync();
    void refresh();

    bool m_dark;
    PermissionManager *m_perms;
    bool m_relaunching = false;
    QTimer m_timer;
    QLabel *m_status;
    QWidget *m_relaunchCard;
    TButton *m_relaunchButton;
    QLabel *m_relaunchError;
    struct RowWidgets
    {
        QWidget *check;
        TButton *open;
    };
    QList<RowWidgets> m_rows;
};
