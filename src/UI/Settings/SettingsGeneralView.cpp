/*
 * Builds the general settings page: a card of accent swatches and a card of rows for autostart,
 * the recording indicator and the ready sound. Each control writes to AppSettings as soon as it
 * changes. syncFromStore runs once at build time and again on every AppSettings::changed; it
 * pushes the stored theme colour and HUD flag back into the controls and reads the autostart state
 * from disk. The sound control is never resynced: it takes the stored value when it is built and
 * moves its own selection when tapped.
 */
#include "UI/Settings/SettingsGeneralView.h"

#include "Core/Hotkeys/KeyCodeNames.h"
#include "DesignSystem/Controls/TCard.h"
#include "DesignSystem/Controls/TH1.h"
#include "DesignSystem/Controls/THairline.h"
#include "DesignSystem/Controls/TRow.h"
#include "DesignSystem/Controls/TSegmented.h"
#include "DesignSystem/Controls/TToggle.h"
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Platform/System/LoginAutostart.h"
#include "Storage/Settings/AppSettings.h"
#include "UI/Settings/SettingsPages.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A colour dot with its name in a capsule; a check marks the chosen one.
class ThemeSwatch : public QAbstractButton
{
public:
    // The value is kept as the object name, which syncFromStore compares with the stored theme
    // colour to set selected.
    ThemeSwatch(const QColor &color, const QString &label, const QString &value, bool dark, QWidget *parent)
        : QAbstractButton(parent)
        , m_color(color)
        , m_dark(dark)
    {
        setText(label);
        setObjectName(value);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

    // Set by syncFromStore and read only by paintEvent, so a change shows only after update().
    bool selected = false;

    QSize sizeHint() const override
    {
        const QFontMetrics fm(TFont::display(13, QFont::DemiBold));
        // Width is 12 padding, the 22-point dot, an 8 gap, the label and 12 padding; height is the
        // taller of dot and text plus 20.
        return QSize(12 + 22 + 8 + fm.horizontalAdvance(text()) + 12, std::max(22, fm.height()) + 12 + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // 4 points of room under the capsule for the dot's glow.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -4.5);
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        QColor fill = m_color;
        QColor border = m_color;
        qreal borderWidth = 1;
        if (selected) {
            // A selected swatch tints its capsule with its own colour; others get a neutral fill
            // and a thin hairline.
            fill.setAlphaF(0.14);
            border.setAlphaF(0.5);
        } else {
            fill = m_dark ? QColor(255, 255, 255, 10) : QColor(0x0A, 0x12, 0x13, 8);
            border = TTheme(m_dark).hairline();
            borderWidth = 0.5;
        }
        p.fillPath(capsule, fill);
        p.setPen(QPen(border, borderWidth));
        p.drawPath(capsule);

        const QRectF dot(r.left() + 12, r.center().y() - 11, 22, 22);
        QColor glow = m_color;
        glow.setAlphaF(0.25);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        // The glow is the dot grown by 2 on each side and shifted 2 down, which is what the 4
        // spare points under the capsule hold.
        p.drawEllipse(dot.translated(0, 2).adjusted(-2, -2, 2, 2));
        p.setBrush(m_color);
        p.drawEllipse(dot);
        if (selected)
            TIconPainter::paint(p, TIcon::check, 12, dot.center(), Qt::black);
        p.setFont(TFont::display(13, QFont::DemiBold));
        p.setPen(TTheme(m_dark).text());
        // The label fills the space from 8 past the dot to the capsule's right edge.
        p.drawText(QRectF(dot.right() + 8, r.top(), r.right() - dot.right() - 8, r.height()),
            Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QColor m_color;
    bool m_dark;
};

} // namespace

QWidget *makeSettingsGeneralPage(const SettingsPageContext &context, QWidget *parent)
{
    return new SettingsGeneralView(context.dark, parent);
}

SettingsGeneralView::SettingsGeneralView(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
{
    setObjectName(QStringLiteral("general"));
    const TTheme theme(dark);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TH1(QStringLiteral("Общие"), QStringLiteral("Настройки"), dark, this));

    auto *accent = new QWidget;
    auto *accentColumn = new QVBoxLayout(accent);
    accentColumn->setContentsMargins(0, 0, 0, 0);
    accentColumn->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("Акцентный цвет"));
    title->setFont(TFont::display(13.5, QFont::Medium));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, theme.text());
    title->setPalette(pal);
    accentColumn->addWidget(title);
    auto *swatches = new QHBoxLayout;
    swatches->setSpacing(10);
    // Table order fixes the swatch indices used by swatch() and isSwatchSelected(): 0 is teal, 1
    // is lime.
    const struct
    {
        QRgb color;
        const char *label;
        const char *value;
    } table[] = { { 0x80CBC4, "Teal", "teal" }, { 0xA8CC5A, "Lime", "lime" } };
    for (const auto &entry : table) {
        auto *swatch = new ThemeSwatch(QColor::fromRgb(entry.color), QString::fromLatin1(entry.label),
            QString::fromLatin1(entry.value), dark, accent);
        connect(swatch, &QAbstractButton::clicked, this,
            [value = QString::fromLatin1(entry.value)] { AppSettings::shared().setThemeColor(value); });
        m_swatches.append(swatch);
        swatches->addWidget(swatch);
    }
    swatches->addStretch(1);
    accentColumn->addLayout(swatches);
    accent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(new TCard(dark, 16, accent, this));
    column->addSpacing(16);

    auto *options = new QWidget;
    auto *rows = new QVBoxLayout(options);
    rows->setContentsMargins(16, 0, 16, 0);
    rows->setSpacing(0);
    // The false passed here is overwritten by syncFromStore at the end of the constructor.
    m_launch = new TToggle(false, dark);
    // Goes through setLaunchAtLogin, so the stored flag follows the autostart entry on disk and
    // not the switch.
    m_launch->onChange = [this](bool on) { setLaunchAtLogin(on); };
    rows->addWidget(new TRow(QStringLiteral("Запускать при входе"),
        QStringLiteral("Talvona стартует и сворачивается в строку меню"), dark, m_launch));
    rows->addWidget(new THairline(dark));
    m_hud = new TToggle(true, dark);
    m_hud->onChange = [](bool on) { AppSettings::shared().setShowHUD(on); };
    rows->addWidget(new TRow(QStringLiteral("Индикатор записи"),
        KeyCodeNames::pcWording(QStringLiteral("Показывать капсулу под notch")), dark, m_hud));
    rows->addWidget(new THairline(dark));
    m_sound = new TSegmented({ QStringLiteral("Нет"), QStringLiteral("Тихий"), QStringLiteral("Системный") },
        AppSettings::shared().readySound(), dark, false);
    // syncFromStore never touches this control, so the tapped segment is selected here before it
    // is stored.
    m_sound->onChange = [this](const QString &label) {
        m_sound->setSelected(label);
        AppSettings::shared().setReadySound(label);
    };
    rows->addWidget(new TRow(QStringLiteral("Звук готовности"), QStringLiteral("Когда текст вставлен"), dark, m_sound));
    options->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(new TCard(dark, 0, options, this));

    // Connected before the first sync, so the controls follow every later change of the store.
    connect(&AppSettings::shared(), &AppSettings::changed, this, &SettingsGeneralView::syncFromStore);
    syncFromStore();
}

void SettingsGeneralView::setLaunchAtLogin(bool on)
{
    QString error;
    // A failure is only logged; the code below still runs and shows the real state.
    if (!LoginAutostart::setEnabled(on, QCoreApplication::applicationFilePath(), &error))
        qWarning("[Talvona] launch at login: %s", qPrintable(error));
    // The switch and the stored flag show what is on disk, also after a failure.
    AppSettings::shared().setLaunchAtLogin(LoginAutostart::isEnabled());
    syncFromStore();
}

bool SettingsGeneralView::isSwatchSelected(int index) const
{
    // value() gives null for an index out of range, so any index returns false; the cast holds
    // because m_swatches holds only ThemeSwatch objects.
    auto *swatch = static_cast<ThemeSwatch *>(m_swatches.value(index));
    return swatch && swatch->selected;
}

void SettingsGeneralView::syncFromStore()
{
    const AppSettings &s = AppSettings::shared();
    for (QAbstractButton *button : std::as_const(m_swatches)) {
        auto *swatch = static_cast<ThemeSwatch *>(button);
        swatch->selected = swatch->objectName() == s.themeColor();
        swatch->update();
    }
    // Read from disk rather than from the stored flag.
    m_launch->setOn(LoginAutostart::isEnabled());
    m_hud->setOn(s.showHUD());
}
