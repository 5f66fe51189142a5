/*
 * Builds the updates page from two host widgets that are emptied and refilled. rebuildCheck
 * redraws the version card from the update service's state on each changed signal, and rebuildList
 * redraws the release list from the loading flag, the error and the fetched releases. loadFeed
 * fetches the list on each non-spontaneous show through the injected loader, and a generation
 * counter keeps only the newest answer. Every button here only calls into the update service. The
 * texts last shown are kept in m_actionTitle, m_bannerText and m_listText for the accessors.
 */
#include "UI/Settings/Updates/SettingsUpdatesView.h"

#include "Core/Session/AuthSession.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TCard.h"
#include "DesignSystem/Controls/TH1.h"
#include "DesignSystem/Controls/TSpinner.h"
#include "DesignSystem/Icons/TIconView.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "UI/Settings/Updates/ReleaseCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// What the status line and the offer call the updater: the program itself.
const QString kUpdaterName = QStringLiteral("Talvona");

// Plain text format keeps server text, such as error messages, from being read as markup; the
// default null parent lets the result be added to a layout that reparents it.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// Takes the colour by value, so the caller's colour is left as it was.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// A rounded box behind a banner: filled or not, with a thin inner border.
class BannerBox : public QWidget
{
public:
    BannerBox(QColor fill, QColor border, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_fill(fill)
        , m_border(border)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border, 0.5));
        p.setBrush(m_fill);
        // Inset by a quarter pixel so the 0.5-wide border falls fully inside the widget and is not
        // clipped at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
    }

private:
    QColor m_fill, m_border;
};

// The round badge with the sparkle.
class Badge : public QWidget
{
public:
    Badge(bool dark, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_dark(dark)
    {
        setFixedSize(46, 46);
        const TTheme t(dark);
        auto *icon = new TIconView(TIcon::sparkle, 19, t.accent(), this);
        // Centres the icon in the 46-pixel circle from its size hint; for a 19-pixel hint the
        // offset is (46 - 19) / 2 = 13 on each axis.
        icon->move((46 - icon->sizeHint().width()) / 2, (46 - icon->sizeHint().height()) / 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TTheme t(m_dark);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The tint is stronger in dark mode, 18 percent against 14 percent in light mode.
        p.setBrush(withAlpha(t.accent(), m_dark ? 0.18 : 0.14));
        p.drawEllipse(rect());
    }

private:
    bool m_dark;
};

// Deletes only child widgets; the host's layout is not a widget and survives, so each rebuild can
// add to it again. This is why both hosts get their layouts once in the constructor.
void clear(QWidget *host)
{
    for (QObject *child : host->children())
        if (child->isWidgetType())
            delete child;
}

} // namespace

SettingsUpdatesView::SettingsUpdatesView(UpdateService &updater, bool dark, LoadFeed loadFeed, QWidget *parent)
    : QWidget(parent)
    , m_updater(updater)
    , m_dark(dark)
    , m_load(std::move(loadFeed))
    , m_checkHost(new QWidget(this))
    , m_listHost(new QWidget(this))
{
    // Without an injected loader the list comes from the shared auth session's network access and
    // base address.
    if (!m_load) {
        m_load = [](ReleaseFeedClient::Done done) {
            AuthSession &session = AuthSession::shared();
            ReleaseFeedClient::load(session.network(), session.baseURL(), std::move(done));
        };
    }
    const TTheme t(dark);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TH1(QStringLiteral("Обновления"), QStringLiteral("Версия и история"), dark));
    // Zero-margin layouts on both hosts, created once; later rebuilds only empty the hosts and add
    // a fresh child to these layouts.
    new QVBoxLayout(m_checkHost);
    m_checkHost->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_checkHost);
    column->addSpacing(18);
    QLabel *heading = plainLabel(
        QStringLiteral("ЧТО МЕНЯЛОСЬ"), TFont::kerned(TFont::display(11, QFont::DemiBold), 0.5), t.textMuted());
    column->addWidget(heading);
    column->addSpacing(10);
    new QVBoxLayout(m_listHost);
    m_listHost->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_listHost);
    column->addStretch(1);

    // Only the check card follows the update service; the release list changes only through
    // loadFeed.
    connect(&m_updater, &UpdateService::changed, this, &SettingsUpdatesView::rebuildCheck);
    rebuildCheck();
    // m_loadingFeed starts true, so the list first shows the loading row until the first show
    // starts a real load.
    rebuildList();
}

