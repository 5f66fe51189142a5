/*
 * Builds the main window's content and keeps it in step with the navigator, the desktop
 * appearance, the permission manager and an optional update service. The constructor lays out the
 * sidebar, a divider, and a column holding the banner slot and the current screen. It then creates
 * the settings overlay on top and wires the signals. Finally it calls showScreen, syncOverlay and
 * followUpdates once, so the first frame matches the current state. Each screenChanged rebuilds
 * the screen from scratch. The overlay, banner and sidebar are created once and only restyled.
 */
#include "UI/Shell/MainWindowView.h"

#include "DesignSystem/Controls/UpdateBanner.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Dictaphone/InPersonScreenContent.h"
#include "Features/Meetings/Dictaphone/NotesScreenContent.h"
#include "Features/Meetings/Library/MeetingsScreenContent.h"
#include "Platform/System/SystemAppearance.h"
#include "Services/Updates/UpdateService.h"
#include "UI/History/HistoryView.h"
#include "UI/Settings/SettingsSheet.h"
#include "UI/Shell/MainWindowStyle.h"
#include "UI/Shell/SettingsOverlay.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

namespace W = MainWindowStyle::Window;

namespace {
// The half-point line between the sidebar and the content.
class VerticalDivider : public QWidget
{
public:
    // Reads the flag through a pointer at paint time, so it follows the view's appearance without
    // a setter of its own. The bool it points to is a member of the view that parents it.
    VerticalDivider(const bool *dark, QWidget *parent)
        : QWidget(parent)
        , m_dark(dark)
    {
        setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, 0, W::dividerWidth, height()), TTheme(*m_dark).hairline());
    }

private:
    const bool *m_dark;
};
} // namespace

MainWindowView::MainWindowView(Environment env, QWidget *parent)
    : QWidget(parent)
    , m_env(std::move(env))
    , m_dark(SystemAppearance::shared().isDark())
{
    // nav, perms and store are dereferenced below and must be set. updates may be null.
    Q_ASSERT(m_env.nav && m_env.perms && m_env.store);
    setMinimumSize(W::minWidth, W::minHeight);
    setAttribute(Qt::WA_TranslucentBackground);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new Sidebar(m_dark, *m_env.nav, *m_env.perms, m_env.account, this);
    m_sidebar->setFixedWidth(W::sidebarWidth);
    row->addWidget(m_sidebar);
    row->addWidget(new VerticalDivider(&m_dark, this));

    m_column = new QWidget(this);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    m_bannerSlot = new QWidget(m_column);
    auto *bannerLayout = new QVBoxLayout(m_bannerSlot);
    bannerLayout->setContentsMargins(W::bannerPadX, W::bannerPadTop, W::bannerPadX, 0);
    m_bannerSlot->hide();
    m_columnLayout->addWidget(m_bannerSlot);
    row->addWidget(m_column, 1);

    // The close callbacks hold a QPointer, so a navigator destroyed before they fire turns the
    // close into a no-op.
    QPointer<AppNavigator> nav(m_env.nav);
    // The sheet is created without a parent, and the overlay's constructor reparents it. It, the
    // backdrop and Escape are the three paths that ask to close.
    auto *sheet = new SettingsSheet(*m_env.nav, m_env.perms, m_dark, [nav] {
        if (nav)
            nav->closeSettings();
    });
    m_overlay = new SettingsOverlay(sheet, m_dark, this);
    m_overlay->onBackdropClick = [nav] {
        if (nav)
            nav->closeSettings();
    };
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works anywhere in the window, but syncOverlay enables it only while the sheet is
    // shown.
    m_escape->setContext(Qt::WindowShortcut);
    connect(m_escape, &QShortcut::activated, this, [nav] {
        if (nav)
            nav->closeSettings();
    });

    connect(m_env.nav, &AppNavigator::screenChanged, this, &MainWindowView::showScreen);
    connect(m_env.nav, &AppNavigator::showSettingsSheetChanged, this, &MainWindowView::syncOverlay);
    connect(&SystemAppearance::shared(), &SystemAppearance::darkChanged, this, &MainWindowView::setDark);
    // Refreshing on activation catches permission changes made while the application was in the
    // background, without waiting for the next timer tick.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshPermissions();
    });
    m_permsTimer.setInterval(W::permissionRefreshMs);
    m_permsTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_permsTimer, &QTimer::timeout, this, &MainWindowView::refreshPermissions);

    // Without an update service the callbacks stay as the caller sets them, and only
    // setAvailableUpdate calls drive the banner.
    if (m_env.updates) {
        QPointer<UpdateService> updates(m_env.updates);
        onInstallUpdate = [updates] {
            if (updates)
                updates->installAvailableUpdate();
        };
        onSkipUpdate = [updates] {
            if (updates)
                updates->skipCurrentUpdate();
        };
        connect(m_env.updates, &UpdateService::changed, this, &MainWindowView::followUpdates);
    }

    // Initial sync, because the signals connected above fire only on later changes.
    showScreen();
    syncOverlay();
    followUpdates();
}

