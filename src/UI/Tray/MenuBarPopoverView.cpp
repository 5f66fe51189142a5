/*
 * Builds the tray pop-up card in one of three layouts chosen from the coordinators' phases and
 * paints the card's fill, rim and dividers itself. Every coordinator or update signal throws the
 * content widget away and builds it again, then emits contentChanged with a new size. Only the
 * elapsed label is updated in place, from the recorders' ticks. Clicks go through call() to the
 * Actions members, and an empty one is ignored.
 */
#include "UI/Tray/MenuBarPopoverView.h"

#include "DesignSystem/Controls/TKeyCap.h"
#include "DesignSystem/Controls/UpdateBanner.h"
#include "DesignSystem/Icons/TIconView.h"
#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Features/Meetings/Dictaphone/DictaphoneCoordinator.h"
#include "Services/Updates/UpdateService.h"
#include "UI/Tray/MenuBarStyle.h"
#include "UI/Tray/MenuBarTexts.h"
#include "UI/Tray/MenuItemRow.h"
#include "UI/Tray/PopoverTileRow.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace P = MenuBarStyle::Popup;

MenuBarPopoverView::MenuBarPopoverView(Inputs inputs, Actions actions, MeetingCoordinator &meetings,
    DictaphoneCoordinator &dictaphone, UpdateService &updater, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_act(std::move(actions))
    , m_meetings(meetings)
    , m_dictaphone(dictaphone)
    , m_updater(updater)
{
    // The width never changes, and sizeHint measures the height at this same width.
    setFixedWidth(int(P::width));
    m_outer = new QVBoxLayout(this);
    const int pad = int(P::padding);
    m_outer->setContentsMargins(pad, pad, pad, pad);
    m_outer->setSpacing(0);

    // Any of these signals rebuilds the whole content, which can switch the layout while the
    // pop-up is open.
    connect(&meetings, &MeetingCoordinator::phaseChanged, this, &MenuBarPopoverView::rebuild);
    connect(&dictaphone, &DictaphoneCoordinator::phaseChanged, this, &MenuBarPopoverView::rebuild);
    connect(&dictaphone, &DictaphoneCoordinator::activeSourceChanged, this, &MenuBarPopoverView::rebuild);
    connect(&updater, &UpdateService::changed, this, &MenuBarPopoverView::rebuild);
    // m_elapsed is null outside a recording header, for example during a countdown, so ticks are
    // then dropped.
    auto follow = [this](double elapsed) {
        if (m_elapsed)
            m_elapsed->setText(MenuBarTexts::formatElapsed(elapsed));
    };
    connect(&meetings.recorder(), &MeetingRecorder::elapsedChanged, this, [this, follow](double e) {
        // Both recorders can tick, so each one only updates the label of its own layout.
        if (m_layout == Layout::meetingControls)
            follow(e);
    });
    connect(&dictaphone.recorder(), &MeetingRecorder::elapsedChanged, this, [this, follow](double e) {
        if (m_layout == Layout::dictaphoneControls)
            follow(e);
    });
    rebuild();
}

MenuBarPopoverView::Layout MenuBarPopoverView::chosenLayout() const
{
    // A running call recording beats the dictaphone.
    if (m_meetings.phase().isActive())
        return Layout::meetingControls;
    if (m_dictaphone.phase().isActive())
        return Layout::dictaphoneControls;
    return Layout::standardMenu;
}

QSize MenuBarPopoverView::sizeHint() const
{
    // The layout's own hint would measure wrapping content at its widest,
    // one line each, and leave it too little height at the fixed width.
    const int width = int(P::width);
    // Wrapping rows report height-for-width, so the height is measured at the fixed width;
    // otherwise the plain hint height is used.
    if (m_outer->hasHeightForWidth())
        return QSize(width, m_outer->totalHeightForWidth(width));
    return QSize(width, m_outer->totalSizeHint().height());
}

void MenuBarPopoverView::call(const std::function<void()> &action) const
{
    // An action the owner left empty does nothing.
    if (action)
        action();
}

void MenuBarPopoverView::rebuild()
{
    // The old content may be the sender of the click that got us here.
    if (m_content) {
        // deleteLater keeps the old widget alive until the event loop runs again, so it is hidden
        // and removed from the layout now to keep it out of sight and out of the size.
        m_content->hide();
        m_outer->removeWidget(m_content);
        m_content->deleteLater();
    }
    // The old dividers and label still exist until deletion, so they are cleared here; otherwise
    // paintEvent would draw old divider lines and ticks would write into a dead label.
    m_dividers.clear();
    m_elapsed = nullptr;
    m_content = new QWidget(this);
    auto *box = new QVBoxLayout(m_content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // m_layout is set before building, so the elapsed handlers already check the new layout.
    m_layout = chosenLayout();
    switch (m_layout) {
    case Layout::meetingControls:
        buildMeetingControls(box);
        break;
    case Layout::dictaphoneControls:
        buildDictaphoneControls(box);
        break;
    case Layout::standardMenu:
        buildStandardMenu(box);
        break;
    }
    m_outer->addWidget(m_content);
    m_content->show();
    // Not adjustSize(): while it has no panel yet the view is a window, which
    // that would keep within two thirds of the screen's height, cutting the
    // bottom of a tall menu on a small screen.
    resize(sizeHint());
    update();
    // Emitted after resizing, so a listener reads the new size.
    Q_EMIT contentChanged();
}

void MenuBarPopoverView::addHeader(
    QVBoxLayout *box, bool tileWaveform, const QString &title, const QString &subtitle, bool recording, double elapsed)
{
    // Headers are tinted red in both recording layouts, whatever the phase.
    const TTheme t(m_in.dark);
    PopoverTileRow::Options o;
    o.padding = P::tileRowPadding;
    o.spacing = P::tileRowSpacing;
    o.radius = P::tileRowRadius;
    QColor tint = t.red();
    tint.setAlphaF(P::headerTintAlpha);
    o.background = tint;
    o.tileSize = P::tile;
    o.tileRadius = P::tileRadius;
    o.tileIconSize = P::tileIconSize;
    o.tileFill = t.red();
    o.tileIcon = tileWaveform ? TIcon::waveform : TIcon::micFill;
    o.tileIconColor = Qt::white;
    o.title = title;
    o.titleFont = TFont::display(P::titleSize, QFont::DemiBold);
    o.titleColor = t.text();
    o.subtitle = subtitle;
    o.subtitleFont = TFont::display(P::subtitleSize, QFont::Normal);
    o.subtitleColor = t.textMuted();
    o.textSpacing = P::textSpacing;
    o.titleLines = 1;
    o.subtitleLines = 1;
    o.clickable = false;
    QLabel *elapsedLabel = nullptr;
    // The timer label exists only while recording; otherwise m_elapsed becomes null below and the
    // ticks are ignored.
    if (recording) {
        elapsedLabel = new QLabel(MenuBarTexts::formatElapsed(elapsed));
        elapsedLabel->setObjectName(QStringLiteral("elapsed"));
        elapsedLabel->setFont(TFont::mono(P::elapsedSize));
        QPalette pal = elapsedLabel->palette();
        pal.setColor(QPalette::WindowText, t.text());
        elapsedLabel->setPalette(pal);
    }
    auto *header = new PopoverTileRow(o, elapsedLabel, m_content);
    header->setObjectName(QStringLiteral("header"));
    m_elapsed = elapsedLabel;
    box->addWidget(header);
    box->addSpacing(int(P::headerGap));
}

void MenuBarPopoverView::addDivider(QVBoxLayout *box)
{
    // Painted by the card (a half-point line); this keeps its place.
    auto *divider = new QWidget(m_content);
    // Reserves the gap on both sides plus the line, rounded up to whole pixels; paintEvent draws
    // the line at the vertical middle.
    divider->setFixedHeight(int(std::ceil(2 * P::dividerGap + P::dividerThickness)));
    // The placeholder takes no mouse events.
    divider->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dividers << divider;
    box->addWidget(divider);
}

// Both control layouts end with the same settings and quit rows under a divider.
void MenuBarPopoverView::addControlsTail(QVBoxLayout *box)
{
    addDivider(box);
    auto *settings = new MenuItemRow(
        { TIcon::gear, QStringLiteral("Настройки"), QStringLiteral("⌘,"), false, false, m_in.dark }, m_content);
    connect(settings, &QAbstractButton::clicked, this, [this] { call(m_act.onSettings); });
    box->addWidget(settings);
    auto *quit = new MenuItemRow(
        { std::nullopt, QStringLiteral("Выйти"), QStringLiteral("⌘Q"), true, false, m_in.dark }, m_content);
    connect(quit, &QAbstractButton::clicked, this, [this] { call(m_act.onQuit); });
    box->addWidget(quit);
}

void MenuBarPopoverView::buildMeetingControls(QVBoxLayout *box)
{
    using K = MeetingCoordinator::Phase::Kind;
    const auto phase = m_meetings.phase();
    addHeader(box, false, MenuBarTexts::meetingTitle(phase), MenuBarTexts::meetingSubtitle(phase),
        phase.kind == K::recording, m_meetings.recorder().elapsed());
    MenuItemRow *action = nullptr;
    // The recording and countdown phases get stop and cancel; any other active phase offers to
    // open the calls.
    if (phase.kind == K::recording) {
        action = new MenuItemRow(
            { TIcon::xMark, QStringLiteral("Остановить и сохранить"), std::nullopt, false, false, m_in.dark },
            m_content);
        connect(action, &QAbstractButton::clicked, this, [this] { call(m_act.onMeetingStop); });
    } else if (phase.kind == K::countdown) {
        action = new MenuItemRow(
            { TIcon::xMark, QStringLiteral("Отменить"), std::nullopt, true, false, m_in.dark }, m_content);
        connect(action, &QAbstractButton::clicked, this, [this] { call(m_act.onMeetingCancel); });
    } else {
        action = new MenuItemRow(
            { TIcon::micFill, QStringLiteral("Открыть созвон"), std::nullopt, false, false, m_in.dark }, m_content);
        connect(action, &QAbstractButton::clicked, this, [this] { call(m_act.onMeetings); });
    }
    box->addWidget(action);
    addControlsTail(box);
}

void MenuBarPopoverView::buildDictaphoneControls(QVBoxLayout *box)
{
    using K = DictaphoneCoordinator::Phase::Kind;
    const auto phase = m_dictaphone.phase();
    // The source decides both the header icon and which window the open action shows.
    const MeetingSource source = MenuBarTexts::dictaphoneSource(phase, m_dictaphone.activeSource());
    const bool inPerson = source == MeetingSource::inPerson;
    // The tile shows the waveform for a voice note and the microphone for an in-person meeting.
    addHeader(box, !inPerson, MenuBarTexts::dictaphoneTitle(phase, source),
        MenuBarTexts::dictaphoneSubtitle(phase, source), phase.kind == K::recording, m_dictaphone.recorder().elapsed());
    MenuItemRow *action = nullptr;
    if (phase.kind == K::recording) {
        action = new MenuItemRow(
            { TIcon::xMark, QStringLiteral("Остановить и сохранить"), std::nullopt, false, false, m_in.dark },
            m_content);
        connect(action, &QAbstractButton::clicked, this, [this] { call(m_act.onDictaphoneStop); });
    } else if (phase.kind == K::countdown) {
        action = new MenuItemRow(
            { TIcon::xMark, QStringLiteral("Отменить"), std::nullopt, true, false, m_in.dark }, m_content);
        connect(action, &QAbstractButton::clicked, this, [this] { call(m_act.onDictaphoneCancel); });
    } else if (inPerson) {
        action = new MenuItemRow(
            { TIcon::micFill, QStringLiteral("Открыть встречу"), std::nullopt, false, false, m_in.dark }, m_content);
        connect(action, &QAbstractButton::clicked, this, [this] { call(m_act.onShowInPerson); });
    } else {
        action = new MenuItemRow(
            { TIcon::waveform, QStringLiteral("Открыть заметку"), std::nullopt, false, false, m_in.dark }, m_content);
        connect(action, &QAbstractButton::clicked, this, [this] { call(m_act.onShowNotes); });
    }
    box->addWidget(action);
    addControlsTail(box);
}

void MenuBarPopoverView::buildStandardMenu(QVBoxLayout *box)
{
    const TTheme t(m_in.dark);
    const auto update = m_updater.availableUpdate();
    // The banner needs both the flag and an update to name.
    if (m_updater.updateAvailable() && update) {
        auto *banner = new UpdateBanner(m_in.dark, update->version, m_content);
        banner->setObjectName(QStringLiteral("updateBanner"));
        // The banner talks to the service directly through a pointer, not through the owner's
        // Actions.
        UpdateService *updater = &m_updater;
        banner->onUpdate = [updater] { updater->installAvailableUpdate(); };
        banner->onStay = [updater] { updater->skipCurrentUpdate(); };
        box->addWidget(banner);
        box->addSpacing(int(P::sectionGap));
    }

    // A returned detail text means some part of global recording is off; that text becomes the
    // warning's subtitle.
    if (const auto detail
        = MenuBarTexts::warningDetail(m_in.hotkeyActive, m_in.inputMonitoringGranted, m_in.accessibilityGranted)) {
        PopoverTileRow::Options o;
        o.padding = P::warnPadding;
        o.spacing = P::tileRowSpacing;
        o.radius = P::tileRowRadius;
        QColor tint = t.red();
        tint.setAlphaF(P::warnTintAlpha);
        o.background = tint;
        o.tileSize = P::warnTile;
        o.tileRadius = P::warnTileRadius;
        o.tileIconSize = P::warnIconSize;
        o.tileFill = t.red();
        o.tileIcon = TIcon::lock;
        o.tileIconColor = Qt::white;
        o.title = QStringLiteral("Глобальная запись выключена");
        o.titleFont = TFont::display(P::warnTitleSize, QFont::DemiBold);
        o.titleColor = t.text();
        o.subtitle = *detail;
        o.subtitleFont = TFont::display(P::warnDetailSize, QFont::Normal);
        o.subtitleColor = t.textMuted();
        o.textSpacing = P::warnTextSpacing;
        o.titleLines = P::warnMaxLines;
        o.subtitleLines = P::warnMaxLines;
        o.trailingMinGap = P::warnSpacerMin;
        // The chevron trails the texts; trailingMinGap keeps it apart from wrapped lines.
        auto *warning = new PopoverTileRow(o, new TIconView(TIcon::chevRight, P::chevronSize, t.text()), m_content);
        warning->setObjectName(QStringLiteral("permissionWarning"));
        connect(warning, &QAbstractButton::clicked, this, [this] { call(m_act.onOpenPermissions); });
        box->addWidget(warning);
        box->addSpacing(int(P::sectionGap));
    }

    PopoverTileRow::Options o;
    o.padding = P::tileRowPadding;
    o.spacing = P::tileRowSpacing;
    o.radius = P::tileRowRadius;
    o.background = t.accentSoft();
    o.tileSize = P::tile;
    o.tileRadius = P::tileRadius;
    o.tileIconSize = P::tileIconSize;
    o.tileFill = t.accent();
    QColor glow = t.accent();
    glow.setAlphaF(P::accentGlowAlpha);
    o.tileGlow = glow;
    o.tileIcon = TIcon::micFill;
    o.tileIconColor = TTheme::onAccent();
    o.title = QStringLiteral("Записать");
    o.titleFont = TFont::display(P::titleSize, QFont::DemiBold);
    o.titleColor = t.text();
    o.titleLines = 1;
    o.subtitle = MenuBarTexts::testRecordSubtitle(m_in.hotkeyActive);
    o.subtitleFont = TFont::display(P::subtitleSize, QFont::Normal);
    o.subtitleColor = t.textMuted();
    o.textSpacing = P::textSpacing;
    auto *cap = new TKeyCap(MenuBarTexts::pcShortcut(m_in.hotkeyLabel), m_in.dark, true);
    cap->setObjectName(QStringLiteral("hotkeyCap"));
    auto *test = new PopoverTileRow(o, cap, m_content);
    test->setObjectName(QStringLiteral("testRecord"));
    connect(test, &QAbstractButton::clicked, this, [this] { call(m_act.onTestRecord); });
    box->addWidget(test);
    box->addSpacing(int(P::sectionGap));

    // A pointer to an Actions member lets one loop wire each row; the member is read at click time
    // from m_act.
    struct RowSpec
    {
        TIcon icon;
        const char *label;
        const char *shortcut;
        bool badge;
        std::function<void()> Actions::*action;
    };
    const RowSpec rows[] = {
        { TIcon::history, "История", "⌘H", false, &Actions::onHistory },
        { TIcon::video, "Созвоны", nullptr, false, &Actions::onMeetings },
        { TIcon::micFill, "Встречи", nullptr, false, &Actions::onShowInPerson },
        { TIcon::waveform, "Заметки", nullptr, false, &Actions::onShowNotes },
        { TIcon::gear, "Настройки", "⌘,", m_updater.updateAvailable(), &Actions::onSettings },
    };
    for (const RowSpec &spec : rows) {
        MenuItemRow::Options ro { spec.icon, QString::fromUtf8(spec.label), std::nullopt, false, spec.badge,
            m_in.dark };
        // A null shortcut leaves the row without one.
        if (spec.shortcut)
            ro.shortcut = QString::fromUtf8(spec.shortcut);
        auto *row = new MenuItemRow(ro, m_content);
        const auto member = spec.action;
        connect(row, &QAbstractButton::clicked, this, [this, member] { call(m_act.*member); });
        box->addWidget(row);
    }
    addDivider(box);
    auto *about = new MenuItemRow(
        { TIcon::info, QStringLiteral("О программе"), std::nullopt, false, false, m_in.dark }, m_content);
    connect(about, &QAbstractButton::clicked, this, [this] { call(m_act.onAbout); });
    box->addWidget(about);
    auto *quit = new MenuItemRow(
        { std::nullopt, QStringLiteral("Выйти"), QStringLiteral("⌘Q"), true, false, m_in.dark }, m_content);
    connect(quit, &QAbstractButton::clicked, this, [this] { call(m_act.onQuit); });
    box->addWidget(quit);
}

// The card is painted here, not by child widgets: a rounded fill, then the rim, then each divider
// line.
void MenuBarPopoverView::paintEvent(QPaintEvent *)
{
    const TTheme t(m_in.dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath card;
    card.addRoundedRect(r, P::radius, P::radius);
    QColor fill = t.windowBg();
    if (m_in.opaqueCard)
        fill.setAlphaF(1.0);
    p.fillPath(card, fill);
    // The rim is inset by half its width so the whole stroke stays inside the widget: a 1-point
    // rim is drawn 0.5 in, with its radius 0.5 smaller.
    const qreal half = P::rimWidth / 2;
    const QColor rim
        = m_in.dark ? colorFromHex(0xFFFFFF, P::rimAlphaDark) : colorFromHex(P::rimLight, P::rimAlphaLight);
    p.setPen(QPen(rim, P::rimWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(half, half, -half, -half), P::radius - half, P::radius - half);

    p.setPen(Qt::NoPen);
    p.setBrush(t.hairline());
    for (const auto &divider : m_dividers) {
        // Dividers are tracked by QPointer, so one already deleted is skipped.
        if (!divider)
            continue;
        // The divider lives inside m_content, so its position is mapped into this widget's
        // coordinates before the line is drawn, inset on both sides.
        const QRectF g(divider->mapTo(this, QPoint(0, 0)), divider->size());
        p.drawRect(QRectF(g.left() + P::dividerInset, g.center().y() - P::dividerThickness / 2,
            g.width() - 2 * P::dividerInset, P::dividerThickness));
    }
}