QString SettingsUpdatesView::statusLine(const std::optional<QDateTime> &lastCheckedAt)
{
    // Without a recorded check time the line says the program watches for updates on its own,
    // naming it through kUpdaterName.
    if (!lastCheckedAt)
        return kUpdaterName + QStringLiteral(" следит за обновлениями автоматически");
    // Shown in local time as HH:mm; a check at 06:05 UTC on a machine at UTC+3 reads "проверено в
    // 09:05".
    return QStringLiteral("проверено в ")
        + QLocale(QLocale::Russian, QLocale::Russia).toString(lastCheckedAt->toLocalTime(), QStringLiteral("HH:mm"));
}

QString SettingsUpdatesView::offerText(const UpdateService::AvailableUpdate &update)
{
    QString size;
    // The size part is added only for a known size above zero; a missing or zero size leaves the
    // text without the " · " part.
    if (update.downloadSizeBytes && *update.downloadSizeBytes > 0)
        size = QStringLiteral(" · ") + ReleaseFeed::sizeText(*update.downloadSizeBytes);
    // Nothing is installed by the program: the download page opens instead.
    return QStringLiteral("Доступна версия ") + update.version + QStringLiteral(" (build ") + update.buildNumber
        + QStringLiteral(")") + size + QStringLiteral(". Нажмите «Обновить» — ") + kUpdaterName
        + QStringLiteral(" откроет страницу загрузки в браузере.");
}

QString SettingsUpdatesView::actionTitle() const { return m_actionTitle; }
QString SettingsUpdatesView::bannerText() const { return m_bannerText; }
QString SettingsUpdatesView::listText() const { return m_listText; }

void SettingsUpdatesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows, such as restoring a minimized window, do not reload; a show driven by the
    // program, such as switching to this page, does.
    if (!event->spontaneous())
        loadFeed();
}

