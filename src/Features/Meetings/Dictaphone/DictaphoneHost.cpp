/*
 * Maps each coordinator phase to at most one sheet kind and keeps exactly that sheet visible as a
 * window-modal dialog over the main window. sync is the single place that decides what is on
 * screen: it runs on phase and active-source changes, on the window's show and hide, after the
 * consent factory is set and when a shown consent sheet is rebuilt. It hides every other sheet,
 * creates the wanted one lazily through ensure, pushes the phase's values into its view, then
 * shows it. Dialogs stay in m_dialogs, indexed by DictaphoneSheetKind, and are only hidden once
 * made, except the consent dialog, which an appearance change deletes.
 */
#include "Features/Meetings/Dictaphone/DictaphoneHost.h"

#include "Features/Meetings/Dictaphone/DictaphoneCountdownView.h"
#include "Features/Meetings/Dictaphone/DictaphoneProcessingView.h"
#include "Features/Meetings/Dictaphone/DictaphoneRecorderView.h"
#include "Platform/System/SystemAppearance.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QVBoxLayout>

using K = DictaphoneCoordinator::Phase::Kind;

// Idle and canceled map to none, so sync then hides every sheet.
DictaphoneSheetKind dictaphoneSheetFor(const DictaphoneCoordinator::Phase &phase)
{
    switch (phase.kind) {
    case K::consent:
        return DictaphoneSheetKind::consent;
    case K::countdown:
        return DictaphoneSheetKind::countdown;
    case K::recording:
    case K::stopping:
        return DictaphoneSheetKind::recorder;
    case K::uploading:
    case K::processing:
    case K::done:
    case K::failed:
    case K::uploadPending:
        return DictaphoneSheetKind::processing;
    case K::idle:
    case K::canceled:
        return DictaphoneSheetKind::none;
    }
    // Reached only for a kind value outside the listed enumerators.
    return DictaphoneSheetKind::none;
}

