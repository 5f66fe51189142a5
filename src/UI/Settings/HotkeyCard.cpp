/*
 * Builds the settings card for one hotkey slot: an eyebrow, the current key cap with a
 * description, a change/cancel button, a flowing row of preset pills and a hidden conflict
 * warning. The button starts a HotkeyRecorder. While it records, the cap, the description and the
 * presets give way to a pulsing cap and a prompt, and the global hotkey monitors are paused
 * through syncPause. Captures and preset clicks pass through conflicts before anything is written
 * to AppSettings. refresh redraws the card from the stored selection whenever the recorder's state
 * or the slot's selection or label changes.
 */
#include "UI/Settings/HotkeyCard.h"

#include "Core/Hotkeys/HotkeyMonitor.h"
#include "Core/Hotkeys/HotkeyRecorder.h"
#include "Core/Hotkeys/KeyCodeNames.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TFlowLayout.h"
#include "DesignSystem/Controls/TKeyCap.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Storage/Settings/AppSettings.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace HotkeyBindings;

namespace {

void paintLabel(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text, so a captured label is never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    paintLabel(label, color);
    return label;
}

// The cap shown while capturing: three dots that breathe between 0.95 and
// 1.05 of their size.
class PulsingKeyCap : public QWidget
{
public:
    PulsingKeyCap(bool dark, QWidget *parent)
        : QWidget(parent)
        , m_dark(dark)
    {
        const QFontMetricsF fm(TFont::mono(13, QFont::DemiBold));
        // Width is the text advance plus 24 of padding plus 4 for the 2-pixel inset on each side.
        // Height is the line height plus 8 plus 2 for the 1-pixel inset. These insets match the
        // adjusted() call in paintEvent, so the capsule at 1.05 scale stays inside the widget.
        setFixedSize(int(fm.horizontalAdvance(text()) + 24 + 4), int(fm.height() + 8 + 2));
        m_anim = new QVariantAnimation(this);
        m_anim->setStartValue(0.95);
        // One loop goes 0.95 → 1.05 → 0.95 over 1.4 s, and the loop count of -1 repeats it
        // forever.
        m_anim->setKeyValueAt(0.5, 1.05);
        m_anim->setEndValue(0.95);
        m_anim->setDuration(1400);
        m_anim->setEasingCurve(QEasingCurve::InOutSine);
        m_anim->setLoopCount(-1);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_scale = v.toReal();
            update();
        });
    }

protected:
    // The animation runs only while the cap is visible, that is, only while capturing.
    void showEvent(QShowEvent *) override { m_anim->start(); }
    void hideEvent(QHideEvent *) override { m_anim->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        // Translate, scale, translate back: this scales around the centre rather than the top-left
        // corner.
        p.translate(c);
        p.scale(m_scale, m_scale);
        p.translate(-c);
        const QRectF r = QRectF(rect()).adjusted(2, 1, -2, -1);
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(
            capsule, m_dark ? QColor(255, 255, 255, int(0.06 * 255)) : QColor(0x0A, 0x12, 0x13, int(0.04 * 255)));
        QPainterPath inner;
        // The outline path is inset by half the 1.5 pen width, so the gradient stroke stays inside
        // the filled capsule.
        const QRectF ir = r.adjusted(0.75, 0.75, -0.75, -0.75);
        inner.addRoundedRect(ir, ir.height() / 2, ir.height() / 2);
        p.setPen(QPen(QBrush(TTheme::brandGradient135(r)), 1.5));
        p.drawPath(inner);
        p.setFont(TFont::mono(13, QFont::DemiBold));
        p.setPen(m_dark ? QColor(Qt::white) : TTheme(false).text());
        p.drawText(r, Qt::AlignCenter, text());
    }

private:
    static QString text() { return QStringLiteral("• • •"); }
    bool m_dark;
    qreal m_scale = 0.95;
    QVariantAnimation *m_anim;
};

