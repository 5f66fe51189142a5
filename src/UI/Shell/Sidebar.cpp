/*
 * Builds the sidebar column: a header with logo and product name, one nav item per entry of a
 * fixed table, a stretch, a divider, and bottom rows for permission state and settings. A click
 * calls a navigator method. Selection changes only when the navigator's screenChanged comes back.
 * The permission row follows the permission manager's three grant signals. Account checks go
 * through replaceable callbacks, and any empty one is filled with the shared auth store or
 * session.
 */
#include "UI/Shell/Sidebar.h"

#include "Core/Probes/PermissionManager.h"
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "DesignSystem/Brand/TLogo.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "UI/Shell/AppNavigator.h"
#include "UI/Shell/MainWindowStyle.h"
#include "UI/Shell/SidebarBottomRow.h"
#include "UI/Shell/SidebarNavItem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace S = MainWindowStyle::Sidebar;

namespace {
// Pairs a nav item with the screen it marks as selected and the navigator method, held as a
// member-function pointer, that opens it.
struct NavEntry
{
    TIcon icon;
    const char *label;
    MainScreen screen;
    void (AppNavigator::*open)();
};

// Table order is item order: m_items[i] is built from kNav[i], and syncSelection relies on that
// index match.
const NavEntry kNav[] = {
    { TIcon::history, "История", MainScreen::history, &AppNavigator::openHistory },
    { TIcon::video, "Созвоны", MainScreen::meetings, &AppNavigator::openMeetings },
    { TIcon::micFill, "Встречи", MainScreen::inPerson, &AppNavigator::openInPerson },
    { TIcon::waveform, "Заметки", MainScreen::notes, &AppNavigator::openNotes },
};

// Half a point of hairline across the column.
class Divider : public QWidget
{
public:
    Divider(bool *dark, QWidget *parent)
        : QWidget(parent)
        , m_dark(dark)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Fills dividerWidth of height across the 1-pixel-tall widget. The flag is read through a
        // pointer into the sidebar.
        p.fillRect(QRectF(0, 0, width(), MainWindowStyle::Window::dividerWidth), TTheme(*m_dark).hairline());
    }

private:
    bool *m_dark;
};
} // namespace

