/*
 * Builds the "Запись" settings page and keeps it in step with the shared AppSettings store. The
 * constructor stacks a heading, one HotkeyCard per binding slot, then the mode, microphone,
 * capsule and call cards. Each control's onChange writes straight to AppSettings, and the store's
 * changed signal runs syncFromStore, which pushes the stored values back into the controls and
 * shows or hides the dependent rows. The microphone list and the live level come from an
 * InputLevelProbe that showEvent starts and hideEvent stops. Static helpers translate between the
 * stored English values and the Russian labels the segmented controls show.
 */
#include "UI/Settings/SettingsRecordingView.h"

#include "Core/Hotkeys/KeyCodeNames.h"
#include "DesignSystem/Controls/TCard.h"
#include "DesignSystem/Controls/TH1.h"
#include "DesignSystem/Controls/THairline.h"
#include "DesignSystem/Controls/TRow.h"
#include "DesignSystem/Controls/TSegmented.h"
#include "DesignSystem/Controls/TSlider.h"
#include "DesignSystem/Controls/TToggle.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Storage/Settings/AppSettings.h"
#include "UI/Settings/HotkeyCard.h"
#include "UI/Settings/LevelMeter.h"
#include "UI/Settings/SettingsPages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Label of the first picker entry, whose item data is an empty QString; setMics re-adds it first
// on every reload.
const QString kDefaultMic = QStringLiteral("Системный по умолчанию");

// Plain text, so a device name or other data is never read as rich text; the colour goes through
// the WindowText palette role.
QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// A card whose rows sit 16 points in from its sides.
QWidget *rowsBox(QVBoxLayout *&column)
{
    // Returns the box and hands its layout back through the reference so callers can add rows to
    // it. There is no top or bottom margin and no spacing, so hairlines alone separate the rows.
    auto *box = new QWidget;
    column = new QVBoxLayout(box);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);
    return box;
}

} // namespace

// No key source is passed here, so the hotkey cards on this page are built with a null one.
QWidget *makeSettingsRecordingPage(const SettingsPageContext &context, QWidget *parent)
{
    return new SettingsRecordingView(context.dark, nullptr, parent);
}

double SettingsRecordingView::positionForDuration(double seconds) { return (seconds - 0.2) / 1.8; }
// Inverse of positionForDuration: position 0.5 gives 0.5 × 1.8 + 0.2 = 1.1 s.
double SettingsRecordingView::durationForPosition(double position) { return position * 1.8 + 0.2; }
// Example: 1.1 gives "1.1с" and 0.2 gives "0.2с", matching the scale's end labels.
QString SettingsRecordingView::durationLabel(double seconds)
{
    // "%.1f" with a point whatever the locale, then the Russian "с".
    return QString::number(seconds, 'f', 1) + QStringLiteral("с");
}

// Any stored value other than "small" or "large", whether unknown or empty, shows as "Средний".
QString SettingsRecordingView::hudSizeLabel(const QString &stored)
{
    if (stored == QLatin1String("small"))
        return QStringLiteral("Малый");
    if (stored == QLatin1String("large"))
        return QStringLiteral("Большой");
    return QStringLiteral("Средний");
}
// Reverse of hudSizeLabel; any unrecognised label writes "medium", so the three known values
// round-trip.
QString SettingsRecordingView::hudSizeValue(const QString &label)
{
    if (label == QStringLiteral("Малый"))
        return QStringLiteral("small");
    if (label == QStringLiteral("Большой"))
        return QStringLiteral("large");
    return QStringLiteral("medium");
}
// Anything but "wave" or "dots" shows as "Полосы"; hudStyleValue maps back and defaults to "bars".
QString SettingsRecordingView::hudStyleLabel(const QString &stored)
{
    if (stored == QLatin1String("wave"))
        return QStringLiteral("Волна");
    if (stored == QLatin1String("dots"))
        return QStringLiteral("Точки");
    return QStringLiteral("Полосы");
}
QString SettingsRecordingView::hudStyleValue(const QString &label)
{
    if (label == QStringLiteral("Волна"))
        return QStringLiteral("wave");
    if (label == QStringLiteral("Точки"))
        return QStringLiteral("dots");
    return QStringLiteral("bars");
}
// Only "bottom" reads as "Снизу". Likewise, hudPositionValue treats every label except "Снизу" as
// "top".
QString SettingsRecordingView::hudPositionLabel(const QString &stored)
{
    return stored == QLatin1String("bottom") ? QStringLiteral("Снизу") : QStringLiteral("Сверху");
}
QString SettingsRecordingView::hudPositionValue(const QString &label)
{
    return label == QStringLiteral("Снизу") ? QStringLiteral("bottom") : QStringLiteral("top");
}

