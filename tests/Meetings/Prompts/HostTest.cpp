/*
 * Tests the host that turns each meeting-flow phase into at most one modal sheet dialog over the
 * main window and passes the sheets' buttons on to the flow's actions. Fixture builds a host whose
 * actions write to a call log, with a two-profile list and a chosen id that selectedOrDefault
 * resolves. initTestCase installs fakes for appearance, permission probing, settings opening and
 * process launching. init resets them, plus the shared screen-recording monitor, before each test,
 * so results do not carry over. The tests cover which sheet each phase shows, when a dialog is
 * reused or replaced, how cancel, Escape and close requests act, and how the permission sheet
 * follows the shared monitor.
 */
#include "Core/Probes/ScreenRecordingPermissionMonitor.h"
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TMotion.h"
#include "FakePermissionProbe.h"
#include "FakeProcessLauncher.h"
#include "FakeSystemAppearance.h"
#include "FakeSystemSettingsOpener.h"
#include "Features/Meetings/Prompts/MeetingConsentView.h"
#include "Features/Meetings/Prompts/MeetingCountdownView.h"
#include "Features/Meetings/Prompts/MeetingPermissionView.h"
#include "Features/Meetings/Prompts/MeetingProcessingView.h"
#include "Features/Meetings/Prompts/MeetingProfilePickerView.h"
#include "Features/Meetings/Prompts/MeetingRecorderView.h"
#include "Features/Meetings/Prompts/MeetingSheetDialog.h"
#include "Features/Meetings/Prompts/MeetingSheetHost.h"
#include "PromptsSupport.h"
#include "TestSupport.h"

#include <QCoro/QCoroTask>

#include <QPushButton>

using namespace prompts;
using Sheet = MeetingSheetHost::Sheet;

// Registers Sheet so it can be a QTest data column.
Q_DECLARE_METATYPE(MeetingSheetHost::Sheet)

namespace {

// A host over a stand-in main window, recording every call it makes.
struct Fixture
{
    // Actions add their names to log.calls; tests compare log.joined(), with entries separated by
    // ";".
    CallLog log;
    QWidget window;
    // The profiles action returns this list each time it is called, so tests can change it after
    // the host exists.
    MeetingProfileChoices profiles;
    // selectedOrDefault returns the chosen profile if it is still listed, else the default one,
    // else the first, else nothing.
    std::optional<QString> chosen;
    std::unique_ptr<MeetingSheetHost> host;

    Fixture()
    {
        // The window is shown so a sheet that is window-modal on it can be exposed.
        window.resize(900, 640);
        window.show();
        profiles = { { QStringLiteral("p1"), QStringLiteral("Основной"), true },
            { QStringLiteral("p2"), QStringLiteral("Продажи"), false } };
        MeetingSheetHost::Actions a;
        a.consentAccepted = log.record("consentAccepted");
        a.cancel = log.record("cancel");
        a.permissionGranted = log.record("permissionGranted");
        a.confirmProfile = [this](std::optional<QString> id) {
            log.calls << QStringLiteral("confirmProfile:") + id.value_or(QStringLiteral("<none>"));
        };
        a.stopAndUpload = log.record("stopAndUpload");
        a.dismissResult = log.record("dismissResult");
        a.openMeeting = [this](const QString &id) { log.calls << QStringLiteral("openMeeting:") + id; };
        a.profiles = [this] { return profiles; };
        a.selectedOrDefault = [this]() -> std::optional<MeetingProfileChoice> {
            for (const auto &p : profiles) {
                if (chosen && p.id == *chosen)
                    return p;
            }
            for (const auto &p : profiles) {
                if (p.isDefault)
                    return p;
            }
            return profiles.isEmpty() ? std::nullopt : std::optional(profiles.first());
        };
        a.window = [this] { return &window; };
        host = std::make_unique<MeetingSheetHost>(std::move(a));
    }

