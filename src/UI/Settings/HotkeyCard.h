#pragma once

#include "UI/Settings/HotkeyBindings.h"

#include <QList>
#include <QWidget>

class HotkeyRecorder;
class KeyEventSource;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class TButton;
class TKeyCap;

// One hotkey of the recording page: its key cap, a capture with "Изменить",
// quick presets, and the message when the choice is taken by another hotkey.
// While its capture runs, every hotkey monitor is paused; a card that goes
// away ends its capture and lifts the pause.
class HotkeyCard : public QWidget
{
    Q_OBJECT

public:
    HotkeyCard(HotkeyBindings::Slot slot, bool dark, KeyEventSource *source = nullptr, QWidget *parent = nullptr);
    ~HotkeyCard() override;

    HotkeyBindings::Slot slot() const { return m_slot; }
    HotkeyRecorder *recorder() const { return m_recorder; }
    bool showsConflict() const { return m_conflict; }
    QString capText() const;
    // The id of the selected preset pill, empty when none is.
    QString selectedPreset() const;
    QAbstractButton *presetButton(const QString &id) const;
    TButton *changeButton() const { return m_button; }

    // What a tap on a preset and a finished capture do.
    void choosePreset(const QString &id);
    void applyCapture(const CapturedHotkey &captured);

    // Reads the store again (it redraws on every settings change by itself).
    void refresh();

private:
    void toggleCapture();
    void setConflict(bool conflict);
    void syncPause();

    HotkeyBindings::Slot m_slot;
    bool m_dark;
    HotkeyRecorder *m_recorder;
    bool m_conflict = false;
    bool m_pausing = false;
    TKeyCap *m_cap;
    QLabel *m_capLabel;
    QLabel *m_description;
    QWidget *m_pulse;
    QLabel *m_prompt;
    TButton *m_button;
    QWidget *m_presetRow;
    QList<QAbstractButton *> m_pills;
    QLabel *m_conflictLabel;
};
