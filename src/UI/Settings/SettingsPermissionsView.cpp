/*
 * Builds the permissions page: a status line, a note shown only under Wayland, a relaunch card,
 * and one row each for microphone, input monitoring and accessibility. sync() decides from the
 * PermissionManager flags whether each row shows a check or an "Открыть" button, rewrites the
 * status line and hides the relaunch card once all three are granted. It runs at build time and
 * whenever any of the three flags changes. While the page is shown it asks the manager to refresh
 * every second and again when the application becomes active. The relaunch button goes through the
 * relaunchAction hook, and relaunch() starts a new instance and quits this one.
 */
#include "UI/Settings/SettingsPermissionsView.h"

#include "Core/Hotkeys/KeyCodeNames.h"
#include "Core/Lifecycle/DismissModalUI.h"
#include "Core/Probes/PermissionManager.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TCard.h"
#include "DesignSystem/Controls/TH1.h"
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Platform/System/ProcessLauncher.h"
#include "UI/Settings/SettingsPages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// PlainText keeps any markup in the text from being rendered.
QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// The 40-point accent tile with the permission's icon.
class IconTile : public QWidget
{
public:
    IconTile(TIcon icon, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_icon(icon)
    {
        // 44 × 46 leaves the 2-point inset around the 40-point tile plus 2 more below for the
        // shadow shifted 2 down.
        setFixedSize(44, 46);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(2, 2, 40, 40);
        QPainterPath shadow;
        shadow.addRoundedRect(tile.translated(0, 2), 12, 12);
        p.fillPath(shadow, QColor(0, 0, 0, 25));
        QPainterPath path;
        path.addRoundedRect(tile, 12, 12);
        p.fillPath(path, TTheme::brandGradient135(tile));
        TIconPainter::paint(p, m_icon, 18, tile.center(), Qt::white);
    }

private:
    TIcon m_icon;
};

// The green circle with a check of a granted permission.
class GrantedMark : public QWidget
{
public:
    GrantedMark(bool dark, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_dark(dark)
    {
        // 32 × 34 fits the 28-point circle with its 2-point inset and the glow shifted 2 down.
        setFixedSize(32, 34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor green = TTheme(m_dark).green();
        const QRectF circle(2, 2, 28, 28);
        QColor glow = green;
        glow.setAlphaF(0.3);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(circle.translated(0, 2));
        p.setBrush(green);
        p.drawEllipse(circle);
        TIconPainter::paint(p, TIcon::check, 14, circle.center(), Qt::white);
    }

private:
    bool m_dark;
};

} // namespace

QWidget *makeSettingsPermissionsPage(const SettingsPageContext &context, QWidget *parent)
{
    return new SettingsPermissionsView(context.dark, context.perms, parent);
}

bool SettingsPermissionsView::relaunch()
{
    // No shell: the program path and "--relaunch" reach the new process as
    // they are. The new instance waits for this one's instance lock, which
    // the system frees when this process ends, so it cannot be fooled by a
    // process id used again, and it gives up after a bounded wait.
    const QString program = QCoreApplication::applicationFilePath();
    // On failure nothing quits, and false lets pressRelaunch show its error.
    if (!ProcessLauncher::shared().startDetached(program, { QStringLiteral("--relaunch") })) {
        qWarning("[Talvona] relaunch: failed to spawn helper: could not start %s", qPrintable(program));
        return false;
    }
    // The quit is handed to dismissModalUIThen as what runs after it, not called directly.
    dismissModalUIThen([] { ProcessLauncher::shared().quitApplication(); });
    return true;
}

SettingsPermissionsView::SettingsPermissionsView(bool dark, PermissionManager *perms, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_perms(perms)
{
    using KeyCodeNames::pcWord;
    using KeyCodeNames::pcWording;
    setObjectName(QStringLiteral("permissions"));
    const TTheme theme(dark);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TH1(QStringLiteral("Разрешения"), QStringLiteral("Настройки"), dark, this));

    m_status = makeLabel(QString(), TFont::display(13, QFont::Normal), theme.textMuted());
    m_status->setWordWrap(true);
    m_status->setMaximumWidth(360);
    // The negative spacing pulls the status line up under the heading.
    column->addSpacing(-10);
    column->addWidget(m_status);
    // Only the exact value "wayland" of XDG_SESSION_TYPE shows the note.
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")) {
        auto *wayland
            = makeLabel(QStringLiteral("Сеанс Wayland: горячие клавиши и вставка работают только в окнах X11."),
                TFont::display(12, QFont::Normal), theme.amber());
        wayland->setWordWrap(true);
        column->addSpacing(6);
        column->addWidget(wayland);
    }
    column->addSpacing(16);

