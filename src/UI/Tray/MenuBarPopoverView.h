#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class DictaphoneCoordinator;
class MeetingCoordinator;
class QLabel;
class QVBoxLayout;
class UpdateService;

// The tray pop-up's card: the controls of a running call recording, else of
// a running voice note or in-person meeting, else the standard menu. It
// follows the coordinators and the update service while open and only
// reports clicks; its owner wires the actions.
class MenuBarPopoverView : public QWidget
{
    Q_OBJECT

public:
    // Taken when the pop-up opens; they do not change while it is open.
    struct Inputs
    {
        QString hotkeyLabel;
        bool hotkeyActive = false;
        bool inputMonitoringGranted = false;
        bool accessibilityGranted = false;
        bool dark = false;
        // No compositor shows the desktop through: the card is filled fully.
        bool opaqueCard = false;
    };
    struct Actions
    {
        std::function<void()> onHistory, onMeetings, onShowInPerson, onShowNotes, onSettings, onAbout;
        std::function<void()> onOpenPermissions, onTestRecord;
        std::function<void()> onShowOnboarding; // carried; no control calls it
        std::function<void()> onQuit;
        std::function<void()> onMeetingStop, onMeetingCancel, onDictaphoneStop, onDictaphoneCancel;
    };
    enum class Layout { meetingControls, dictaphoneControls, standardMenu };

    MenuBarPopoverView(Inputs inputs, Actions actions, MeetingCoordinator &meetings, DictaphoneCoordinator &dictaphone,
        UpdateService &updater, QWidget *parent = nullptr);

    Layout layout() const { return m_layout; }
    // The layout the coordinators ask for now.
    Layout chosenLayout() const;

    // The fixed width and the height the content needs at that width, with
    // wrapped texts and stacked buttons counted.
    QSize sizeHint() const override;

Q_SIGNALS:
    // The content was rebuilt and may have another height.
    void contentChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void buildMeetingControls(QVBoxLayout *box);
    void buildDictaphoneControls(QVBoxLayout *box);
    void buildStandardMenu(QVBoxLayout *box);
    void addControlsTail(QVBoxLayout *box);
    void addDivider(QVBoxLayout *box);
    void addHeader(QVBoxLayout *box, bool tileWaveform, const QString &title, const QString &subtitle, bool recording,
        double elapsed);
    void call(const std::function<void()> &action) const;

    Inputs m_in;
    Actions m_act;
    MeetingCoordinator &m_meetings;
    DictaphoneCoordinator &m_dictaphone;
    UpdateService &m_updater;
    Layout m_layout = Layout::standardMenu;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_outer = nullptr;
    QPointer<QLabel> m_elapsed;
    QList<QPointer<QWidget>> m_dividers;
};
