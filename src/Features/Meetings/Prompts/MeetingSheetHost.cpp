/*
 * Keeps one sheet on screen for the call-recording flow's current phase. A phase arrives through
 * showPhase, usually from the coordinator's phaseChanged. sheetFor maps it to a sheet kind. If
 * that kind matches the open dialog, update pushes the new phase into the existing content;
 * otherwise the old dialog is dismissed and build creates fresh content for a new
 * MeetingSheetDialog. Each Actions callback a sheet uses goes through call or a null check, so an
 * empty member makes its button do nothing. The recorder's time and the profile list reach open
 * sheets through setElapsed and profilesChanged, and the permission sheet follows the
 * screen-recording monitor directly.
 */
#include "Features/Meetings/Prompts/MeetingSheetHost.h"

#include "Core/Probes/ScreenRecordingPermission.h"
#include "Core/Probes/ScreenRecordingPermissionMonitor.h"
#include "Features/Meetings/Prompts/MeetingConsentView.h"
#include "Features/Meetings/Prompts/MeetingCountdownView.h"
#include "Features/Meetings/Prompts/MeetingPermissionView.h"
#include "Features/Meetings/Prompts/MeetingProcessingView.h"
#include "Features/Meetings/Prompts/MeetingProfilePickerView.h"
#include "Features/Meetings/Prompts/MeetingRecorderView.h"
#include "Features/Meetings/Prompts/MeetingSheetDialog.h"

#include <QCoroTask>

using Kind = MeetingCoordinator::Phase::Kind;

namespace {

// Reads the shared monitor's three flags (granted, settings opened, relaunch needed) into the
// view's State in that field order. It is used at build time and after every monitor change.
MeetingPermissionView::State monitorState()
{
    const auto &m = ScreenRecordingPermissionMonitor::shared();
    return { m.isGranted(), m.didOpenSettings(), m.needsRelaunch() };
}

// The check made when the permission sheet comes up. It never counts as a
// failed re-check; a grant it finds moves the flow on.
QCoro::Task<> checkOnAppear(QPointer<MeetingPermissionView> view)
{
    co_await ScreenRecordingPermissionMonitor::shared().recheck(false);
    // The sheet can be dismissed while the recheck runs; the QPointer is then null and nothing is
    // touched.
    if (!view)
        co_return;
    view->setState(monitorState());
    // Called after setState, so the view already holds the rechecked state when it learns the
    // check is over.
    view->appearCheckDone();
}

} // namespace

