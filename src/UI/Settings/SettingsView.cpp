/*
 * Lays out the settings page area: a fixed-width page bar built from the static page table, a
 * 1-pixel gap where paintEvent draws the hairline, and a scroll area holding the current page.
 * Selection flows one way. A bar tap writes the tab to the navigator, and the navigator's
 * settingsTabChanged signal drives showTab, which marks the bar and rebuilds the page only when
 * the resolved id differs. The update service's changed signal drives syncBadge, which swaps in a
 * new bar when the updates badge must appear or go.
 */
#include "UI/Settings/SettingsView.h"

#include "Core/Probes/PermissionManager.h"
#include "DesignSystem/Controls/TPillNav.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Services/Updates/UpdateService.h"
#include "UI/Shell/AppNavigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The gradient is built on a unit rectangle because only its colour stops are passed on to the bar
// items.
QGradientStops brandStops()
{
    // The bar reads only the stops; the rectangle is the tile's own.
    return TTheme::brandGradient135(QRectF(0, 0, 1, 1)).stops();
}
} // namespace

const QList<SettingsView::Page> &SettingsView::pages()
{
    // Built once on first call; the order here is the bar order, and the constructor's icon array
    // is indexed by the same positions.
    static const QList<Page> list = {
        { QStringLiteral("general"), QStringLiteral("Общие"), &makeSettingsGeneralPage },
        { QStringLiteral("recording"), QStringLiteral("Запись"), &makeSettingsRecordingPage },
        { QStringLiteral("ai"), QStringLiteral("Обработка"), &makeSettingsAIPage },
        { QStringLiteral("integrations"), QStringLiteral("Интеграции"), &makeSettingsIntegrationsPage },
        { QStringLiteral("profiles"), QStringLiteral("Профили"), &makeSettingsProfilesPage },
        { QStringLiteral("storage"), QStringLiteral("Хранение"), &makeSettingsStoragePage },
        { QStringLiteral("permissions"), QStringLiteral("Разрешения"), &makeSettingsPermissionsPage },
        { QStringLiteral("updates"), QStringLiteral("Обновления"), &makeSettingsUpdatesPage },
        { QStringLiteral("about"), QStringLiteral("О программе"), &makeSettingsAboutPage },
    };
    return list;
}

const SettingsView::Page &SettingsView::pageFor(const QString &tab)
{
    for (const Page &page : pages()) {
        if (page.id == tab)
            return page;
    }
    // Any id that matches nothing, including an empty one, falls back to the last entry, About, so
    // a caller always gets a page.
    return pages().last();
}

SettingsView::SettingsView(AppNavigator &nav, PermissionManager *perms, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_nav(nav)
    , m_perms(perms)
    , m_dark(dark)
{
    // Must keep exactly one entry per page in pages() and in the same order, since icons[i] is
    // read for each page index.
    static const TIcon icons[] = { TIcon::gear, TIcon::mic, TIcon::sparkle, TIcon::link, TIcon::gear, TIcon::lock,
        TIcon::lock, TIcon::arrow, TIcon::info };
    QList<TPillNavItem> items;
    const QGradientStops tint = brandStops();
    for (qsizetype i = 0; i < pages().size(); ++i)
        items.append({ pages()[i].id, pages()[i].label, icons[i], tint, false });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *barColumn = new QWidget(this);
    barColumn->setFixedWidth(barWidth);
    auto *barLayout = new QVBoxLayout(barColumn);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    // The bar starts on the navigator's current tab, even if that id names no page.
    m_bar = new TPillNav(items, m_nav.settingsTab(), dark, barColumn);
    barLayout->addWidget(m_bar);
    barLayout->addStretch(1);
    row->addWidget(barColumn);
    // The hairline between bar and page is painted in the gap.
    row->addSpacing(1);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    row->addWidget(m_scroll, 1);

    // The bar only writes the navigator; the page switch happens through the settingsTabChanged
    // connection below, so a tab set elsewhere takes the same path.
    m_bar->onChange = [this](const QString &id) { m_nav.setSettingsTab(id); };
    connect(&m_nav, &AppNavigator::settingsTabChanged, this, &SettingsView::showTab);
    connect(&UpdateService::shared(), &UpdateService::changed, this, &SettingsView::syncBadge);
    // Builds the first page and sets the initial badge state; m_page is still null here, so
    // showTab cannot return early.
    showTab();
    syncBadge();
}

void SettingsView::showTab()
{
    const QString tab = m_nav.settingsTab();
    m_bar->setActive(tab);
    const Page &page = pageFor(tab);
    // Compares the resolved id, so switching between two unknown ids, or from "about" to an
    // unknown id, keeps the About page without rebuilding it.
    if (m_page && page.id == m_shownId)
        return;
    m_shownId = page.id;

    // The old page goes at once: it may hold key captures or sound streams.
    delete m_scroll->takeWidget();
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(26, 4, 26, 26);
    column->setSpacing(0);
    // The holder owns the new page, so deleting the holder on the next switch also destroys the
    // page and clears the m_page QPointer.
    m_page = page.make(SettingsPageContext { m_dark, m_perms }, holder);
    column->addWidget(m_page);
    column->addStretch(1);
    m_scroll->setWidget(holder);
    // setWidget() turns the fill on; the sheet's own background shows through.
    holder->setAutoFillBackground(false);
}

void SettingsView::syncBadge()
{
    // Starts from the bar's current items so only the badge flags change; the badge goes only on
    // the "updates" item and only while an update is available.
    QList<TPillNavItem> items = m_bar->items();
    const bool badge = UpdateService::shared().updateAvailable();
    bool changed = false;
    for (TPillNavItem &item : items) {
        const bool want = item.id == QLatin1String("updates") && badge;
        changed |= item.showBadge != want;
        item.showBadge = want;
    }
    // Unchanged flags leave the bar alone, so repeated changed signals with the same availability
    // do not rebuild it.
    if (!changed)
        return;
    // TPillNav takes its items at construction; a new bar carries the badge.
    auto *fresh = new TPillNav(items, m_nav.settingsTab(), m_dark, m_bar->parentWidget());
    // The tap handler is copied over so the new bar still writes the navigator.
    fresh->onChange = m_bar->onChange;
    // Swaps the new bar into the old one's place in the bar column's layout, keeping the stretch
    // below it.
    m_bar->parentWidget()->layout()->replaceWidget(m_bar, fresh);
    delete m_bar;
    m_bar = fresh;
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The permission manager is optional; with one, its state is refreshed each time the view is
    // shown.
    if (m_perms)
        m_perms->refresh();
}

void SettingsView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Draws the hairline 0.5 pixel wide at x = barWidth, inside the 1-pixel spacing that follows
    // the bar column.
    p.fillRect(QRectF(barWidth, 0, 0.5, height()), TTheme(m_dark).hairline());
}
