#pragma once

#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Features/Meetings/Prompts/MeetingProfileChoice.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class MeetingSheetContent;
class MeetingSheetDialog;

// Shows the sheet that belongs to the call recording's phase, over the main
// window: consent, system-audio access, profile choice, countdown, recorder,
// processing; none while idle or cancelled. It keeps no state of the flow: a
// change within one sheet's phases updates that sheet in place, any other
// change closes it and opens the next. Each button calls one operation of
// the flow; only the flow closes a sheet. Main thread only.
class MeetingSheetHost : public QObject
{
    Q_OBJECT

public:
    enum class Sheet { none, consent, permission, profilePicker, countdown, recorder, processing };

    // What the sheets ask of the flow and of the program around it.
    struct Actions
    {
        std::function<void()> consentAccepted;
        std::function<void()> cancel;
        std::function<void()> permissionGranted;
        std::function<void(std::optional<QString> profileId)> confirmProfile;
        std::function<void()> stopAndUpload;
        std::function<void()> dismissResult;
        // "Открыть транскрипт": the finished meeting in its window.
        std::function<void(const QString &meetingId)> openMeeting;
        // The destination profiles in display order, and the one a new
        // recording would use (the last chosen, else the default, else the first).
        std::function<MeetingProfileChoices()> profiles;
        std::function<std::optional<MeetingProfileChoice>()> selectedOrDefault;
        // The window the sheets are modal on; the main window.
        std::function<QWidget *()> window;
    };

    explicit MeetingSheetHost(Actions actions, QObject *parent = nullptr);
    // Follows the coordinator's phase and its recorder's time; cancel and
    // stop-and-upload go to the coordinator unless the actions name others.
    MeetingSheetHost(MeetingCoordinator &coordinator, Actions actions, QObject *parent = nullptr);
    // Closes an open sheet: its buttons call into the host.
    ~MeetingSheetHost() override;

    static Sheet sheetFor(const MeetingCoordinator::Phase &phase);

    void showPhase(const MeetingCoordinator::Phase &phase);
    // The recorder's running time, in seconds.
    void setElapsed(double seconds);
    // The profile list changed: an open picker shows the new one.
    void profilesChanged();
    // Shows the phase's sheet again after its window went away (the main
    // window was closed and opened again).
    void refresh();

    Sheet sheet() const { return m_dialog ? m_sheet : Sheet::none; }
    MeetingSheetDialog *dialog() const { return m_dialog; }
    MeetingSheetContent *content() const;

private:
    MeetingSheetContent *build(Sheet sheet);
    MeetingSheetContent *buildPermission();
    void update(MeetingSheetContent *content);
    void call(const std::function<void()> &fn) const;
    std::optional<QString> profileName() const;

    Actions m_actions;
    MeetingCoordinator::Phase m_phase;
    Sheet m_sheet = Sheet::none;
    double m_elapsed = 0;
    QPointer<MeetingSheetDialog> m_dialog;
};
