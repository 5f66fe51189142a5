/*
 * Shows the capsule panel while the show setting is on and the state is not idle, and hides and
 * destroys it otherwise. The panel and its RecordingHUD are created on demand, so each new showing
 * starts from a fresh widget. Every applied state goes into the widget before the panel is
 * repositioned and brought to the front.
 */
#include "UI/Capsule/RecordingHUDController.h"

#include "Core/Audio/AudioRecorder.h"
#include "Storage/Settings/AppSettings.h"
#include "UI/Capsule/RecordingHUD.h"
#include "UI/Capsule/RecordingHUDPanel.h"

RecordingHUDController::RecordingHUDController(AudioRecorder *recorder, AppSettings *settings, QObject *parent)
    : QObject(parent)
    , m_recorder(recorder)
    , m_settings(settings ? *settings : AppSettings::shared())
{
}

RecordingHUDController::~RecordingHUDController() = default;

void RecordingHUDController::apply(const RecordingHUDState &state)
{
    if (m_settings.showHUD() && state.kind != RecordingHUDState::Kind::Idle) {
        // The panel is created only on the first non-idle state after a hide, together with its
        // widget.
        if (!m_panel)
            m_panel = std::make_unique<RecordingHUDPanel>(new RecordingHUD(m_recorder, &m_settings), &m_settings);
        m_panel->rootView()->setState(state);
        m_panel->reposition();
        m_panel->orderFront();
        return;
    }
    if (m_panel) {
        m_panel->hide();
        // Resetting destroys the panel, so the next showing builds a new one.
        m_panel.reset();
    }
}
