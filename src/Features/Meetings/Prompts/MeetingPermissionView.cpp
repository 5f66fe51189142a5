/*
 * Builds the sheet that walks the user through granting screen and system audio recording: a badge
 * header, either bulleted steps or an explanatory paragraph, a status pill, and cancel and primary
 * buttons. A State of three flags drives everything: pillFor and instructionsFor turn it into what
 * is shown, sync applies that to the widgets, and restyle then recolours them. setState reports a
 * change to granted through onGranted. appearCheckDone reports a grant found by the check that the
 * owner runs after onAppear. m_grantReported stops both paths from firing for the same grant.
 */
#include "Features/Meetings/Prompts/MeetingPermissionView.h"

#include "Core/Hotkeys/KeyCodeNames.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TSpinner.h"
#include "DesignSystem/Icons/TIconView.h"
#include "DesignSystem/Theme/TFont.h"
#include "Features/Meetings/Prompts/MeetingSheetStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace S = MeetingSheetStyle::Permission;

namespace {

// Texts that name places of another desktop get this one's wording.
QString local(const char *text) { return KeyCodeNames::pcWord(QString::fromUtf8(text)); }

// A round badge with a microphone icon centred in it. The icon is created with a default QColor
// and gets the accent colour only from restyle, which the sheet calls on every Badge it finds.
class Badge : public QWidget
{
public:
    explicit Badge(MeetingSheetContent *owner)
        : QWidget(owner)
        , m_owner(owner)
        , m_icon(new TIconView(TIcon::micFill, S::iconSize, QColor(), this))
    {
        setFixedSize(int(S::badge), int(S::badge));
        m_icon->resize(m_icon->sizeHint());
        // Centring is done only once, here, because the badge has a fixed size and the icon is
        // sized to its own hint.
        m_icon->move((width() - m_icon->width()) / 2, (height() - m_icon->height()) / 2);
    }

    void restyle() { m_icon->setColor(TTheme(m_owner->dark()).accent()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(TTheme(m_owner->dark()).accentSoft());
        p.drawEllipse(QRectF(rect()));
    }

private:
    MeetingSheetContent *m_owner;
    TIconView *m_icon;
};

// A filled circle whose colour the sheet sets from the pill state; setColor repaints it at once.
class Dot : public QWidget
{
public:
    explicit Dot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(int(S::dot), int(S::dot));
    }
    void setColor(const QColor &c)
    {
        m_color = c;
        update();
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// The rounded card behind the pill's indicator and label.
class PillBox : public QWidget
{
public:
    PillBox(MeetingSheetContent *owner)
        : QWidget(owner)
        , m_owner(owner)
    {
    }

protected:
    // The stroke is centred on the path, so the rect is inset by half the border width and the
    // radius is reduced by the same amount; the outer edge of the border then lands on the widget
    // edge with a radius of pillRadius.
    void paintEvent(QPaintEvent *) override
    {
        const TTheme t(m_owner->dark());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal in = S::pillBorder / 2;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), S::pillRadius - in, S::pillRadius - in);
        p.fillPath(path, t.cardBg());
        p.strokePath(path, QPen(t.hairline(), S::pillBorder));
    }

private:
    MeetingSheetContent *m_owner;
};

} // namespace

// The order matters: the constructor builds one bulleted row for each entry, in this order.
QStringList MeetingPermissionView::steps()
{
    return {
        local("Откройте Системные настройки"),
        local("Перейдите в «Конфиденциальность и безопасность» → «Запись экрана и системного звука»"),
        local("Включите тумблер для Talvona"),
    };
}

QString MeetingPermissionView::pillText(Pill pill)
{
    switch (pill) {
    case Pill::granted:
        return QStringLiteral("Разрешение получено — открываем выбор приложения…");
    case Pill::needsRelaunch:
        return local("Нужен перезапуск процесса (macOS 15+ ограничение)");
    case Pill::settingsOpened:
        return local("Ждём, пока вы переключите тумблер…");
    case Pill::notGranted:
        return QStringLiteral("Разрешение не выдано");
    }
    return {};
}