Sidebar::Sidebar(bool dark, AppNavigator &nav, PermissionManager &perms, Account account, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_nav(&nav)
    , m_perms(&perms)
    , m_account(std::move(account))
{
    // Defaults fill only the empty callbacks, so a caller-supplied callback is kept as given.
    if (!m_account.isLoggedIn)
        m_account.isLoggedIn = [] { return AuthStore::shared().isLoggedIn(); };
    if (!m_account.hasUser)
        m_account.hasUser = [] { return AuthSession::shared().user().has_value(); };
    if (!m_account.refreshMe)
        m_account.refreshMe = [] { AuthSession::shared().refreshMe(); };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(S::headerPadX, S::headerPadTop, S::headerPadX, S::headerPadBottom);
    header->setSpacing(S::headerSpacing);
    header->addWidget(new TLogo(S::logoSize, S::logoRadius, m_header), 0, Qt::AlignVCenter);
    // The object name lets applyDark find this label again to recolour it.
    auto *name = new QLabel(QStringLiteral("Talvona"), m_header);
    name->setObjectName(QStringLiteral("productName"));
    name->setFont(TFont::kerned(TFont::display(S::nameSize, QFont::Bold), S::nameKerning));
    header->addWidget(name, 0, Qt::AlignVCenter);
    header->addStretch(1);
    column->addWidget(m_header);

    auto *navColumn = new QVBoxLayout;
    navColumn->setContentsMargins(S::navPadX, 0, S::navPadX, 0);
    navColumn->setSpacing(S::navSpacing);
    for (const NavEntry &entry : kNav) {
        // Each callback holds a QPointer and calls the entry's method through the member pointer.
        // A destroyed navigator makes the click a no-op.
        QPointer<AppNavigator> navigator(&nav);
        const auto open = entry.open;
        auto *item = new SidebarNavItem(
            entry.icon, QString::fromUtf8(entry.label), nav.screen() == entry.screen, dark,
            [navigator, open] {
                if (navigator)
                    ((*navigator).*open)();
            },
            this);
        m_items.append(item);
        navColumn->addWidget(item);
    }
    column->addLayout(navColumn);
    column->addStretch(1);

    m_divider = new Divider(&m_dark, this);
    column->addWidget(m_divider);

    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(S::bottomPadX, S::bottomPadY, S::bottomPadX, S::bottomPadY);
    bottom->setSpacing(S::bottomSpacing);
    QPointer<AppNavigator> navigator(&nav);
    // Starts with an empty label; syncPermissions, run from applyDark at the end of the
    // constructor, fills it.
    m_permissionRow = new SidebarBottomRow(
        TIcon::lock, QString(), dark, std::nullopt,
        [navigator] {
            if (navigator)
                navigator->openSettings(QStringLiteral("permissions"));
        },
        this);
    m_settingsRow = new SidebarBottomRow(
        TIcon::gear, QStringLiteral("Настройки"), dark, std::nullopt,
        [navigator] {
            if (navigator)
                navigator->openSettings();
        },
        this);
    bottom->addWidget(m_permissionRow);
    bottom->addWidget(m_settingsRow);
    column->addLayout(bottom);

    // The permission row is recomputed on any one of the three grant changes.
    connect(&nav, &AppNavigator::screenChanged, this, &Sidebar::syncSelection);
    connect(&perms, &PermissionManager::micGrantedChanged, this, &Sidebar::syncPermissions);
    connect(&perms, &PermissionManager::accessibilityGrantedChanged, this, &Sidebar::syncPermissions);
    connect(&perms, &PermissionManager::inputMonitoringGrantedChanged, this, &Sidebar::syncPermissions);
    // Runs for the initial colours too, and through it syncPermissions gives the permission row
    // its first content.
    applyDark();
}

void Sidebar::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    applyDark();
}

void Sidebar::applyDark()
{
    const bool dark = m_dark;
    const TTheme t(dark);
    // If no label with that name is found, the name keeps its old colour.
    if (auto *name = m_header->findChild<QLabel *>(QStringLiteral("productName"))) {
        QPalette pal = name->palette();
        pal.setColor(QPalette::WindowText, t.text());
        name->setPalette(pal);
    }
    for (SidebarNavItem *item : std::as_const(m_items))
        item->setDark(dark);
    m_permissionRow->setDark(dark);
    m_settingsRow->setDark(dark);
    // The permission row's green or amber comes from the theme, so it is recomputed with the new
    // appearance.
    syncPermissions();
    update();
}

void Sidebar::syncSelection()
{
    // m_nav becomes null if the navigator is destroyed, and then the selection is left as it is.
    if (!m_nav)
        return;
    // The index walks m_items and kNav together, which holds because both come from the same loop
    // in table order.
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setSelected(m_nav->screen() == kNav[i].screen);
}

void Sidebar::syncPermissions()
{
    if (!m_perms)
        return;
    const TTheme t(m_dark);
    // Screen recording plays no part here.
    const bool all = m_perms->micGranted() && m_perms->accessibilityGranted() && m_perms->inputMonitoringGranted();
    if (all)
        m_permissionRow->setContent(TIcon::check, QStringLiteral("Всё подключено"), t.green());
    else
        m_permissionRow->setContent(TIcon::lock, QStringLiteral("Нужны разрешения"), t.amber());
}

void Sidebar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window.
    // Only shows the application itself triggers start the account check.
    if (!event->spontaneous())
        loadAccountIfNeeded();
}

void Sidebar::loadAccountIfNeeded()
{
    // Loads only when signed in without a user yet. Nothing comes back here, so a later show
    // checks again.
    if (m_account.isLoggedIn() && !m_account.hasUser())
        m_account.refreshMe();
}