namespace {

// A sheet that only its phase closes: Escape and the close button are ignored.
class SheetDialog : public QDialog
{
public:
    // The parent is the main window, so with window modality the sheet blocks only that window.
    explicit SheetDialog(QWidget *parent)
        : QDialog(parent)
    {
        setWindowModality(Qt::WindowModal);
        setWindowFlag(Qt::WindowContextHelpButtonHint, false);
        setWindowTitle(QStringLiteral("Talvona"));
    }
    // Left empty so Escape, which goes through reject, does not close the sheet.
    void reject() override { }

protected:
    // The window manager's close is refused; hide() from sync does not pass through closeEvent, so
    // sync can still hide the sheet.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

} // namespace

DictaphoneHost::DictaphoneHost(DictaphoneCoordinator &coordinator, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_window(window)
{
    auto &appearance = SystemAppearance::shared();
    m_dark = appearance.isDark();
    connect(&appearance, &SystemAppearance::darkChanged, this, &DictaphoneHost::setDark);
    connect(&coordinator, &DictaphoneCoordinator::phaseChanged, this, &DictaphoneHost::sync);
    // The recorder's kind while stopping comes from activeSource, so a change there re-syncs too.
    connect(&coordinator, &DictaphoneCoordinator::activeSourceChanged, this, &DictaphoneHost::sync);
    // Forwarded only once the recorder view exists; sync also sets the elapsed time whenever it
    // shows that view.
    connect(&coordinator.recorder(), &MeetingRecorder::elapsedChanged, this, [this](double seconds) {
        if (m_recorder)
            m_recorder->setElapsed(seconds);
    });
    // The filter watches Show and Hide so the sheets follow the window's visibility.
    if (window)
        window->installEventFilter(this);
    // Shows the sheet for whatever phase the coordinator is already in.
    sync();
}

DictaphoneHost::~DictaphoneHost()
{
    // The dialogs are parented to the window, not to this object, so they are deleted here; slots
    // that QPointer has already emptied hold null.
    for (auto &d : m_dialogs)
        delete d.data();
}

void DictaphoneHost::setConsentFactory(ConsentFactory factory)
{
    m_consentFactory = std::move(factory);
    // Re-synced so a consent phase already in progress gets its sheet.
    sync();
}

void DictaphoneHost::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    if (m_countdown)
        m_countdown->setDark(dark);
    if (m_recorder)
        m_recorder->setDark(dark);
    if (m_processing)
        m_processing->setDark(dark);
    // The consent content comes from elsewhere: made again for the new appearance.
    if (auto &consent = m_dialogs[int(DictaphoneSheetKind::consent)]) {
        const bool shown = consent->isVisible();
        delete consent.data();
        if (shown)
            sync();
    }
}

DictaphoneSheetKind DictaphoneHost::shownSheet() const
{
    // Index 0 is none; 1 to 4 are consent, countdown, recorder and processing.
    for (int i = 1; i < 5; ++i) {
        if (m_dialogs[i] && m_dialogs[i]->isVisible())
            return DictaphoneSheetKind(i);
    }
    return DictaphoneSheetKind::none;
}

QDialog *DictaphoneHost::dialog(DictaphoneSheetKind kind) const { return m_dialogs[int(kind)]; }

bool DictaphoneHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        QMetaObject::invokeMethod(this, &DictaphoneHost::sync, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

QDialog *DictaphoneHost::makeDialog(QWidget *content)
{
    auto *dialog = new SheetDialog(m_window);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // With a fixed-size constraint the dialog takes the content's size hint and follows it when
    // the content resizes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Reparented so the content is deleted with its dialog.
    content->setParent(dialog);
    layout->addWidget(content);
    return dialog;
}

QDialog *DictaphoneHost::ensure(DictaphoneSheetKind kind)
{
    auto &slot = m_dialogs[int(kind)];
    // An existing dialog is reused, so its view and the values pushed into it survive being hidden
    // and shown.
    if (slot)
        return slot;
    DictaphoneCoordinator *c = &m_coordinator;
    switch (kind) {
    case DictaphoneSheetKind::consent: {
        // Without a factory, or when it returns null, no consent dialog exists and sync shows
        // nothing for that phase.
        if (!m_consentFactory)
            return nullptr;
        QWidget *content = m_consentFactory([c] { c->consentAccepted(); }, [c] { c->cancel(); }, m_dark);
        if (!content)
            return nullptr;
        slot = makeDialog(content);
        break;
    }
    case DictaphoneSheetKind::countdown:
        // The view pointers are set only when the slot is empty; setDark and sync reach the views
        // through them.
        m_countdown = new DictaphoneCountdownView([c] { c->cancel(); });
        m_countdown->setDark(m_dark);
        slot = makeDialog(m_countdown);
        break;
    case DictaphoneSheetKind::recorder:
        m_recorder = new DictaphoneRecorderView({ [c] { c->stopAndUpload(); }, [c] { c->cancel(); } });
        m_recorder->setDark(m_dark);
        slot = makeDialog(m_recorder);
        break;
    case DictaphoneSheetKind::processing:
        m_processing = new DictaphoneProcessingView({ [c] { c->dismissResult(); }, [c] { c->dismissResult(); } });
        m_processing->setDark(m_dark);
        slot = makeDialog(m_processing);
        break;
    case DictaphoneSheetKind::none:
        return nullptr;
    }
    return slot;
}

void DictaphoneHost::sync()
{
    const auto phase = m_coordinator.phase();
    // A hidden or missing window asks for none, which hides every sheet.
    const DictaphoneSheetKind wanted
        = (m_window && m_window->isVisible()) ? dictaphoneSheetFor(phase) : DictaphoneSheetKind::none;
    for (int i = 1; i < 5; ++i) {
        if (i != int(wanted) && m_dialogs[i] && m_dialogs[i]->isVisible())
            m_dialogs[i]->hide();
    }
    // For none, or consent without content, ensure returns null and sync stops after hiding the
    // others.
    QDialog *dialog = ensure(wanted);
    if (!dialog)
        return;
    switch (wanted) {
    case DictaphoneSheetKind::countdown:
        m_countdown->setSecondsRemaining(phase.secondsRemaining);
        break;
    case DictaphoneSheetKind::recorder:
        // While stopping the phase carries no kind: the recording's own stays.
        m_recorder->setKind(phase.kind == K::recording
                ? phase.source
                : m_coordinator.activeSource().value_or(MeetingSource::voiceNote));
        m_recorder->setElapsed(m_coordinator.recorder().elapsed());
        break;
    case DictaphoneSheetKind::processing:
        m_processing->setPhase(phase);
        break;
    default:
        break;
    }
    // Shown and raised only when not yet visible, so repeated syncs for the same sheet just update
    // its values.
    if (!dialog->isVisible()) {
        dialog->show();
        dialog->raise();
    }
}