// A quick-choice capsule; the selected one is filled with the accent.
class PresetPill : public QAbstractButton
{
public:
    PresetPill(const Preset &preset, bool dark, QWidget *parent)
        : QAbstractButton(parent)
        , m_dark(dark)
    {
        setText(preset.label);
        // The object name holds the preset id; refresh, selectedPreset and presetButton all
        // compare against it.
        setObjectName(preset.id);
        // A click toggles the pill itself first. choosePreset's refresh then sets every pill from
        // the stored selection, so a refused preset shows unchecked again.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font11());
        // Text advance plus 20 of padding plus 2; for example, text 40 wide gives a pill 62 wide.
        return QSize(fm.horizontalAdvance(text()) + 20 + 2, fm.height() + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 0.25 inset keeps the 0.5-wide outline inside the widget's rectangle.
        const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        if (isChecked())
            p.fillPath(capsule, TTheme::brandGradient135(r));
        else
            p.fillPath(capsule, m_dark ? QColor(255, 255, 255, 13) : QColor(0x0A, 0x12, 0x13, 10));
        p.setPen(QPen(TTheme(m_dark).hairline(), 0.5));
        p.drawPath(capsule);
        p.setFont(font11());
        p.setPen(isChecked() ? QColor(Qt::white) : TTheme(m_dark).text());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static QFont font11() { return TFont::display(11, QFont::DemiBold); }
    bool m_dark;
};

struct CardTexts
{
    QString eyebrow;
    QString description;
    QString prompt;
};

// inPerson leaves the switch so every path returns; any other value gets the meeting texts too.
CardTexts textsFor(Slot slot)
{
    using KeyCodeNames::pcWording;
    switch (slot) {
    case Slot::dictation:
        return { QStringLiteral("ГОРЯЧАЯ КЛАВИША"), QStringLiteral("удерживайте, говорите, отпустите"),
            pcWording(QStringLiteral("нажмите клавишу или сочетание, напр. ⌘P…")) };
    case Slot::voiceNote:
        return { QStringLiteral("ХОТКЕЙ ЗАМЕТКИ"), QStringLiteral("нажмите — старт заметки, ещё раз — стоп"),
            QStringLiteral("нажмите клавишу или сочетание…") };
    case Slot::inPerson:
        break;
    }
    return { QStringLiteral("ХОТКЕЙ ВСТРЕЧИ"), QStringLiteral("нажмите — старт встречи, ещё раз — стоп"),
        QStringLiteral("нажмите клавишу или сочетание…") };
}

} // namespace

HotkeyCard::HotkeyCard(Slot slot, bool dark, KeyEventSource *source, QWidget *parent)
    : QWidget(parent)
    , m_slot(slot)
    , m_dark(dark)
    , m_recorder(new HotkeyRecorder(source, {}, this))
{
    const TTheme theme(dark);
    const CardTexts texts = textsFor(slot);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *bindingRow = new QHBoxLayout;
    bindingRow->setSpacing(16);
    auto *left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(
        makeLabel(texts.eyebrow, TFont::kerned(TFont::display(12, QFont::DemiBold), 0.3), theme.textMuted(), this));
    auto *keyLine = new QHBoxLayout;
    keyLine->setSpacing(10);
    m_cap = new TKeyCap(dark, true, this);
    // The cap's label is a child of the cap and takes the cap's foreground colour.
    m_capLabel = makeLabel(QString(), TFont::mono(12, QFont::DemiBold), m_cap->foreground(), m_cap);
    m_cap->addWidget(m_capLabel);
    m_pulse = new PulsingKeyCap(dark, this);
    m_description = makeLabel(texts.description, TFont::display(12, QFont::Normal), theme.textMuted(), this);
    m_prompt = makeLabel(texts.prompt, TFont::display(12, QFont::Normal), theme.textMuted(), this);
    keyLine->addWidget(m_cap);
    keyLine->addWidget(m_pulse);
    keyLine->addWidget(m_description);
    keyLine->addWidget(m_prompt);
    keyLine->addStretch(1);
    left->addLayout(keyLine);
    bindingRow->addLayout(left, 1);
    m_button = new TButton(QStringLiteral("Изменить"), dark, this);
    m_button->action = [this] { toggleCapture(); };
    bindingRow->addWidget(m_button, 0, Qt::AlignVCenter);
    column->addLayout(bindingRow);

    m_presetRow = new QWidget(this);
    // The pills move to a second line when the card is too narrow for them.
    auto *presetLayout = new TFlowLayout(8, 6, m_presetRow);
    presetLayout->setContentsMargins(0, 0, 0, 0);
    presetLayout->addWidget(
        makeLabel(QStringLiteral("Быстрый выбор:"), TFont::display(11, QFont::Normal), theme.textMuted(), m_presetRow));
    // There is no pill for "custom", so a custom binding leaves every pill unchecked.
    for (const Preset &preset : presets(slot)) {
        auto *pill = new PresetPill(preset, dark, m_presetRow);
        // The id is captured by value, so the lambda does not depend on the loop's preset.
        connect(pill, &QAbstractButton::clicked, this, [this, id = preset.id] { choosePreset(id); });
        m_pills.append(pill);
        presetLayout->addWidget(pill);
    }
    column->addWidget(m_presetRow);

    m_conflictLabel = makeLabel(QStringLiteral("Эта комбинация уже занята другим хоткеем — выберите другую."),
        TFont::display(11, QFont::Normal), theme.amber(), this);
    m_conflictLabel->setWordWrap(true);
    m_conflictLabel->hide();
    column->addWidget(m_conflictLabel);

    connect(m_recorder, &HotkeyRecorder::isRecordingChanged, this, &HotkeyCard::refresh);
    connect(m_recorder, &HotkeyRecorder::needsModifierHintChanged, this, &HotkeyCard::refresh);
    // Only the selection and label keys refresh the card. Writing the code or the mask alone does
    // not, and storeCapture writes the label last.
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString &key) {
        const Keys &k = keys(m_slot);
        if (key == QLatin1String(k.selection) || key == QLatin1String(k.label))
            refresh();
    });
    refresh();
}