    auto *relaunchBox = new QWidget;
    auto *relaunchColumn = new QVBoxLayout(relaunchBox);
    relaunchColumn->setContentsMargins(0, 0, 0, 0);
    relaunchColumn->setSpacing(8);
    auto *relaunchRow = new QHBoxLayout;
    relaunchRow->setSpacing(12);
    auto *relaunchTexts = new QVBoxLayout;
    relaunchTexts->setSpacing(3);
    relaunchTexts->addWidget(
        makeLabel(QStringLiteral("Только что выдал разрешение?"), TFont::display(13, QFont::DemiBold), theme.text()));
    auto *why = makeLabel(
        pcWording(QStringLiteral("macOS иногда применяет новые разрешения только после перезапуска приложения.")),
        TFont::display(11.5, QFont::Normal), theme.textMuted());
    why->setWordWrap(true);
    relaunchTexts->addWidget(why);
    relaunchRow->addLayout(relaunchTexts, 1);
    TButton::Options relaunchOptions;
    relaunchOptions.title = QStringLiteral("Перезапустить");
    relaunchOptions.primary = true;
    relaunchOptions.dark = dark;
    m_relaunchButton = new TButton(relaunchOptions);
    m_relaunchButton->action = [this] { pressRelaunch(); };
    relaunchRow->addWidget(m_relaunchButton, 0, Qt::AlignVCenter);
    relaunchColumn->addLayout(relaunchRow);
    m_relaunchError = makeLabel(QStringLiteral("Не удалось перезапустить Talvona. Закройте и откройте её вручную."),
        TFont::display(11.5, QFont::Normal), theme.red());
    m_relaunchError->setWordWrap(true);
    // Hidden until a relaunch attempt fails.
    m_relaunchError->hide();
    relaunchColumn->addWidget(m_relaunchError);
    m_relaunchCard = new QWidget;
    auto *cardHolder = new QVBoxLayout(m_relaunchCard);
    // The 10-point gap sits inside the holder, so hiding m_relaunchCard in sync() removes the gap
    // along with the card.
    cardHolder->setContentsMargins(0, 0, 0, 10);
    relaunchBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    cardHolder->addWidget(new TCard(dark, 14, relaunchBox));
    column->addWidget(m_relaunchCard);