MeetingSheetHost::MeetingSheetHost(Actions actions, QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
{
}

MeetingSheetHost::MeetingSheetHost(MeetingCoordinator &coordinator, Actions actions, QObject *parent)
    : MeetingSheetHost(std::move(actions), parent)
{
    // The defaults hold the coordinator weakly: if it is destroyed first, cancel and
    // stop-and-upload become no-ops instead of calling into a dead object.
    QPointer<MeetingCoordinator> weak(&coordinator);
    if (!m_actions.cancel) {
        m_actions.cancel = [weak] {
            if (weak)
                weak->cancel();
        };
    }
    if (!m_actions.stopAndUpload) {
        m_actions.stopAndUpload = [weak] {
            if (weak)
                weak->stopAndUpload();
        };
    }
    // Both connections use this host as context, so they end when the host is destroyed.
    connect(&coordinator, &MeetingCoordinator::phaseChanged, this, &MeetingSheetHost::showPhase);
    connect(&coordinator.recorder(), &MeetingRecorder::elapsedChanged, this, &MeetingSheetHost::setElapsed);
    // Seeds the elapsed time and shows the current phase at once, so a host created mid-recording
    // shows the right sheet without waiting for the next change.
    m_elapsed = coordinator.recorder().elapsed();
    showPhase(coordinator.phase());
}

MeetingSheetHost::~MeetingSheetHost()
{
    // Sheet callbacks capture this host, so closing the sheet here keeps its buttons from reaching
    // a destroyed host. The dialog deletes itself later from the event loop.
    if (m_dialog)
        m_dialog->dismiss();
}

// Several phases share one sheet so that moving between them updates it in place: recording to
// stopping keeps the recorder, and uploading to done keeps the processing sheet. Idle, canceled
// and anything unlisted give none.
MeetingSheetHost::Sheet MeetingSheetHost::sheetFor(const MeetingCoordinator::Phase &phase)
{
    switch (phase.kind) {
    case Kind::consent:
        return Sheet::consent;
    case Kind::waitingForScreenPermission:
        return Sheet::permission;
    case Kind::profilePicker:
        return Sheet::profilePicker;
    case Kind::countdown:
        return Sheet::countdown;
    case Kind::recording:
    case Kind::stopping:
        return Sheet::recorder;
    case Kind::uploading:
    case Kind::processing:
    case Kind::uploadPending:
    case Kind::done:
    case Kind::failed:
        return Sheet::processing;
    case Kind::idle:
    case Kind::canceled:
        break;
    }
    return Sheet::none;
}

MeetingSheetContent *MeetingSheetHost::content() const { return m_dialog ? m_dialog->content() : nullptr; }

void MeetingSheetHost::showPhase(const MeetingCoordinator::Phase &phase)
{
    m_phase = phase;
    const Sheet next = sheetFor(phase);
    // The same sheet kind is still open: only the phase-dependent fields change, and the dialog
    // and its content stay.
    if (m_dialog && next == m_sheet) {
        update(m_dialog->content());
        return;
    }
    if (m_dialog) {
        // dismiss deletes the dialog later; the pointer is cleared now so sheet() and content()
        // report nothing from here on.
        m_dialog->dismiss();
        m_dialog = nullptr;
    }
    m_sheet = next;
    // For idle or canceled, the old sheet is gone and nothing replaces it.
    if (next == Sheet::none)
        return;
    // With no window callback, or one returning null, the dialog opens as an ordinary top-level
    // window.
    QWidget *window = m_actions.window ? m_actions.window() : nullptr;
    m_dialog = new MeetingSheetDialog(build(next), window);
    m_dialog->present();
}

void MeetingSheetHost::refresh()
{
    // m_dialog is a QPointer, so it turns null once the dialog is deleted with a closed main
    // window. Only then is the last phase shown again; an open sheet is left alone.
    if (!m_dialog)
        showPhase(m_phase);
}

void MeetingSheetHost::setElapsed(double seconds)
{
    // Kept even with no recorder sheet open, so a recorder built later starts from this time (see
    // build).
    m_elapsed = seconds;
    if (auto *recorder = qobject_cast<MeetingRecorderView *>(content()))
        recorder->setElapsed(seconds);
}

void MeetingSheetHost::profilesChanged()
{
    // Only an open picker is refreshed; a picker built later reads the list itself in build.
    if (auto *picker = qobject_cast<MeetingProfilePickerView *>(content()))
        picker->setProfiles(m_actions.profiles ? m_actions.profiles() : MeetingProfileChoices {});
}

void MeetingSheetHost::call(const std::function<void()> &fn) const
{
    // Empty actions are skipped, so a host built without some callbacks has buttons that do
    // nothing.
    if (fn)
        fn();
}

std::optional<QString> MeetingSheetHost::profileName() const
{
    // Nothing without a selectedOrDefault callback, or when it finds no profile.
    if (!m_actions.selectedOrDefault)
        return std::nullopt;
    const auto profile = m_actions.selectedOrDefault();
    return profile ? std::optional(profile->name) : std::nullopt;
}

MeetingSheetContent *MeetingSheetHost::build(Sheet sheet)
{
    // Each callback reads the actions when it runs, through the host, which
    // outlives its sheets.
    switch (sheet) {
    case Sheet::consent:
        return new MeetingConsentView([this] { call(m_actions.consentAccepted); }, [this] { call(m_actions.cancel); });
    case Sheet::permission:
        return buildPermission();
    case Sheet::profilePicker: {
        // The picker opens with the profile a new recording would use already marked.
        const auto chosen = m_actions.selectedOrDefault ? m_actions.selectedOrDefault() : std::nullopt;
        return new MeetingProfilePickerView(
            m_actions.profiles ? m_actions.profiles() : MeetingProfileChoices {},
            chosen ? std::optional(chosen->id) : std::nullopt,
            [this](std::optional<QString> id) {
                if (m_actions.confirmProfile)
                    m_actions.confirmProfile(std::move(id));
            },
            [this] { call(m_actions.cancel); });
    }
    case Sheet::countdown:
        // The countdown starts from the phase's remaining seconds; later ticks reach it through
        // update.
        return new MeetingCountdownView(m_phase.secondsRemaining, profileName(), [this] { call(m_actions.cancel); });
    case Sheet::recorder: {
        auto *view = new MeetingRecorderView(
            m_phase, [this] { call(m_actions.stopAndUpload); }, [this] { call(m_actions.cancel); });
        // Seeded with the last known time, so the view does not start from zero until the next
        // elapsedChanged.
        view->setElapsed(m_elapsed);
        return view;
    }
    case Sheet::processing:
        return new MeetingProcessingView(m_phase,
            { .dismissResult = [this] { call(m_actions.dismissResult); },
                // Closing the sheet ends the flow's result too: the upload and
                // the polling go on in the background.
                .onClose = [this] { call(m_actions.dismissResult); },
                .openMeeting =
                    [this](const QString &id) {
                        if (m_actions.openMeeting)
                            m_actions.openMeeting(id);
                    } });
    case Sheet::none:
        break;
    }
    return nullptr;
}

MeetingSheetContent *MeetingSheetHost::buildPermission()
{
    auto &monitor = ScreenRecordingPermissionMonitor::shared();
    auto *view = new MeetingPermissionView(monitorState(),
        { .onCancel = [this] { call(m_actions.cancel); },
            .onGranted = [this] { call(m_actions.permissionGranted); },
            .onOpenSettings = [] { ScreenRecordingPermissionMonitor::shared().userClickedOpenSettings(); },
            .onRelaunch = [] { ScreenRecordingPermission::relaunchApp(); },
            .onAppear = {} });
    // The monitor outlives the view, so the appear check and the state updates hold the view
    // weakly.
    QPointer<MeetingPermissionView> weak(view);
    // Set after construction: the check needs the view to exist.
    view->setOnAppear([weak] { checkOnAppear(weak); });
    const auto follow = [weak] {
        if (weak)
            weak->setState(monitorState());
    };
    // The view is the connection context, so all three connections end when the sheet is deleted.
    // Each one re-reads the full state rather than only the flag that changed.
    connect(&monitor, &ScreenRecordingPermissionMonitor::isGrantedChanged, view, follow);
    connect(&monitor, &ScreenRecordingPermissionMonitor::didOpenSettingsChanged, view, follow);
    connect(&monitor, &ScreenRecordingPermissionMonitor::failedRecheckCountChanged, view, follow);
    return view;
}

void MeetingSheetHost::update(MeetingSheetContent *content)
{
    // Consent, permission and picker content are not touched here: the picker follows
    // profilesChanged, and the permission view follows the monitor.
    if (auto *countdown = qobject_cast<MeetingCountdownView *>(content)) {
        if (m_phase.kind == Kind::countdown) {
            countdown->setSecondsRemaining(m_phase.secondsRemaining);
            // Read again at every tick: the choice may have changed meanwhile.
            countdown->setProfileName(profileName());
        }
    } else if (auto *recorder = qobject_cast<MeetingRecorderView *>(content)) {
        // The recorder and processing views take the whole phase, covering recording to stopping
        // and uploading through failed.
        recorder->setPhase(m_phase);
    } else if (auto *processing = qobject_cast<MeetingProcessingView *>(content)) {
        processing->setPhase(m_phase);
    }
}
