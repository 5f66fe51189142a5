#pragma once

#include "UI/Settings/InputLevelProbe.h"

#include <QList>
#include <QWidget>

class HotkeyCard;
class KeyEventSource;
class LevelMeter;
class QComboBox;
class QLabel;
class TSegmented;
class TSlider;
class TToggle;

// The "Запись" page: the three hotkeys, dictation mode and minimum length,
// the microphone with a live level, the recording capsule and call prompts.
// Every control writes its settings key at once.
class SettingsRecordingView : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsRecordingView(bool dark, KeyEventSource *keySource = nullptr, QWidget *parent = nullptr);

    // Slider position for a stored duration and back; the label text.
    static double positionForDuration(double seconds);
    static double durationForPosition(double position);
    static QString durationLabel(double seconds);
    // Translating bindings of the capsule and call options.
    static QString hudSizeLabel(const QString &stored);
    static QString hudSizeValue(const QString &label);
    static QString hudStyleLabel(const QString &stored);
    static QString hudStyleValue(const QString &label);
    static QString hudPositionLabel(const QString &stored);
    static QString hudPositionValue(const QString &label);

    HotkeyCard *hotkeyCard(int index) const { return m_cards.value(index); }
    TSegmented *modeControl() const { return m_mode; }
    TSlider *durationSlider() const { return m_duration; }
    QLabel *durationValue() const { return m_durationValue; }
    QComboBox *micPicker() const { return m_mic; }
    QLabel *micName() const { return m_micName; }
    LevelMeter *levelMeter() const { return m_meter; }
    TToggle *showHudToggle() const { return m_showHud; }
    TSegmented *hudSizeControl() const { return m_hudSize; }
    TSegmented *hudStyleControl() const { return m_hudStyle; }
    TSegmented *hudPositionControl() const { return m_hudPosition; }
    TToggle *hudMinimalToggle() const { return m_hudMinimal; }
    TToggle *callPromptToggle() const { return m_callPrompt; }
    TSegmented *callModeControl() const { return m_callMode; }
    QWidget *hudRows() const { return m_hudRows; }
    QWidget *callModeRow() const { return m_callRows; }
    // True once the microphone list has arrived from the sound server.
    bool micsLoaded() const { return m_micsLoaded; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *modeCard();
    QWidget *micCard();
    QWidget *hudCard();
    QWidget *callCard();
    void setMics(const InputLevelProbe::Inputs &mics);
    void syncFromStore();
    void syncMicName();

    bool m_dark;
    QString m_micChoice;
    InputLevelProbe::Inputs m_mics;
    bool m_micsLoaded = false;
    InputLevelProbe m_probe;
    QList<HotkeyCard *> m_cards;
    TSegmented *m_mode = nullptr;
    TSlider *m_duration = nullptr;
    QLabel *m_durationValue = nullptr;
    QComboBox *m_mic = nullptr;
    QLabel *m_micName = nullptr;
    LevelMeter *m_meter = nullptr;
    TToggle *m_showHud = nullptr;
    QWidget *m_hudRows = nullptr;
    TSegmented *m_hudSize = nullptr;
    TSegmented *m_hudStyle = nullptr;
    TSegmented *m_hudPosition = nullptr;
    TToggle *m_hudMinimal = nullptr;
    TToggle *m_callPrompt = nullptr;
    QWidget *m_callRows = nullptr;
    TSegmented *m_callMode = nullptr;
};