// The checks run in priority order, so a grant beats every other flag: {isGranted, needsRelaunch}
// gives granted, and didOpenSettings alone gives settingsOpened.
MeetingPermissionView::Pill MeetingPermissionView::pillFor(const State &state)
{
    if (state.isGranted)
        return Pill::granted;
    if (state.needsRelaunch)
        return Pill::needsRelaunch;
    if (state.didOpenSettings)
        return Pill::settingsOpened;
    return Pill::notGranted;
}

// isGranted is not consulted here, so {isGranted, didOpenSettings} still gives waiting while the
// pill says granted. A needed relaunch takes precedence over waiting.
MeetingPermissionView::Instructions MeetingPermissionView::instructionsFor(const State &state)
{
    if (state.needsRelaunch)
        return Instructions::relaunch;
    if (state.didOpenSettings)
        return Instructions::waiting;
    return Instructions::steps;
}

MeetingPermissionView::MeetingPermissionView(State state, Callbacks callbacks, QWidget *parent)
    : MeetingSheetContent(S::width, parent)
    , m_state(state)
    , m_cb(std::move(callbacks))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(S::padding, S::padding, S::padding, S::padding);
    column->setSpacing(S::spacing);

    auto *header = new QHBoxLayout;
    header->setSpacing(int(S::headerSpacing));
    header->addWidget(new Badge(this), 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(int(S::titleSpacing));
    m_title = label(local("Доступ к записи экрана"), TFont::display(S::titleSize, QFont::Bold), Tone::text);
    m_subtitle = label(QStringLiteral("Чтобы Talvona мог захватить звук встречи"),
        TFont::display(S::subtitleSize, QFont::Normal), Tone::textMuted);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto *instructions = new QVBoxLayout;
    instructions->setSpacing(int(S::instructionsSpacing));
    m_text = label(QString(), TFont::display(S::textSize, QFont::Normal), Tone::text, true);
    instructions->addWidget(m_text);
    m_stepsBox = new QWidget(this);
    auto *steps = new QVBoxLayout(m_stepsBox);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(int(S::stepsSpacing));
    for (const QString &text : MeetingPermissionView::steps()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(int(S::bulletSpacing));
        // Bullets use the sheet's own font and are tagged with an object name, so restyle can find
        // them later and paint them in the accent colour.
        QLabel *bullet = label(QStringLiteral("•"), font(), Tone::text, false, m_stepsBox);
        bullet->setObjectName(QStringLiteral("bullet"));
        row->addWidget(bullet, 0, Qt::AlignTop);
        QLabel *step = label(text, TFont::display(S::stepSize, QFont::Normal), Tone::text, true, m_stepsBox);
        row->addWidget(step, 1, Qt::AlignTop);
        // Only the step texts are kept, in order, for stepLabels; the bullets stay reachable
        // through their object name.
        m_steps.append(step);
        steps->addLayout(row);
    }
    instructions->addWidget(m_stepsBox);
    column->addLayout(instructions);

    m_pill = new PillBox(this);
    auto *pill = new QHBoxLayout(m_pill);
    pill->setContentsMargins(int(S::pillPadX), int(S::pillPadY), int(S::pillPadX), int(S::pillPadY));
    pill->setSpacing(int(S::pillSpacing));
    m_dot = new Dot(m_pill);
    // The spinner and the dot share the pill's leading slot, and sync shows exactly one of the
    // two.
    m_spinner = new TSpinner(S::spinnerFrame, theme().textMuted(), m_pill);
    m_pillLabel = label(QString(), TFont::display(S::pillSize, QFont::Medium), Tone::textMuted, true, m_pill);
    pill->addWidget(m_dot, 0, Qt::AlignVCenter);
    pill->addWidget(m_spinner, 0, Qt::AlignVCenter);
    pill->addWidget(m_pillLabel, 1, Qt::AlignVCenter);
    column->addWidget(m_pill);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(S::buttonSpacing));
    m_cancel = new TButton({ .title = QStringLiteral("Отмена"),
                               .dark = dark(),
                               .size = TButton::TButtonSize::md,
                               .action =
                                   [this] {
                                       if (m_cb.onCancel)
                                           m_cb.onCancel();
                                   } },
        this);
    m_primary = new TButton({ .title = QString(),
                                .primary = true,
                                .dark = dark(),
                                .size = TButton::TButtonSize::md,
                                .action =
                                    [this] {
                                        // The choice is made at click time from the current
                                        // m_state, so the button follows later setState calls;
                                        // sync sets the matching title from the same flag.
                                        const auto &run = m_state.needsRelaunch ? m_cb.onRelaunch : m_cb.onOpenSettings;
                                        if (run)
                                            run();
                                    } },
        this);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_primary);
    column->addLayout(buttons);

    // Fills in the texts and visibility for the initial state. No grant is reported from the
    // constructor, even when the state is already granted; that case waits for appearCheckDone.
    sync();
}

