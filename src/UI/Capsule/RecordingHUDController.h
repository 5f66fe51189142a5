#pragma once

#include "UI/Capsule/RecordingHUDState.h"

#include <QObject>
#include <QPointer>

#include <memory>

class AppSettings;
class AudioRecorder;
class RecordingHUDPanel;

// Shows the capsule while a dictation is under way and the capsule setting is
// on: the first state other than idle builds a fresh panel, every state places
// it and brings it to the top again, idle (or the setting off) discards it, so
// nothing of the capsule runs while it is hidden. Main thread only.
class RecordingHUDController : public QObject
{
    Q_OBJECT

public:
    explicit RecordingHUDController(
        AudioRecorder *recorder, AppSettings *settings = nullptr, QObject *parent = nullptr);
    ~RecordingHUDController() override;

    void apply(const RecordingHUDState &state);

    // The panel while shown; null while hidden.
    RecordingHUDPanel *panel() const { return m_panel.get(); }

private:
    QPointer<AudioRecorder> m_recorder;
    AppSettings &m_settings;
    std::unique_ptr<RecordingHUDPanel> m_panel;
};
