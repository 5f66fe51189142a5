#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class TButton;

// The first-run window's content. The full onboarding (permissions, practice
// dictations) comes later; this much lets a new user sign in through the
// browser and close the window.
class OnboardingView : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingView(bool dark, std::function<void()> onClose, QWidget *parent = nullptr);

    // Opens the browser sign-in page with a fresh one-time state.
    static void startBrowserSignIn();

private:
    void refresh();

    bool m_dark;
    std::function<void()> m_onClose;
    QLabel *m_status;
    TButton *m_signIn;
};