// m_micChoice is read from the store before any card is built, so the picker, its caption and the
// first listen all start on the stored microphone.
SettingsRecordingView::SettingsRecordingView(bool dark, KeyEventSource *keySource, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_micChoice(AppSettings::shared().micUniqueID())
{
    setObjectName(QStringLiteral("recording"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TH1(QStringLiteral("Запись"), QStringLiteral("Настройки"), dark, this));

    // inset is the card's inner padding. The hotkey and microphone cards use 18 and 16; the row
    // cards use 0 because rowsBox already adds 16-point side margins. gap adds 14 points after
    // each card except the last.
    auto addCard = [&](QWidget *content, int inset, bool gap) {
        // Cards span the page and grow to what their wrapped texts need.
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(new TCard(dark, inset, content, this));
        if (gap)
            column->addSpacing(14);
    };
    // Cards are kept in m_cards in the order of allSlots, so hotkeyCard(index) follows that order
    // and returns null past its end.
    for (HotkeyBindings::Slot slot : HotkeyBindings::allSlots) {
        auto *card = new HotkeyCard(slot, dark, keySource);
        m_cards.append(card);
        addCard(card, 18, true);
    }
    // These builders create every control that syncFromStore touches, so they must all run before
    // the syncFromStore call at the end of the constructor.
    addCard(modeCard(), 0, true);
    addCard(micCard(), 16, true);
    addCard(hudCard(), 0, true);
    addCard(callCard(), 0, false);

    // Any store change, whether made on this page or elsewhere, re-reads the values into the
    // controls.
    connect(&AppSettings::shared(), &AppSettings::changed, this, &SettingsRecordingView::syncFromStore);
    // Probe readings go straight to the meter; m_meter already exists because micCard ran above.
    connect(&m_probe, &InputLevelProbe::levelChanged, this, [this](float level) { m_meter->setLevel(level); });
    // Seeds the slider, toggles and segments. The mode segment and the microphone choice were
    // already seeded while they were built.
    syncFromStore();
}

QWidget *SettingsRecordingView::modeCard()
{
    QVBoxLayout *column = nullptr;
    QWidget *box = rowsBox(column);
    const TTheme theme(m_dark);
    // A stored "toggle" selects "Toggle"; any other stored mode shows "Push-to-talk".
    const QString seeded = AppSettings::shared().mode() == QLatin1String("toggle") ? QStringLiteral("Toggle")
                                                                                   : QStringLiteral("Push-to-talk");
    m_mode = new TSegmented({ QStringLiteral("Push-to-talk"), QStringLiteral("Toggle") }, seeded, m_dark, true);
    // Selects the clicked segment itself, then stores "toggle" for "Toggle" and "push-to-talk" for
    // anything else. syncFromStore never sets m_mode.
    m_mode->onChange = [this](const QString &label) {
        m_mode->setSelected(label);
        AppSettings::shared().setMode(
            label == QLatin1String("Toggle") ? QStringLiteral("toggle") : QStringLiteral("push-to-talk"));
    };
    column->addWidget(new TRow(QStringLiteral("Режим"), std::nullopt, m_dark, m_mode));
    column->addWidget(new THairline(m_dark));

    auto *control = new QWidget;
    auto *stack = new QVBoxLayout(control);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    m_duration = new TSlider(0, m_dark, true);
    m_duration->setFixedWidth(180);
    // The position is clamped to 0–1 before mapping, so a stored duration stays within 0.2–2.0 s;
    // for example, 0.5 stores 1.1 s. The centre label is updated only by syncFromStore.
    m_duration->onChange
        = [](double p) { AppSettings::shared().setMinDuration(durationForPosition(std::clamp(p, 0.0, 1.0))); };
    stack->addWidget(m_duration, 0, Qt::AlignRight);
    // A scale as wide as the slider: fixed marks 0.2с and 2.0с at the ends, with the current value
    // centred between two equal stretches.
    auto *scale = new QWidget;
    scale->setFixedWidth(180);
    auto *scaleRow = new QHBoxLayout(scale);
    scaleRow->setContentsMargins(0, 0, 0, 0);
    scaleRow->setSpacing(0);
    scaleRow->addWidget(makeLabel(QStringLiteral("0.2с"), TFont::mono(11), theme.textDim()));
    scaleRow->addStretch(1);
    m_durationValue = makeLabel(QString(), TFont::mono(11, QFont::DemiBold), theme.accent());
    scaleRow->addWidget(m_durationValue);
    scaleRow->addStretch(1);
    scaleRow->addWidget(makeLabel(QStringLiteral("2.0с"), TFont::mono(11), theme.textDim()));
    stack->addWidget(scale, 0, Qt::AlignRight);
    column->addWidget(new TRow(
        QStringLiteral("Мин. длительность"), QStringLiteral("Короткие нажатия игнорируются"), m_dark, control));
    return box;
}

QWidget *SettingsRecordingView::micCard()
{
    const TTheme theme(m_dark);
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(makeLabel(QStringLiteral("Микрофон"), TFont::display(13.5, QFont::Medium), theme.text()));
    m_micName = makeLabel(QString(), TFont::display(11.5, QFont::Normal), theme.textMuted());
    names->addWidget(m_micName);
    top->addLayout(names, 1);
    // The default entry is added before any list arrives, so the picker always has at least that
    // item.
    m_mic = new QComboBox;
    m_mic->setFixedWidth(200);
    m_mic->setFont(TFont::display(11.5, QFont::Normal));
    // The picker in the page's own colours rather than the desktop's.
    const auto css = [](const QColor &c) { return c.name(QColor::HexArgb); };
    m_mic->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 7px;"
                       " padding: 3px 4px 3px 6px; }"
                       "QComboBox QAbstractItemView { background: %4; color: %2;"
                       " selection-background-color: %5; selection-color: %6; }")
            .arg(css(theme.inputBg()), css(theme.text()), css(theme.hairlineStrong()),
                css(m_dark ? QColor(0x1C, 0x22, 0x24) : QColor(Qt::white)), css(theme.accent()),
                css(TTheme::onAccent())));
    m_mic->addItem(kDefaultMic, QString());
    // activated fires only on a user's choice, not on setCurrentIndex in setMics, so reloading the
    // list never writes the store. The probe is switched only while the page is visible, because
    // showEvent starts it on m_micChoice anyway.
    connect(m_mic, &QComboBox::activated, this, [this](int index) {
        m_micChoice = m_mic->itemData(index).toString();
        AppSettings::shared().setMicUniqueID(m_micChoice);
        syncMicName();
        if (isVisible())
            m_probe.listen(m_micChoice);
    });
    top->addWidget(m_mic, 0, Qt::AlignVCenter);
    column->addLayout(top);
    // The meter starts at level 0 until the probe reports a level.
    m_meter = new LevelMeter(0, m_dark);
    column->addWidget(m_meter);
    column->addWidget(makeLabel(QStringLiteral("Скажите что-нибудь — должны двигаться полоски"),
        TFont::display(11, QFont::Normal), theme.textMuted()));
    syncMicName();
    return box;
}