    // Casts the host's current content to T; the result is null when the content is another view
    // or missing.
    template <typename T> T *content() const { return qobject_cast<T *>(host->content()); }
};

} // namespace

// Which sheet each phase shows, over which window, and what the sheets' buttons
// ask of the flow.
class HostTest : public QObject
{
    Q_OBJECT

    FakePermissionProbe *m_probe = nullptr;
    // Non-owning pointers to fakes whose unique_ptr was handed to install, kept so tests can steer
    // and inspect them.
    FakeSystemSettingsOpener *m_opener = nullptr;
    FakeProcessLauncher *m_launcher = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        SystemAppearance::install(std::make_unique<FakeSystemAppearance>(false));
        // Motion is made instant, which the tests rely on when they check that a replaced sheet is
        // hidden at once.
        TMotion::setInstant(true);
        TIconPainter::setThemeIconsEnabled(false);
        auto probe = std::make_unique<FakePermissionProbe>();
        m_probe = probe.get();
        PermissionProbe::install(std::move(probe));
        auto opener = std::make_unique<FakeSystemSettingsOpener>();
        m_opener = opener.get();
        SystemSettingsOpener::install(std::move(opener));
        auto launcher = std::make_unique<FakeProcessLauncher>();
        m_launcher = launcher.get();
        ProcessLauncher::install(std::move(launcher));
    }

    void init()
    {
        // Opens the probe's gate, reports screen capture as denied, clears every fake's recorded
        // calls and resets the shared monitor, so no grant or failure count carries over between
        // tests.
        m_probe->openGate();
        m_probe->setScreenCapture(false);
        m_probe->clearCalls();
        m_opener->clearCalls();
        m_launcher->clearCalls();
        ScreenRecordingPermissionMonitor::shared().reset();
    }

    void sheetForEachPhase_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<Sheet>("sheet");
        // Idle and canceled show no sheet. Recording and stopping share the recorder sheet, and
        // uploading through failed share the processing sheet.
        QTest::newRow("idle") << Phase::idle() << Sheet::none;
        QTest::newRow("canceled") << Phase::of(Kind::canceled) << Sheet::none;
        QTest::newRow("consent") << Phase::of(Kind::consent) << Sheet::consent;
        QTest::newRow("permission") << Phase::of(Kind::waitingForScreenPermission) << Sheet::permission;
        QTest::newRow("profiles") << Phase::of(Kind::profilePicker) << Sheet::profilePicker;
        QTest::newRow("countdown") << Phase::countdown(2) << Sheet::countdown;
        QTest::newRow("recording") << Phase::recording(std::nullopt, {}) << Sheet::recorder;
        QTest::newRow("stopping") << Phase::of(Kind::stopping) << Sheet::recorder;
        QTest::newRow("uploading") << Phase::uploading(0.3) << Sheet::processing;
        QTest::newRow("processing") << Phase::processing(MeetingStatus::QUEUED) << Sheet::processing;
        QTest::newRow("offline") << Phase::of(Kind::uploadPending) << Sheet::processing;
        QTest::newRow("done") << Phase::of(Kind::done) << Sheet::processing;
        QTest::newRow("failed") << Phase::of(Kind::failed) << Sheet::processing;
    }

    void sheetForEachPhase()
    {
        QFETCH(Phase, phase);
        QFETCH(Sheet, sheet);
        // Checks that the static mapping and the live host agree.
        QCOMPARE(MeetingSheetHost::sheetFor(phase), sheet);
        Fixture f;
        f.host->showPhase(phase);
        QCOMPARE(f.host->sheet(), sheet);
        QCOMPARE(f.host->dialog() != nullptr, sheet != Sheet::none);
        if (f.host->dialog()) {
            // Modal on the main window only, as one of its sheets.
            QCOMPARE(f.host->dialog()->parentWidget(), &f.window);
            QCOMPARE(f.host->dialog()->windowModality(), Qt::WindowModal);
            QVERIFY(QTest::qWaitForWindowExposed(f.host->dialog()));
            // The dialog is two pixels wider than its content.
            QCOMPARE(f.host->dialog()->size().width(), f.host->content()->width() + 2);
        }
        // Showing a phase calls none of the flow's actions.
        QVERIFY(f.log.calls.isEmpty());
    }

    // The road of one recording: a sheet stays while its phases follow one
    // another and is replaced when another sheet's phase comes.
    void oneSheetAtATimeAlongTheRoad()
    {
        Fixture f;
        f.chosen = QStringLiteral("p2");
        // Each step gives a phase, its sheet, and whether the dialog must be the very object from
        // the step before.
        const struct
        {
            Phase phase;
            Sheet sheet;
            bool sameWindow;
        } road[] = {
            { Phase::of(Kind::consent), Sheet::consent, false },
            { Phase::of(Kind::waitingForScreenPermission), Sheet::permission, false },
            { Phase::of(Kind::profilePicker), Sheet::profilePicker, false },
            { Phase::countdown(3), Sheet::countdown, false },
            { Phase::countdown(2), Sheet::countdown, true },
            { Phase::countdown(1), Sheet::countdown, true },
            { Phase::recording(QStringLiteral("Продажи"), QDateTime::currentDateTimeUtc()), Sheet::recorder, false },
            { Phase::of(Kind::stopping), Sheet::recorder, true },
            { Phase::uploading(0.5), Sheet::processing, false },
            { Phase::uploading(0.9), Sheet::processing, true },
            { Phase::processing(MeetingStatus::SUMMARIZING), Sheet::processing, true },
            { phaseWith(Kind::done, [](Phase &p) { p.meetingId = QStringLiteral("m1"); }), Sheet::processing, true },
            { Phase::idle(), Sheet::none, false },
        };
        // A QPointer reads as null once the earlier dialog is deleted, instead of dangling.
        QPointer<MeetingSheetDialog> previous;
        for (const auto &step : road) {
            f.host->showPhase(step.phase);
            QCOMPARE(f.host->sheet(), step.sheet);
            if (step.sameWindow) {
                QCOMPARE(f.host->dialog(), previous.data());
            } else if (previous) {
                QVERIFY(f.host->dialog() != previous.data());
                QVERIFY(previous->isHidden()); // the old one is gone at once
            }
            if (step.sheet == Sheet::countdown) {
                QCOMPARE(f.content<MeetingCountdownView>()->numberLabel()->text(),
                    QString::number(step.phase.secondsRemaining));
                // The chosen p2 is "Продажи", and the label is read at each tick.
                QCOMPARE(f.content<MeetingCountdownView>()->profileLabel()->text(), QStringLiteral("Профиль: Продажи"));
            }
            previous = f.host->dialog();
            // Only one sheet window of ours is on screen.
            int shown = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                shown += qobject_cast<MeetingSheetDialog *>(w) && w->isVisible();
            QCOMPARE(shown, step.sheet == Sheet::none ? 0 : 1);
        }
        QVERIFY(f.log.calls.isEmpty());
    }

    void countdownReadsTheProfileAtEachTick()
    {
        Fixture f;
        f.host->showPhase(Phase::countdown(3));
        // With no choice made, the default p1 "Основной" is shown.
        QCOMPARE(f.content<MeetingCountdownView>()->profileLabel()->text(), QStringLiteral("Профиль: Основной"));
        f.chosen = QStringLiteral("p2");
        f.host->showPhase(Phase::countdown(2));
        QCOMPARE(f.content<MeetingCountdownView>()->profileLabel()->text(), QStringLiteral("Профиль: Продажи"));
        // A chosen profile that no longer exists: the default one.
        f.chosen = QStringLiteral("gone");
        // removeLast drops p2, so neither "gone" nor p2 is listed, and the default p1 is used.
        f.profiles.removeLast();
        f.host->showPhase(Phase::countdown(1));
        QCOMPARE(f.content<MeetingCountdownView>()->profileLabel()->text(), QStringLiteral("Профиль: Основной"));
        f.profiles.clear();
        // With no profiles the label is hidden within the content.
        f.host->showPhase(Phase::countdown(1));
        QVERIFY(!f.content<MeetingCountdownView>()->profileLabel()->isVisibleTo(f.host->content()));
    }

    // Cancel from every sheet that offers it calls the flow's cancel, once.
    void cancelFromEachSheet_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::newRow("consent") << Phase::of(Kind::consent);
        QTest::newRow("permission") << Phase::of(Kind::waitingForScreenPermission);
        QTest::newRow("profiles") << Phase::of(Kind::profilePicker);
        QTest::newRow("countdown") << Phase::countdown(2);
        QTest::newRow("recording") << Phase::recording(std::nullopt, {});
        QTest::newRow("stopping") << Phase::of(Kind::stopping);
    }

    void cancelFromEachSheet()
    {
        QFETCH(Phase, phase);
        Fixture f;
        f.host->showPhase(phase);
        QVERIFY(f.host->dialog());
        QAbstractButton *cancel = nullptr;
        // Matches on either the text or the accessible name; if several buttons match, the last
        // one wins.
        for (QAbstractButton *b : f.host->content()->findChildren<QAbstractButton *>()) {
            if (b->text() == QStringLiteral("Отмена") || b->accessibleName() == QStringLiteral("Отмена"))
                cancel = b;
        }
        QVERIFY(cancel);
        click(cancel);
        // The click calls cancel exactly once, and the host does not change the sheet by itself.
        QCOMPARE(f.log.joined(), QStringLiteral("cancel"));
        // The sheet stays until the flow says it has cancelled.
        QVERIFY(f.host->dialog() && f.host->dialog()->isVisible());
        f.host->showPhase(Phase::of(Kind::canceled));
        QCOMPARE(f.host->sheet(), Sheet::none);
    }

    // Escape and a close request leave the phase and the sheet as they are,
    // except in the profile picker, where Escape is its cancel.
    void keyboardAndWindowManagerCloseNothing_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("calls");
        QTest::newRow("consent") << Phase::of(Kind::consent) << "";
        QTest::newRow("countdown") << Phase::countdown(3) << "";
        QTest::newRow("recording") << Phase::recording(std::nullopt, {}) << "";
        QTest::newRow("done") << Phase::of(Kind::done) << "";
        QTest::newRow("profiles") << Phase::of(Kind::profilePicker) << "cancel";
    }

    void keyboardAndWindowManagerCloseNothing()
    {
        QFETCH(Phase, phase);
        QFETCH(QString, calls);
        Fixture f;
        f.host->showPhase(phase);
        MeetingSheetDialog *dialog = f.host->dialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Both requests are refused: close returns false, and the same dialog stays visible. Only
        // the picker turns them into cancel.
        dialog->reject();
        QVERIFY(!dialog->close());
        // Lets queued events run, so a deferred close or cancel would show up before the checks.
        QCoreApplication::processEvents();
        QCOMPARE(f.host->dialog(), dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(f.log.joined(), calls);
    }

    void sheetButtonsCallTheFlow()
    {
        Fixture f;
        f.host->showPhase(Phase::of(Kind::consent));
        auto *consent = f.content<MeetingConsentView>();
        // The acknowledgement is clicked before accept; the log then holds a single
        // consentAccepted.
        click(consent->acknowledgement());
        click(consent->acceptButton());

        f.host->showPhase(Phase::of(Kind::profilePicker));
        auto *picker = f.content<MeetingProfilePickerView>();
        // The picker first highlights the default p1. Clicking the second row selects p2, which
        // start sends as confirmProfile:p2.
        QCOMPARE(picker->selectedId(), std::optional<QString>(QStringLiteral("p1")));
        click(picker->rows()[1]);
        click(picker->startButton());
        // A new list reaches the open picker; the highlight stays.
        f.profiles.append({ QStringLiteral("p3"), QStringLiteral("Диск"), false });
        // profilesChanged pushes the new list to the open picker, which keeps p2 highlighted.
        f.host->profilesChanged();
        QCOMPARE(picker->rows().size(), 3);
        QCOMPARE(picker->selectedId(), std::optional<QString>(QStringLiteral("p2")));

        f.host->showPhase(Phase::recording(std::nullopt, {}));
        f.host->setElapsed(65.3);
        auto *recorder = f.content<MeetingRecorderView>();
        // 65.3 s shows as "01:05", with two digits each and the fraction dropped; 3600 s in
        // followsTheCoordinator shows as "1:00:00".
        QCOMPARE(recorder->timeLabel()->text(), QStringLiteral("01:05"));
        click(recorder->stopButton());
        // Stop first opens a confirmation, and only its "Остановить" button calls stopAndUpload.
        QVERIFY(recorder->stopConfirmation());
        for (QAbstractButton *b : recorder->stopConfirmation()->findChildren<QAbstractButton *>()) {
            if (b->text() == QStringLiteral("Остановить"))
                click(b);
        }
        f.host->showPhase(Phase::of(Kind::stopping));
        // Stopping keeps the same recorder view. Its title is "Встреча" because the recording
        // phase carried no profile name.
        QCOMPARE(f.content<MeetingRecorderView>(), recorder);
        QCOMPARE(recorder->titleLabel()->text(), QStringLiteral("Встреча"));

        f.host->showPhase(Phase::uploading(0.2));
        click(f.content<MeetingProcessingView>()->button()); // Свернуть
        // On done, the processing button also opens the meeting by the phase's id.
        f.host->showPhase(phaseWith(Kind::done, [](Phase &p) { p.meetingId = QStringLiteral("m-9"); }));
        click(f.content<MeetingProcessingView>()->button()); // Открыть транскрипт
        QCOMPARE(f.log.joined(),
            QStringLiteral("consentAccepted;confirmProfile:p2;stopAndUpload;dismissResult;dismissResult;dismissResult;"
                           "openMeeting:m-9"));
    }

    // The system-audio sheet: the check made when it comes up, the trip to the
    // sound settings, the relaunch, and the grant that moves the flow on.
    void permissionSheetWithTheMonitor()
    {
        Fixture f;
        auto &monitor = ScreenRecordingPermissionMonitor::shared();
        f.host->showPhase(Phase::of(Kind::waitingForScreenPermission));
        auto *view = f.content<MeetingPermissionView>();
        QVERIFY(view);
        // The check on showing ran and found nothing; it counts no failure.
        QTRY_COMPARE(m_probe->count(QStringLiteral("sc-probe")), 1);
        QTRY_VERIFY(!monitor.isChecking());
        QCOMPARE(monitor.failedRecheckCount(), 0);
        QCOMPARE(view->pill(), MeetingPermissionView::Pill::notGranted);

        click(view->primaryButton());
        // The primary button opens the screen-capture settings and moves the pill to
        // settingsOpened.
        QCOMPARE(m_opener->calls(), QStringLiteral("open:screen-capture"));
        QCOMPARE(view->pill(), MeetingPermissionView::Pill::settingsOpened);
        QCOMPARE(view->instructionsLabel()->text(),
            QStringLiteral("В настройках звука включите устройство вывода (динамики или наушники) и вернитесь сюда. "
                           "Окно закроется само, как только системный звук станет доступен."));

        // Two failed checks on coming back: offer the relaunch.
        QCoro::waitFor(monitor.recheck(true));
        QCOMPARE(view->pill(), MeetingPermissionView::Pill::settingsOpened);
        QCoro::waitFor(monitor.recheck(true));
        QCOMPARE(view->pill(), MeetingPermissionView::Pill::needsRelaunch);
        QCOMPARE(view->primaryButton()->title(), QStringLiteral("Перезапустить Talvona"));
        QVERIFY(f.log.calls.isEmpty());

        // Once the probe reports a grant, the next recheck calls permissionGranted and the pill
        // shows granted.
        m_probe->setScreenCapture(true);
        QCoro::waitFor(monitor.recheck(true));
        QCOMPARE(f.log.joined(), QStringLiteral("permissionGranted"));
        QCOMPARE(view->pill(), MeetingPermissionView::Pill::granted);
    }

    void permissionAlreadyGrantedMovesOn()
    {
        m_probe->setScreenCapture(true);
        // The monitor learns of the grant before the sheet appears, so showing the sheet moves on
        // without any click.
        QCoro::waitFor(ScreenRecordingPermissionMonitor::shared().recheck(false));
        Fixture f;
        f.host->showPhase(Phase::of(Kind::waitingForScreenPermission));
        QTRY_COMPARE(f.log.joined(), QStringLiteral("permissionGranted"));
        // Puts the shared monitor back to denied so later tests do not inherit the grant.
        m_probe->setScreenCapture(false);
        QCoro::waitFor(ScreenRecordingPermissionMonitor::shared().recheck(false));
    }

    void relaunchFromTheSheet()
    {
        Fixture f;
        f.host->showPhase(Phase::of(Kind::waitingForScreenPermission));
        auto *view = f.content<MeetingPermissionView>();
        // In this state the primary button starts the program again with "--relaunch" instead of
        // opening settings.
        view->setState({ false, true, true });
        click(view->primaryButton());
        QVERIFY(m_launcher->calls().startsWith(QStringLiteral("start:")));
        QVERIFY(m_launcher->calls().contains(QStringLiteral("--relaunch")));
    }

    // With the program's coordinator: its phase and its recorder's time drive
    // the sheets.
    void followsTheCoordinator()
    {
        auto &coordinator = MeetingCoordinator::shared();
        QWidget window;
        window.show();
        // This host follows the shared coordinator's phase and its recorder's elapsed time; the
        // only action supplied is the window.
        MeetingSheetHost host(coordinator, { .window = [&window] { return &window; } });
        QCOMPARE(host.sheet(), Sheet::none);
        coordinator.setPhase(Phase::recording(QStringLiteral("Продажи"), QDateTime::currentDateTimeUtc()));
        QCOMPARE(host.sheet(), Sheet::recorder);
        coordinator.recorder().setElapsed(3600);
        auto *recorder = qobject_cast<MeetingRecorderView *>(host.content());
        QCOMPARE(recorder->timeLabel()->text(), QStringLiteral("1:00:00"));
        QCOMPARE(recorder->titleLabel()->text(), QStringLiteral("Продажи"));
        // Cancel goes to the coordinator.
        click(recorder->cancelButton());
        // QTRY allows the coordinator to reach canceled after the click returns.
        QTRY_COMPARE(coordinator.phase().kind, Kind::canceled);
        QCOMPARE(host.sheet(), Sheet::none);
        // Resets the shared coordinator so later tests start idle at zero time.
        coordinator.setPhase(Phase::idle());
        coordinator.recorder().setElapsed(0);
    }

    // The main window closed under an open sheet: the sheet comes back with it.
    void sheetReturnsWithTheWindow()
    {
        auto window = std::make_unique<QWidget>();
        QWidget *current = window.get();
        MeetingSheetHost host({ .window = [&current] { return current; } });
        host.showPhase(Phase::countdown(3));
        QVERIFY(host.dialog());
        // Destroying the window leaves the host showing no sheet. refresh, once a new window
        // exists, rebuilds the countdown sheet over it.
        window.reset();
        QCOMPARE(host.sheet(), Sheet::none);
        auto again = std::make_unique<QWidget>();
        current = again.get();
        again->show();
        host.refresh();
        QCOMPARE(host.sheet(), Sheet::countdown);
        QCOMPARE(host.dialog()->parentWidget(), again.get());
    }
};

// Runs the tests with Qt's offscreen platform.
TALVONA_TEST_MAIN_OFFSCREEN(HostTest)
#include "HostTest.moc"