void MainWindowView::followUpdates()
{
    if (!m_env.updates)
        return;
    const auto offer = m_env.updates->availableUpdate();
    // A skipped version is offered but not shown.
    setAvailableUpdate(
        m_env.updates->updateAvailable() && offer ? std::optional<QString>(offer->version) : std::nullopt);
}

QRect MainWindowView::contentRect() const { return m_column->geometry(); }

HistoryView *MainWindowView::historyView() const { return m_history; }

void MainWindowView::setDark(bool dark)
{
    // The early return keeps a repeated value from rebuilding an unknown screen through the
    // fallback at the end of the chain.
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_sidebar->setDark(dark);
    if (m_banner)
        m_banner->setDark(dark);
    m_overlay->setDark(dark);
    // Each screen keeps its state (filter, selection, open dialogs) across the change.
    if (m_history)
        m_history->setDark(dark);
    else if (auto *meetings = qobject_cast<MeetingsScreenContent *>(m_screen.data()))
        meetings->setDark(dark);
    else if (auto *notes = qobject_cast<NotesScreenContent *>(m_screen.data()))
        notes->setDark(dark);
    else if (auto *inPerson = qobject_cast<InPersonScreenContent *>(m_screen.data()))
        inPerson->setDark(dark);
    else
        showScreen();

    // Repaints the window background; the divider picks up the new flag through its pointer on
    // that repaint.
    update();
}

void MainWindowView::setAvailableUpdate(const std::optional<QString> &version)
{
    // Only hides the slot. The banner is kept, and the next offer reuses it with a new version.
    if (!version) {
        m_bannerSlot->hide();
        return;
    }
    // Created lazily on the first offer. Its buttons read onInstallUpdate and onSkipUpdate at
    // click time, so reassigning them later still takes effect.
    if (!m_banner) {
        m_banner = new UpdateBanner(m_dark, *version, m_bannerSlot);
        m_bannerSlot->layout()->addWidget(m_banner);
        m_banner->onUpdate = [this] {
            if (onInstallUpdate)
                onInstallUpdate();
        };
        m_banner->onStay = [this] {
            if (onSkipUpdate)
                onSkipUpdate();
        };
    }
    m_banner->setVersion(*version);
    m_bannerSlot->show();
}

void MainWindowView::showScreen()
{
    // The old screen is taken out of the layout and hidden now, then deleted later so that a
    // handler still running inside it can return. m_screen becomes null once it is gone.
    if (m_screen) {
        m_columnLayout->removeWidget(m_screen);
        m_screen->hide();
        m_screen->deleteLater();
    }
    QWidget *screen = nullptr;
    // Reset before the switch so that historyView() returns null for every screen except history.
    m_history = nullptr;
    switch (m_env.nav->screen()) {
    case MainScreen::history: {
        // Only the history gets the window's side margins.
        screen = new QWidget(m_column);
        auto *pad = new QVBoxLayout(screen);
        pad->setContentsMargins(W::screenPadX, 0, W::screenPadX, 0);
        m_history = new HistoryView(*m_env.store, true, m_dark, screen);
        pad->addWidget(m_history);
        break;
    }
    case MainScreen::meetings:
        screen = new MeetingsScreenContent(m_dark, m_column);
        break;
    case MainScreen::inPerson:
        screen = new InPersonScreenContent(m_dark, m_column);
        break;
    case MainScreen::notes:
        screen = new NotesScreenContent(m_dark, m_column);
        break;
    }
    m_screen = screen;
    m_columnLayout->addWidget(screen, 1);
    screen->show();
    // A newly created child stacks above its older siblings, so the overlay is raised again to
    // stay over the new screen.
    m_overlay->raise();
}

void MainWindowView::syncOverlay()
{
    const bool shown = m_env.nav->showSettingsSheet();
    // Escape is enabled only while the sheet is shown, so otherwise the key stays free for the
    // screens.
    m_escape->setEnabled(shown);
    m_overlay->setShown(shown);
}

void MainWindowView::refreshPermissions()
{
    if (m_env.perms)
        m_env.perms->refresh();
}

void MainWindowView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Refreshes at once and then every 1500 ms, until hideEvent stops the timer.
    refreshPermissions();
    m_permsTimer.start();
}

void MainWindowView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_permsTimer.stop();
}

void MainWindowView::resizeEvent(QResizeEvent *)
{
    // While the overlay is visible it is kept covering the whole view. A hidden overlay is sized
    // again by setShown when it next opens.
    if (m_overlay->isVisible())
        m_overlay->setGeometry(rect());
}

void MainWindowView::paintEvent(QPaintEvent *)
{
    // No desktop blur for applications: the translucent window colour alone.
    QPainter p(this);
    p.fillRect(rect(), TTheme(m_dark).windowBg());
}
