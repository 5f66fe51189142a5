/*
 * Builds the first-run panel: logo, title, lead text, a status line, a browser sign-in button and
 * a Done button, coloured from a TTheme for the chosen appearance. The status text and the sign-in
 * button's visibility follow the shared auth store and session. Both of their change signals call
 * refresh, which also runs once here. Done only invokes the owner's close callback.
 */
#include "UI/Onboarding/OnboardingView.h"

#include "Core/Net/LandingURL.h"
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "DesignSystem/Brand/TLogo.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

OnboardingView::OnboardingView(bool dark, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_onClose(std::move(onClose))
{
    const TTheme theme(dark);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.windowBg());
    pal.setColor(QPalette::WindowText, theme.text());
    setPalette(pal);
    // Auto-fill paints the theme's window colour behind the children instead of leaving it to the
    // parent.
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 32);
    layout->setSpacing(16);
    layout->addWidget(new TLogo(72), 0, Qt::AlignHCenter);

    auto *title = new QLabel(QStringLiteral("Добро пожаловать в Talvona"));
    title->setFont(TFont::display(24, QFont::Bold));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);

    auto *lead
        = new QLabel(QStringLiteral("Зажмите клавишу, говорите, отпустите — текст появится там, где стоит курсор."));
    lead->setFont(TFont::display(13, QFont::Normal));
    lead->setWordWrap(true);
    lead->setAlignment(Qt::AlignHCenter);
    // Only the lead text takes the muted colour; the other labels inherit the window text colour
    // set above.
    QPalette mutedPal = lead->palette();
    mutedPal.setColor(QPalette::WindowText, theme.textMuted());
    lead->setPalette(mutedPal);
    layout->addWidget(lead);

    m_status = new QLabel;
    m_status->setFont(TFont::display(13, QFont::Medium));
    m_status->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_status);
    // The stretch pushes both buttons to the bottom of the panel.
    layout->addStretch(1);

    m_signIn = new TButton({ .title = QStringLiteral("Войти через браузер"),
        .icon = TIcon::globe,
        .primary = true,
        .dark = dark,
        .size = TButton::TButtonSize::lg,
        .action = [] { startBrowserSignIn(); } });
    layout->addWidget(m_signIn, 0, Qt::AlignHCenter);

    auto *done = new TButton({ .title = QStringLiteral("Готово"),
        .ghost = true,
        .dark = dark,
        .size = TButton::TButtonSize::md,
        .action = [this] {
            // An empty close callback makes Done do nothing.
            if (m_onClose)
                m_onClose();
        } });
    layout->addWidget(done, 0, Qt::AlignHCenter);

    connect(&AuthStore::shared(), &AuthStore::isLoggedInChanged, this, &OnboardingView::refresh);
    connect(&AuthSession::shared(), &AuthSession::userChanged, this, &OnboardingView::refresh);
    refresh();
}

void OnboardingView::startBrowserSignIn()
{
    // A new pending state is issued on every press, and it travels in the sign-in page URL.
    const QString state = AuthStore::shared().issuePendingAuthState();
    QDesktopServices::openUrl(LandingURL::signInPage(state));
}

void OnboardingView::refresh()
{
    // Being signed out decides the status on its own, whatever user the session holds.
    if (!AuthStore::shared().isLoggedIn()) {
        m_status->setText(QStringLiteral("Войдите, чтобы начать диктовать."));
        m_signIn->setVisible(true);
        return;
    }
    const auto user = AuthSession::shared().user();
    // When signed in but no user is loaded yet, a generic line is shown. The session's userChanged
    // later fills in the email.
    m_status->setText(user ? QStringLiteral("Вы вошли как %1").arg(user->email) : QStringLiteral("Вы вошли."));
    m_signIn->setVisible(false);
}
