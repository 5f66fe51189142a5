/*
 * Builds the settings sheet: an account header with a badge, the signed-in e-mail or a sign-in
 * prompt, a "Войти" button and a close button, then a hairline and the SettingsView pages. build()
 * deletes and recreates all of this content, which lets setDark rebuild everything in the new
 * theme. syncAccount reads AuthStore and AuthSession and reruns whenever either one signals a
 * change. Showing the sheet while signed in but without a user record asks the session to fetch
 * one.
 */
#include "UI/Settings/SettingsSheet.h"

#include "Core/Net/LandingURL.h"
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/THairline.h"
#include "DesignSystem/Controls/TIconBtn.h"
#include "DesignSystem/Icons/TIconView.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Platform/System/BrowserOpener.h"
#include "UI/Settings/SettingsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The 44-point accent circle with the microphone.
class AccountBadge : public QWidget
{
public:
    // The icon is centred by a zero-margin layout and drawn over the circle that paintEvent fills.
    AccountBadge(bool dark, QWidget *parent)
        : QWidget(parent)
        , m_dark(dark)
    {
        setFixedSize(44, 44);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new TIconView(TIcon::micFill, 18, TTheme::accentColor(), this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = TTheme::accentColor();
        // The accent circle is drawn at 18% opacity on dark and 14% on light, under the
        // full-accent icon.
        fill.setAlphaF(m_dark ? 0.18 : 0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(rect());
    }

private:
    bool m_dark;
};

void paintLabel(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

} // namespace

SettingsSheet::SettingsSheet(
    AppNavigator &nav, PermissionManager *perms, bool dark, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_nav(nav)
    , m_perms(perms)
    , m_dark(dark)
    , m_onClose(std::move(onClose))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    build();
    connect(&AuthStore::shared(), &AuthStore::isLoggedInChanged, this, &SettingsSheet::syncAccount);
    connect(&AuthSession::shared(), &AuthSession::userChanged, this, &SettingsSheet::syncAccount);
    TTheme::followAccent(this);
}

void SettingsSheet::build()
{
    // Deleting the old content also deletes the header, the buttons and the view inside it, so
    // every member below is assigned again.
    delete m_content;
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    const TTheme theme(m_dark);

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(m_content);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(22, 16, 22, 16);
    row->setSpacing(14);
    row->addWidget(new AccountBadge(m_dark, header), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_name = new QLabel(header);
    // An e-mail is data: never read as markup.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(TFont::display(14, QFont::DemiBold));
    paintLabel(m_name, theme.text());
    m_hint = new QLabel(QStringLiteral("Войдите, чтобы пользоваться своим аккаунтом"), header);
    m_hint->setFont(TFont::display(12, QFont::Normal));
    paintLabel(m_hint, theme.textMuted());
    texts->addWidget(m_name);
    texts->addWidget(m_hint);
    row->addLayout(texts);
    row->addStretch(1);

    TButton::Options signIn;
    signIn.title = QStringLiteral("Войти");
    signIn.primary = true;
    signIn.dark = m_dark;
    signIn.size = TButton::TButtonSize::sm;
    m_signIn = new TButton(signIn, header);
    // Each press builds a fresh login URL through openLoginURL.
    m_signIn->action = [] { openLoginURL(); };
    row->addWidget(m_signIn, 0, Qt::AlignVCenter);

    TIconBtn::Options close;
    close.icon = TIcon::xMark;
    close.dark = m_dark;
    close.tooltip = QStringLiteral("Закрыть");
    m_close = new TIconBtn(close, header);
    // The button only calls back, leaving the closing to the owner; without a callback it does
    // nothing.
    m_close->action = [this] {
        if (m_onClose)
            m_onClose();
    };
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addWidget(header);

    column->addWidget(new THairline(m_dark, m_content));
    m_view = new SettingsView(m_nav, m_perms, m_dark, m_content);
    column->addWidget(m_view, 1);
    syncAccount();
}

void SettingsSheet::syncAccount()
{
    // Signed in with a user record: the e-mail. Signed in without one: "—". Signed out: "Не
    // подключён", with the hint and the sign-in button shown.
    const bool signedIn = AuthStore::shared().isLoggedIn();
    if (signedIn) {
        const auto user = AuthSession::shared().user();
        m_name->setText(user ? user->email : QStringLiteral("—"));
    } else {
        m_name->setText(QStringLiteral("Не подключён"));
    }
    m_hint->setVisible(!signedIn);
    if (m_signIn)
        m_signIn->setVisible(!signedIn);
}

// Returns null while the button is hidden or gone, so callers receive it only when it can be
// pressed.
TButton *SettingsSheet::signInButton() const { return m_signIn && !m_signIn->isHidden() ? m_signIn.data() : nullptr; }

QString SettingsSheet::shownTab() const { return m_view->shownPageId(); }

void SettingsSheet::openLoginURL()
{
    // A new pending state is issued on every sign-in and carried in the landing URL; if that URL
    // is invalid, nothing is opened.
    const QString state = AuthStore::shared().issuePendingAuthState();
    const QUrl url = LandingURL::signInPage(state);
    if (url.isValid())
        BrowserOpener::shared().open(url);
}

void SettingsSheet::setDark(bool dark)
{
    // If the theme is unchanged, the costly rebuild is skipped.
    if (m_dark == dark)
        return;
    m_dark = dark;
    build();
    update();
}

void SettingsSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The fetched user reaches the header through the userChanged connection, which reruns
    // syncAccount.
    if (AuthStore::shared().isLoggedIn() && !AuthSession::shared().user())
        AuthSession::shared().refreshMe();
}

void SettingsSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The desktop offers no blur behind the sheet: an opaque base under the
    // window colour stands for it.
    p.fillRect(rect(), m_dark ? QColor(0x0E, 0x12, 0x14) : QColor(Qt::white));
    // The theme's window colour is painted over the opaque base, so any transparency in it blends
    // with the base and not with what lies behind the window.
    p.fillRect(rect(), TTheme(m_dark).windowBg());
}