void MeetingPermissionView::setState(const State &state)
{
    // Computed before m_state is replaced. An update from granted to granted does not count as a
    // new grant.
    const bool turnedGranted = state.isGranted && !m_state.isGranted;
    // Losing the grant rearms reporting, so a later grant is reported again.
    if (!state.isGranted)
        m_grantReported = false;
    m_state = state;
    // The widgets show the new state before onGranted runs, since that callback may close or
    // replace the sheet.
    sync();
    if (turnedGranted)
        reportGrant();
}

void MeetingPermissionView::appearCheckDone()
{
    // Reports only if nothing has reported this grant yet; after setState has already reported it,
    // this does nothing.
    if (m_state.isGranted && !m_grantReported)
        reportGrant();
}

void MeetingPermissionView::reportGrant()
{
    m_grantReported = true;
    if (m_cb.onGranted)
        m_cb.onGranted();
}

void MeetingPermissionView::showEvent(QShowEvent *event)
{
    MeetingSheetContent::showEvent(event);
    // onAppear fires only on the first show of this view; hiding it and showing it again does not
    // repeat the call.
    if (m_appeared)
        return;
    m_appeared = true;
    if (m_cb.onAppear)
        m_cb.onAppear();
}

void MeetingPermissionView::sync()
{
    switch (instructions()) {
    case Instructions::relaunch:
        m_text->setText(local("Разрешение выдано, но macOS требует перезапуск приложения, чтобы оно начало работать. "
                              "Это особенность macOS 15 — нажмите «Перезапустить Talvona», мы сами откроемся заново."));
        break;
    case Instructions::waiting:
        m_text->setText(local("Откройте «Запись экрана и системного звука», включите тумблер для Talvona и вернитесь "
                              "сюда. Окно закроется само, как только разрешение применится."));
        break;
    case Instructions::steps:
        // In the steps case m_text keeps whatever text it held and is simply hidden below.
        break;
    }
    m_text->setVisible(instructions() != Instructions::steps);
    m_stepsBox->setVisible(instructions() == Instructions::steps);

    const Pill p = pill();
    m_pillLabel->setText(pillText(p));
    // The settled outcomes, granted and needing a relaunch, use the stronger text tone; waiting
    // and not granted stay muted.
    setTone(m_pillLabel, p == Pill::granted || p == Pill::needsRelaunch ? Tone::text : Tone::textMuted);
    m_spinner->setVisible(p == Pill::settingsOpened);
    m_dot->setVisible(p != Pill::settingsOpened);
    m_primary->setTitle(
        m_state.needsRelaunch ? QStringLiteral("Перезапустить Talvona") : QStringLiteral("Открыть настройки"));
    // restyle runs last because the dot's colour depends on the pill that was just computed.
    restyle();
}

void MeetingPermissionView::restyle()
{
    const TTheme t = theme();
    for (QLabel *bullet : m_stepsBox->findChildren<QLabel *>(QStringLiteral("bullet"))) {
        QPalette pal = bullet->palette();
        pal.setColor(QPalette::WindowText, t.accent());
        bullet->setPalette(pal);
    }
    // Green for granted, amber for a needed relaunch, and dim otherwise, including settingsOpened,
    // where the dot is hidden anyway.
    static_cast<Dot *>(m_dot)->setColor(pill() == Pill::granted ? t.green()
            : pill() == Pill::needsRelaunch                     ? t.amber()
                                                                : t.textDim());
    m_spinner->setColor(t.textMuted());
    // The sheet keeps no pointer to its Badge, so it scans all of its descendants to find it.
    for (auto *badge : findChildren<QWidget *>()) {
        if (auto *b = dynamic_cast<Badge *>(badge))
            b->restyle();
    }
    m_cancel->setDark(dark());
    m_primary->setDark(dark());
}
