#pragma once

#include "Features/Meetings/Dictaphone/DictaphoneCoordinator.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QDialog;
class QWidget;
class DictaphoneCountdownView;
class DictaphoneProcessingView;
class DictaphoneRecorderView;

// Which dictaphone sheet a phase asks for; at most one at a time.
enum class DictaphoneSheetKind { none, consent, countdown, recorder, processing };
DictaphoneSheetKind dictaphoneSheetFor(const DictaphoneCoordinator::Phase &phase);

// Shows the dictaphone's sheets on the main window, exactly the one the
// coordinator's phase asks for, as window-modal dialogs. It decides nothing:
// a sheet opens because the phase asks for it and closes only because the
// phase moved on; Escape and the window manager's close do nothing, and each
// button calls one coordinator operation. While the window is hidden no sheet
// is shown; when it is shown again, the sheet of the current phase appears.
// Main thread only.
class DictaphoneHost : public QObject
{
    Q_OBJECT

public:
    // Builds the consent sheet's content (shared with call recording).
    using ConsentFactory
        = std::function<QWidget *(std::function<void()> onAccept, std::function<void()> onCancel, bool dark)>;

    DictaphoneHost(DictaphoneCoordinator &coordinator, QWidget *window, QObject *parent = nullptr);
    ~DictaphoneHost() override;

    // Until set, the consent phase shows no sheet (the tray can still cancel).
    void setConsentFactory(ConsentFactory factory);
    // Follows the desktop's appearance by default; a test may set it.
    void setDark(bool dark);

    DictaphoneSheetKind shownSheet() const;
    QDialog *dialog(DictaphoneSheetKind kind) const;
    DictaphoneCountdownView *countdownView() const { return m_countdown; }
    DictaphoneRecorderView *recorderView() const { return m_recorder; }
    DictaphoneProcessingView *processingView() const { return m_processing; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    QDialog *ensure(DictaphoneSheetKind kind);
    QDialog *makeDialog(QWidget *content);
    void fit(QDialog *dialog);

    DictaphoneCoordinator &m_coordinator;
    QPointer<QWidget> m_window;
    ConsentFactory m_consentFactory;
    bool m_dark = false;
    QPointer<QDialog> m_dialogs[5];
    QPointer<QWidget> m_consent;
    DictaphoneCountdownView *m_countdown = nullptr;
    DictaphoneRecorderView *m_recorder = nullptr;
    DictaphoneProcessingView *m_processing = nullptr;
};
