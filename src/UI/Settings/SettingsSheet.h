#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AppNavigator;
class PermissionManager;
class QLabel;
class SettingsView;
class TButton;
class TIconBtn;

// The settings sheet shown over the main window: the account header (who is
// signed in, a sign-in button, the close button), a hairline, and the page
// area with the page bar. It never hides itself; the close button asks the
// host through onClose. Each time it is shown while signed in without the
// account record, it loads the account once.
class SettingsSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr int sheetWidth = 760, sheetHeight = 600;

    SettingsSheet(AppNavigator &nav, PermissionManager *perms, bool dark, std::function<void()> onClose,
        QWidget *parent = nullptr);

    void setDark(bool dark);
    bool dark() const { return m_dark; }

    TIconBtn *closeButton() const { return m_close; }
    // The sign-in button while signed out, else null.
    TButton *signInButton() const;
    QLabel *accountLabel() const { return m_name; }
    QLabel *hintLabel() const { return m_hint; }
    SettingsView *settingsView() const { return m_view; }
    // The id of the page shown.
    QString shownTab() const;

    // Opens the browser sign-in with a fresh one-time state.
    static void openLoginURL();

    QSize sizeHint() const override { return QSize(sheetWidth, sheetHeight); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void syncAccount();

    AppNavigator &m_nav;
    PermissionManager *m_perms;
    bool m_dark;
    std::function<void()> m_onClose;
    QWidget *m_content = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_hint = nullptr;
    QPointer<TButton> m_signIn;
    TIconBtn *m_close = nullptr;
    SettingsView *m_view = nullptr;
};