HotkeyCard::~HotkeyCard()
{
    // The capture ends with the card: its key monitors are removed and the
    // hotkeys listen again.
    disconnect(m_recorder, nullptr, this, nullptr);
    m_recorder->stop();
    if (m_pausing)
        HotkeyMonitor::resumeAll();
}

void HotkeyCard::toggleCapture()
{
    if (m_recorder->isRecording()) {
        m_recorder->stop();
        return;
    }
    // The capture callback checks for conflicts and stores the capture.
    m_recorder->start([this](const CapturedHotkey &captured) { applyCapture(captured); });
}

void HotkeyCard::choosePreset(const QString &id)
{
    AppSettings &settings = AppSettings::shared();
    if (id != QLatin1String("none")) {
        // Presets ignore the code and mask, so -1 and 0 are placeholders. "none" is never checked,
        // so switching off never conflicts.
        const auto resolved = resolveBinding(id, -1, 0);
        if (resolved && conflicts(m_slot, *resolved, settings)) {
            setConflict(true);
            // Nothing was stored, so refresh is called here to put the clicked pill back to its
            // stored state.
            refresh();
            return;
        }
    }
    setConflict(false);
    storePreset(m_slot, id, settings);
    refresh();
}

void HotkeyCard::applyCapture(const CapturedHotkey &captured)
{
    AppSettings &settings = AppSettings::shared();
    // On a conflict nothing is written and the warning stays up until a later choice succeeds.
    if (conflicts(m_slot, Resolved { captured.keyCode, captured.mask }, settings)) {
        setConflict(true);
        return;
    }
    setConflict(false);
    // The label write at the end of storeCapture triggers refresh through AppSettings::changed.
    storeCapture(m_slot, captured, settings);
}

void HotkeyCard::setConflict(bool conflict)
{
    m_conflict = conflict;
    m_conflictLabel->setVisible(conflict);
}

void HotkeyCard::syncPause()
{
    const bool want = m_recorder->isRecording();
    // m_pausing makes pauseAll and resumeAll run once per transition, however often refresh runs.
    if (want == m_pausing)
        return;
    m_pausing = want;
    if (want)
        HotkeyMonitor::pauseAll();
    else
        HotkeyMonitor::resumeAll();
}

void HotkeyCard::refresh()
{
    // refresh keeps the pause in step with recording, because every recorder signal lands here.
    syncPause();
    const AppSettings &settings = AppSettings::shared();
    const Keys &k = keys(m_slot);
    // The raw selection is used, not stored()'s fallback, so an unknown dictation id checks no
    // pill but still shows the Fn cap.
    const QString sel = settings.property(k.selection).toString();
    m_capLabel->setText(capLabel(m_slot, sel, settings.property(k.label).toString()));
    for (QAbstractButton *pill : std::as_const(m_pills))
        pill->setChecked(pill->objectName() == sel);

    const bool capturing = m_recorder->isRecording();
    m_cap->setVisible(!capturing);
    m_description->setVisible(!capturing);
    m_pulse->setVisible(capturing);
    m_prompt->setVisible(capturing);
    m_presetRow->setVisible(!capturing);
    const TTheme theme(m_dark);
    // The amber hint replaces the prompt only while the recorder reports that a modifier is
    // needed.
    if (capturing && m_recorder->needsModifierHint()) {
        m_prompt->setText(KeyCodeNames::pcWording(QStringLiteral("Добавьте модификатор (напр. ⌘) к букве или цифре…")));
        paintLabel(m_prompt, theme.amber());
    } else {
        m_prompt->setText(textsFor(m_slot).prompt);
        paintLabel(m_prompt, theme.textMuted());
    }
    m_button->setTitle(capturing ? QStringLiteral("Отмена") : QStringLiteral("Изменить"));
    // While capturing, the button reads Cancel in ghost style, and pressing it again stops the
    // recorder.
    m_button->setGhost(capturing);
}

QString HotkeyCard::capText() const { return m_capLabel->text(); }

QString HotkeyCard::selectedPreset() const
{
    for (QAbstractButton *pill : m_pills) {
        if (pill->isChecked())
            return pill->objectName();
    }
    // Returns an empty id when no pill is checked, as with a custom binding.
    return {};
}

QAbstractButton *HotkeyCard::presetButton(const QString &id) const
{
    for (QAbstractButton *pill : m_pills) {
        if (pill->objectName() == id)
            return pill;
    }
    // Returns nullptr for an id no pill carries, for example "none" on the dictation card.
    return nullptr;
}