void SettingsUpdatesView::rebuildCheck()
{
    using Phase = UpdateService::Phase;
    const TTheme t(m_dark);
    const UpdateService::State state = m_updater.state();
    // The offer needs both the Available phase and an update record; Available with no record
    // falls through to the plain check button.
    const bool offered = state.phase == Phase::Available && state.update;
    // An offered update that the service no longer reports as available is treated as skipped and
    // gets the quieter banner.
    const bool skipped = offered && !m_updater.updateAvailable();

    // Deletes the previous card with its buttons before building the new one.
    clear(m_checkHost);
    auto *body = new QWidget;
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(new Badge(m_dark));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(plainLabel(
        QStringLiteral("Talvona ") + m_updater.currentVersion(), TFont::display(14.5, QFont::DemiBold), t.text()));
    texts->addWidget(plainLabel(QStringLiteral("build ") + m_updater.currentBuild() + QStringLiteral(" · ")
            + statusLine(m_updater.lastCheckedAt()),
        TFont::display(12, QFont::Normal), t.textMuted()));
    row->addLayout(texts);
    row->addStretch(1);

    // Builds a small button with this view's theme; each action captures only the service pointer,
    // never the view.
    const auto button = [this](const QString &title, std::optional<TIcon> icon, bool primary, bool ghost,
                            std::function<void()> action) {
        TButton::Options o;
        o.title = title;
        o.icon = icon;
        o.primary = primary;
        o.ghost = ghost;
        o.dark = m_dark;
        o.size = TButton::TButtonSize::sm;
        o.action = std::move(action);
        return new TButton(o);
    };
    UpdateService *updater = &m_updater;
    // Busy phases show a spinner instead of a button; ReadyToInstall offers the relaunch, and
    // every other phase offers either the install or a new check.
    switch (state.phase) {
    case Phase::Checking:
    case Phase::Downloading:
    case Phase::Extracting: {
        auto *busy = new QWidget;
        auto *busyRow = new QHBoxLayout(busy);
        busyRow->setContentsMargins(12, 6, 12, 6);
        busyRow->setSpacing(6);
        busyRow->addWidget(new TSpinner(11, t.textMuted()));
        busyRow->addWidget(plainLabel(QStringLiteral("Работаем…"), TFont::display(12, QFont::DemiBold), t.textMuted()));
        row->addWidget(busy);
        // An empty title while busy is what actionTitle() reports, so tests can tell the busy row
        // from a button.
        m_actionTitle.clear();
        break;
    }
    // The download is finished here, and the button asks the service to confirm the install and
    // relaunch.
    case Phase::ReadyToInstall:
        m_actionTitle = QStringLiteral("Перезапустить");
        row->addWidget(
            button(m_actionTitle, TIcon::arrow, true, false, [updater] { updater->confirmInstallAndRelaunch(); }));
        break;
    default:
        // A skipped update keeps the check button in the row; installing it is still possible from
        // the skipped banner below.
        if (offered && !skipped) {
            m_actionTitle = QStringLiteral("Обновить и перезапустить");
            row->addWidget(
                button(m_actionTitle, TIcon::arrow, true, false, [updater] { updater->installAvailableUpdate(); }));
        } else {
            m_actionTitle = QStringLiteral("Проверить обновления");
            row->addWidget(button(m_actionTitle, TIcon::arrow, true, false, [updater] { updater->checkNow(); }));
        }
    }
    column->addLayout(row);

    // Cleared first so that phases with no banner, such as Checking or Available without an update
    // record, report an empty text.
    m_bannerText.clear();
    // The offer banner has two buttons, one to install now and one that calls skipCurrentUpdate,
    // after which the next rebuild shows the skipped banner.
    if (offered && !skipped) {
        auto *box = new BannerBox(withAlpha(t.green(), 0.12), withAlpha(t.green(), 0.35));
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(10, 10, 10, 10);
        inner->setSpacing(10);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        auto *arrow = new TIconView(TIcon::arrow, 12, t.green());
        line->addWidget(arrow, 0, Qt::AlignTop);
        m_bannerText = offerText(*state.update);
        QLabel *offer = plainLabel(m_bannerText, TFont::display(12.5, QFont::Normal), t.text());
        offer->setWordWrap(true);
        line->addWidget(offer, 1);
        inner->addLayout(line);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addWidget(button(QStringLiteral("Обновить сейчас"), TIcon::arrow, true, false,
            [updater] { updater->installAvailableUpdate(); }));
        buttons->addWidget(button(QStringLiteral("Остаться на этой версии"), std::nullopt, false, true,
            [updater] { updater->skipCurrentUpdate(); }));
        buttons->addStretch(1);
        inner->addLayout(buttons);
        column->addWidget(box);
    } else if (skipped) {
        // A transparent fill with only a faint border makes this banner quieter than the green
        // offer.
        auto *box = new BannerBox(Qt::transparent, withAlpha(t.textMuted(), 0.2));
        auto *inner = new QHBoxLayout(box);
        inner->setContentsMargins(10, 10, 10, 10);
        inner->setSpacing(8);
        m_bannerText = QStringLiteral("Вы остались на текущей версии. Доступно обновление ") + state.update->version
            + QStringLiteral(".");
        QLabel *text = plainLabel(m_bannerText, TFont::display(12.5, QFont::Normal), t.textMuted());
        text->setWordWrap(true);
        inner->addWidget(text, 1);
        inner->addSpacing(8);
        inner->addWidget(button(
            QStringLiteral("Обновить"), std::nullopt, false, true, [updater] { updater->installAvailableUpdate(); }));
        column->addWidget(box);
    } else if (state.phase == Phase::Downloading || state.phase == Phase::Extracting) {
        // Only Downloading and Extracting get a progress line; Checking shows just the spinner in
        // the row above.
        m_bannerText = state.phase == Phase::Downloading ? QStringLiteral("Скачиваем обновление…")
                                                         : QStringLiteral("Распаковываем…");
        column->addWidget(plainLabel(m_bannerText, TFont::display(12, QFont::Normal), t.textMuted()));
        auto *bar = new QProgressBar;
        bar->setRange(0, 1000);
        // Progress is taken as a fraction from 0 to 1 and mapped onto 0 to 1000, so 0.4567 shows
        // as 456; values outside the range are clamped first.
        bar->setValue(int(std::clamp(state.progress, 0.0, 1.0) * 1000));
        bar->setTextVisible(false);
        column->addWidget(bar);
    } else if (state.phase == Phase::UpToDate) {
        // A plain label with no box when the service reports that the installed version is
        // current.
        m_bannerText = QStringLiteral("У вас актуальная версия");
        column->addWidget(plainLabel(m_bannerText, TFont::display(12.5, QFont::Normal), t.textMuted()));
    } else if (state.phase == Phase::Failed) {
        // The service's message is appended after the prefix and wraps when long.
        m_bannerText = QStringLiteral("Ошибка проверки: ") + state.message;
        QLabel *failed = plainLabel(m_bannerText, TFont::display(12, QFont::Normal), t.red());
        failed->setWordWrap(true);
        column->addWidget(failed);
    }
    // The new card becomes the host's only child, since clear() removed the old one.
    m_checkHost->layout()->addWidget(new TCard(m_dark, 18, body));
}