    struct Spec
    {
        TIcon icon;
        QString name;
        QString hint;
        void (PermissionManager::*open)();
    };
    // Order must match granted[] in sync(), which reads m_rows 0 to 2 as microphone, input
    // monitoring, accessibility.
    const Spec specs[] = {
        { TIcon::mic, QStringLiteral("Микрофон"), QStringLiteral("Записать твой голос"),
            &PermissionManager::openMicSettings },
        { TIcon::inputMon, pcWord(QStringLiteral("Input Monitoring")),
            pcWording(QStringLiteral("Слушать удержание клавиши Fn")),
            &PermissionManager::openInputMonitoringSettings },
        { TIcon::accessibility, pcWord(QStringLiteral("Accessibility")),
            QStringLiteral("Вставлять текст в активное приложение"), &PermissionManager::openAccessibilitySettings },
    };
    auto *rowsColumn = new QVBoxLayout;
    rowsColumn->setSpacing(10);
    for (const Spec &spec : specs) {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        row->addWidget(new IconTile(spec.icon), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(makeLabel(spec.name, TFont::kerned(TFont::display(14, QFont::DemiBold), -0.2), theme.text()));
        auto *hint = makeLabel(spec.hint, TFont::display(12, QFont::Normal), theme.textMuted());
        hint->setWordWrap(true);
        texts->addWidget(hint);
        row->addLayout(texts, 1);
        auto *check = new GrantedMark(dark);
        auto *open = new TButton(QStringLiteral("Открыть"), dark);
        // Each row captures its own member-function pointer; with no manager the button does
        // nothing.
        open->action = [this, fn = spec.open] {
            if (m_perms)
                (m_perms->*fn)();
        };
        row->addWidget(check, 0, Qt::AlignVCenter);
        row->addWidget(open, 0, Qt::AlignVCenter);
        // Appended in spec order, so m_rows[i] belongs to specs[i].
        m_rows.append({ check, open });
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        rowsColumn->addWidget(new TCard(dark, 14, content));
    }
    column->addLayout(rowsColumn);

    m_timer.setInterval(1000);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SettingsPermissionsView::refresh);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Skipped while the page is hidden, matching the timer, which runs only while it is shown.
        if (state == Qt::ApplicationActive && isVisible())
            refresh();
    });
    if (m_perms) {
        connect(m_perms, &PermissionManager::micGrantedChanged, this, &SettingsPermissionsView::sync);
        connect(m_perms, &PermissionManager::inputMonitoringGrantedChanged, this, &SettingsPermissionsView::sync);
        connect(m_perms, &PermissionManager::accessibilityGrantedChanged, this, &SettingsPermissionsView::sync);
    }
    sync();
}

void SettingsPermissionsView::pressRelaunch()
{
    // Blocks a second press while a relaunch is running; after a successful start the flag stays
    // set, so the button never re-arms.
    if (m_relaunching)
        return;
    m_relaunching = true;
    m_relaunchError->hide();
    m_relaunchButton->setTitle(QStringLiteral("Перезапускаем…"));
    // A missing hook counts as a failure, like a hook that returns false.
    if (relaunchAction && relaunchAction())
        return;
    // Nothing was started: say so and let the user try again.
    m_relaunching = false;
    m_relaunchButton->setTitle(QStringLiteral("Перезапустить"));
    m_relaunchError->show();
}

TButton *SettingsPermissionsView::openButton(int row) const
{
    // Null for a row out of range, and for a granted row, whose button sync() has hidden.
    if (row < 0 || row >= m_rows.size() || m_rows[row].open->isHidden())
        return nullptr;
    return m_rows[row].open;
}

void SettingsPermissionsView::refresh()
{
    if (m_perms)
        m_perms->refresh();
}

void SettingsPermissionsView::sync()
{
    // With no manager every flag reads false, so each row shows its button and the relaunch card
    // stays visible.
    const bool granted[] = { m_perms && m_perms->micGranted(), m_perms && m_perms->inputMonitoringGranted(),
        m_perms && m_perms->accessibilityGranted() };
    bool all = true;
    // Three rows, built from the three specs in the constructor.
    for (int i = 0; i < 3; ++i) {
        m_rows[i].check->setVisible(granted[i]);
        m_rows[i].open->setVisible(!granted[i]);
        all = all && granted[i];
    }
    m_status->setText(all
            ? QStringLiteral("Talvona готов к работе — все три разрешения предоставлены.")
            : QStringLiteral("Talvona нужны три разрешения. Без них горячая клавиша или вставка не сработают."));
    // The relaunch card shows only while at least one permission is missing.
    m_relaunchCard->setVisible(!all);
}

void SettingsPermissionsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asks for fresh flags at once instead of waiting a second for the first tick.
    refresh();
    m_timer.start();
}

void SettingsPermissionsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stops the polling while another page is shown.
    m_timer.stop();
}