QWidget *SettingsRecordingView::hudCard()
{
    using KeyCodeNames::pcWording;
    QVBoxLayout *column = nullptr;
    QWidget *box = rowsBox(column);
    // Starts on; syncFromStore then sets the stored value.
    m_showHud = new TToggle(true, m_dark);
    m_showHud->onChange = [](bool on) { AppSettings::shared().setShowHUD(on); };
    column->addWidget(new TRow(QStringLiteral("Показывать индикатор"),
        pcWording(QStringLiteral("Капсула под notch/наверху экрана")), m_dark, m_showHud));

    QVBoxLayout *rows = nullptr;
    // The capsule detail rows sit in their own box so syncFromStore can hide them all while the
    // capsule is off. The box's side margins are zeroed because the outer box already insets by
    // 16.
    m_hudRows = rowsBox(rows);
    rows->setContentsMargins(0, 0, 0, 0);
    // Makes a segmented control with nothing selected. A click selects the segment and passes its
    // label to write, which converts it to the stored value.
    auto segmented = [this](const QStringList &options, auto write) {
        auto *control = new TSegmented(options, QString(), m_dark, true);
        control->onChange = [control, write](const QString &label) {
            control->setSelected(label);
            write(label);
        };
        return control;
    };
    m_hudSize = segmented({ QStringLiteral("Малый"), QStringLiteral("Средний"), QStringLiteral("Большой") },
        [](const QString &l) { AppSettings::shared().setHudSize(hudSizeValue(l)); });
    m_hudStyle = segmented({ QStringLiteral("Полосы"), QStringLiteral("Волна"), QStringLiteral("Точки") },
        [](const QString &l) { AppSettings::shared().setHudStyle(hudStyleValue(l)); });
    m_hudPosition = segmented({ QStringLiteral("Сверху"), QStringLiteral("Снизу") },
        [](const QString &l) { AppSettings::shared().setHudPosition(hudPositionValue(l)); });
    m_hudMinimal = new TToggle(true, m_dark);
    m_hudMinimal->onChange = [](bool on) { AppSettings::shared().setHudMinimal(on); };
    rows->addWidget(new THairline(m_dark));
    rows->addWidget(new TRow(QStringLiteral("Размер"), std::nullopt, m_dark, m_hudSize));
    rows->addWidget(new THairline(m_dark));
    rows->addWidget(
        new TRow(QStringLiteral("Стиль волны"), QStringLiteral("Как выглядит индикация голоса"), m_dark, m_hudStyle));
    rows->addWidget(new THairline(m_dark));
    rows->addWidget(new TRow(
        QStringLiteral("Позиция"), QStringLiteral("Где показывать индикатор на экране"), m_dark, m_hudPosition));
    rows->addWidget(new THairline(m_dark));
    rows->addWidget(new TRow(
        QStringLiteral("Минимальный вид"), QStringLiteral("Только волна — без таймера и точки"), m_dark, m_hudMinimal));
    column->addWidget(m_hudRows);
    return box;
}