void SettingsUpdatesView::rebuildList()
{
    const TTheme t(m_dark);
    // The whole list region is replaced each time, so the spinner, error or cards of the previous
    // state do not remain.
    clear(m_listHost);
    auto *region = new QWidget;
    auto *column = new QVBoxLayout(region);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Loading wins over an error or an older list, so a reload shows the spinner even when
    // releases are already held.
    if (m_loadingFeed) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 14, 0, 14);
        row->addStretch(1);
        row->addWidget(new TSpinner(11, t.textMuted()));
        m_listText = QStringLiteral("Загружаем список релизов…");
        row->addWidget(plainLabel(m_listText, TFont::display(12.5, QFont::Normal), t.textMuted()));
        row->addStretch(1);
        column->addLayout(row);
    } else if (m_releasesError) {
        // The error text already carries its prefix from loadFeed and is shown as it stands.
        m_listText = *m_releasesError;
        QLabel *error = plainLabel(m_listText, TFont::display(12.5, QFont::Normal), t.red());
        error->setWordWrap(true);
        column->addWidget(error);
    } else if (m_releases.empty()) {
        // An empty list with no error means the feed answered with no releases.
        m_listText = QStringLiteral("Пока нет опубликованных релизов.");
        column->addWidget(plainLabel(m_listText, TFont::display(12.5, QFont::Normal), t.textMuted()));
    } else {
        // While cards are shown, listText() reports an empty string.
        m_listText.clear();
        for (const ReleaseFeedItem &item : m_releases)
            column->addWidget(new ReleaseCard(item, m_updater.currentVersion(), m_dark));
    }
    m_listHost->layout()->addWidget(region);
}

void SettingsUpdatesView::loadFeed()
{
    // Marks the list as loading before the request, so the spinner shows even if the loader calls
    // back at once.
    m_loadingFeed = true;
    rebuildList();
    // Each load takes a new number; only the callback holding the latest number may change the
    // list.
    const int generation = ++m_loadGeneration;
    // The QPointer turns null when the page is destroyed, so a late answer cannot touch a deleted
    // widget.
    QPointer<SettingsUpdatesView> self(this);
    m_load([self, generation](ReleaseFeedClient::Result result) {
        // An answer for a page gone, or for a load a newer one replaced, is dropped.
        if (!self || generation != self->m_loadGeneration)
            return;
        // A successful answer replaces the held list and clears any earlier error.
        if (result.releases) {
            self->m_releases = std::move(*result.releases);
            self->m_releasesError.reset();
        } else {
            // On failure the previous releases stay in m_releases, but the error branch of
            // rebuildList takes precedence over them.
            self->m_releasesError = QStringLiteral("Не удалось загрузить список релизов: ") + result.error;
        }
        // Loading ends whatever the outcome, so the list leaves the spinner state.
        self->m_loadingFeed = false;
        self->rebuildList();
    });
}