QWidget *SettingsRecordingView::callCard()
{
    QVBoxLayout *column = nullptr;
    QWidget *box = rowsBox(column);
    m_callPrompt = new TToggle(true, m_dark);
    m_callPrompt->onChange = [](bool on) { AppSettings::shared().setCallDetectionEnabled(on); };
    auto *promptRow = new TRow(QStringLiteral("Подсказывать запись при созвоне"),
        QStringLiteral("Покажем баннер, когда заметим звонок в Zoom, Teams, Telegram, Meet…"), m_dark, m_callPrompt);
    // Word wrap lets the long hint make the card taller instead of widening the page.
    promptRow->hintLabel()->setWordWrap(true);
    column->addWidget(promptRow);
    QVBoxLayout *rows = nullptr;
    // The mode row lives in its own box so syncFromStore can hide it while call detection is off.
    m_callRows = rowsBox(rows);
    rows->setContentsMargins(0, 0, 0, 0);
    m_callMode
        = new TSegmented({ QStringLiteral("Периодически"), QStringLiteral("Постоянно") }, QString(), m_dark, true);
    // Only "Постоянно" stores true; any other label stores false.
    m_callMode->onChange = [this](const QString &label) {
        m_callMode->setSelected(label);
        AppSettings::shared().setCallDetectionPersistent(label == QStringLiteral("Постоянно"));
    };
    rows->addWidget(new THairline(m_dark));
    auto *modeRow = new TRow(QStringLiteral("Показ подсказки"),
        QStringLiteral("«Периодически» — баннер появляется и сам скрывается. «Постоянно» — висит, пока идёт созвон, "
                       "пока не нажмёшь."),
        m_dark, m_callMode);
    modeRow->hintLabel()->setWordWrap(true);
    rows->addWidget(modeRow);
    column->addWidget(m_callRows);
    return box;
}

// Pushes the stored values into every control except the mode segment and the microphone picker.
// It shows the capsule and call sub-rows only while their toggles are on. Example: a stored
// minimum of 1.1 s gives slider position 0.5 and the label "1.1с".
void SettingsRecordingView::syncFromStore()
{
    const AppSettings &s = AppSettings::shared();
    m_duration->setValue(positionForDuration(s.minDuration()));
    m_durationValue->setText(durationLabel(s.minDuration()));
    m_showHud->setOn(s.showHUD());
    m_hudRows->setVisible(s.showHUD());
    m_hudSize->setSelected(hudSizeLabel(s.hudSize()));
    m_hudStyle->setSelected(hudStyleLabel(s.hudStyle()));
    m_hudPosition->setSelected(hudPositionLabel(s.hudPosition()));
    m_hudMinimal->setOn(s.hudMinimal());
    m_callPrompt->setOn(s.callDetectionEnabled());
    m_callRows->setVisible(s.callDetectionEnabled());
    m_callMode->setSelected(s.callDetectionPersistent() ? QStringLiteral("Постоянно") : QStringLiteral("Периодически"));
}

// Rebuilds the picker from the probe's list: the default entry first, then one item per input with
// its ID as item data. A choice missing from the list selects index 0 but leaves m_micChoice
// unchanged, so the stored ID is kept until the user picks again.
void SettingsRecordingView::setMics(const InputLevelProbe::Inputs &mics)
{
    m_mics = mics;
    m_micsLoaded = true;
    m_mic->clear();
    m_mic->addItem(kDefaultMic, QString());
    for (const auto &[id, name] : mics)
        m_mic->addItem(name, id);
    const int index = m_mic->findData(m_micChoice);
    m_mic->setCurrentIndex(index < 0 ? 0 : index);
    syncMicName();
}

// The caption shows the input's name when m_micChoice matches a loaded ID. Otherwise, including
// before the list has loaded, it shows the default label.
void SettingsRecordingView::syncMicName()
{
    QString name = kDefaultMic;
    for (const auto &[id, label] : std::as_const(m_mics)) {
        if (!m_micChoice.isEmpty() && id == m_micChoice) {
            name = label;
            break;
        }
    }
    m_micName->setText(name);
}

void SettingsRecordingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each show asks the probe for the input list, with setMics as the callback, and starts
    // listening on the current choice.
    m_probe.loadInputs([this](const InputLevelProbe::Inputs &mics) { setMics(mics); });
    m_probe.listen(m_micChoice);
}

void SettingsRecordingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stops the probe that showEvent started, so level readings run only while the page is shown.
    m_probe.stop();
}
