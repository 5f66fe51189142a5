// The dictaphone's sheets and their host: which sheet a phase asks for, what
// each sheet shows and calls, that only the phase closes a sheet, and how
// they look in both appearances (PNGs beside the test binary).
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Theme/TMotion.h"
#include "FakeAudioCapture.h"
#include "FakeSystemAppearance.h"
#include "Features/Meetings/Dictaphone/DictaphoneCountdownView.h"
#include "Features/Meetings/Dictaphone/DictaphoneHost.h"
#include "Features/Meetings/Dictaphone/DictaphoneProcessingView.h"
#include "Features/Meetings/Dictaphone/DictaphoneRecorderView.h"
#include "Features/Meetings/Dictaphone/DictaphoneSheetTexts.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Features/Meetings/Sync/MeetingUploadQueue.h"
#include "PixelProbe.h"
#include "TestSupport.h"

#include <QDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Phase = DictaphoneCoordinator::Phase;
using K = Phase::Kind;
using Sheet = DictaphoneSheetKind;

// Registering Phase and DictaphoneSheetKind as meta-types lets QTest::addColumn and QFETCH carry
// them in the data-driven rows below; without it those columns would not compile.
Q_DECLARE_METATYPE(DictaphoneCoordinator::Phase)
Q_DECLARE_METATYPE(DictaphoneSheetKind)

namespace {

// Every label of a widget shows its whole text: none is narrower or lower
// than its text needs.
QString cutLabel(QWidget *root)
{
    // Checks only visible labels with text and returns the text of the first one that is smaller
    // than it needs, or an empty string when none is cut. Callers therefore test the result with
    // isEmpty().
    for (QLabel *l : root->findChildren<QLabel *>()) {
        if (!l->isVisible() || l->text().isEmpty())
            continue;
        // A wrapping label can always reflow to a narrower width, so its width need is 1 and only
        // its height is checked, via heightForWidth at its current width. For example, a label 200
        // wide that wraps to three lines but is only two lines high is reported. Other labels must
        // fit their sizeHint in both directions.
        const QSize need = l->wordWrap() ? QSize(1, l->heightForWidth(l->width())) : l->sizeHint();
        if (l->width() < need.width() || l->height() < need.height())
            return l->text();
    }
    // An empty result means no label is cut.
    return {};
}

} // namespace

// The store, queue and coordinator are built once in initTestCase and shared by every test
// function. Tests that move the coordinator's phase set it back to idle at their end, so the next
// test starts from idle.
class DictaphoneSheetsTest : public QObject
{
    Q_OBJECT

    FakeSystemAppearance *m_appearance = nullptr;
    // The recorder gets this capture by address. Because it is declared before m_coord, it is
    // destroyed after the coordinator.
    FakeAudioCapture m_capture;
    // The store's folder lives here. Members are destroyed in reverse order, so the directory is
    // removed only after the store, queue and coordinator are gone.
    QTemporaryDir m_dir;
    // The queue holds *m_store by reference, and the coordinator holds pointers to both. The order
    // store, queue, coordinator means each is destroyed before what it refers to.
    std::unique_ptr<MeetingStore> m_store;
    std::unique_ptr<MeetingUploadQueue> m_queue;
    std::unique_ptr<DictaphoneCoordinator> m_coord;

    // Shots are written beside the test binary. For example, name "countdown-dark" gives <binary
    // dir>/dictaphone-countdown-dark.png.
    QString shotPath(const QString &name) const
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/dictaphone-") + name + QStringLiteral(".png");
    }

    // Sizes the sheet to its hint, shows it and grabs it. It saves the PNG, checks the sheet's own
    // background for the chosen appearance and checks that no label is cut. A failing check
    // returns from shoot only, not from the caller, and leaves the sheet shown.
    void shoot(QWidget &sheet, const QString &name, bool dark)
    {
        sheet.adjustSize();
        sheet.show();
        // Lets pending show and layout events run, so the grab sees the laid-out sheet and labels
        // have their final sizes for cutLabel.
        QCoreApplication::processEvents();
        const QImage img = sheet.grab().toImage();
        QVERIFY(img.save(shotPath(name + (dark ? "-dark" : "-light"))));
        // A pixel just inside the top-left corner must equal the background for that appearance.
        // This shows the sheet paints its own background rather than the default palette.
        QCOMPARE(img.pixelColor(2, 2), DictaphoneSheet::background(dark));
        const QString cut = cutLabel(&sheet);
        QVERIFY2(cut.isEmpty(), qPrintable("cut: " + cut));
        sheet.hide();
    }

private Q_SLOTS:
    // Runs once before all test functions. The fake appearance starts light (false), and the
    // coordinator is wired to the fake capture instead of a real device.
    void initTestCase()
    {
        auto appearance = std::make_unique<FakeSystemAppearance>(false);
        // Keeps a raw pointer before the unique_ptr is moved into install.
        m_appearance = appearance.get();
        SystemAppearance::install(std::move(appearance));
        // With motion instant, the host checks below compare shownSheet right after setPhase
        // without waiting.
        TMotion::setInstant(true);
        // QTemporaryDir makes a fresh directory, so the store's Meetings folder starts empty on
        // each run.
        m_store = std::make_unique<MeetingStore>(m_dir.path() + QStringLiteral("/Meetings"));
        m_queue = std::make_unique<MeetingUploadQueue>(*m_store);
        DictaphoneCoordinator::Dependencies deps;
        deps.store = m_store.get();
        deps.queue = m_queue.get();
        deps.recorder.capture = &m_capture;
        m_coord = std::make_unique<DictaphoneCoordinator>(deps);
    }

    // Below an hour the clock is MM:SS with two-digit minutes. From 3600 it becomes H:MM:SS with
    // an unpadded hour. Seconds are truncated, not rounded (4.9 gives 00:04), and negatives clamp
    // to 00:00. Worked example: 3723 = 1·3600 + 2·60 + 3 gives 1:02:03, and 425 = 7·60 + 5 gives
    // 07:05.
    void texts_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<QString>("clock");
        QTest::newRow("4.9") << 4.9 << "00:04";
        QTest::newRow("59") << 59.0 << "00:59";
        QTest::newRow("425") << 425.0 << "07:05";
        QTest::newRow("3599") << 3599.0 << "59:59";
        QTest::newRow("3600") << 3600.0 << "1:00:00";
        QTest::newRow("3723") << 3723.0 << "1:02:03";
        QTest::newRow("36000") << 36000.0 << "10:00:00";
        QTest::newRow("negative") << -3.0 << "00:00";
    }

    void texts()
    {
        QFETCH(double, elapsed);
        QFETCH(QString, clock);
        QCOMPARE(DictaphoneSheetTexts::formatElapsed(elapsed), clock);
    }

    // Progress is truncated to a whole percent (0.999 gives 99, not 100) and clamped, so 1.5 gives
    // 100.
    void uploadPercent_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("percent");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("0.42") << 0.42 << 42;
        QTest::newRow("0.999") << 0.999 << 99;
        QTest::newRow("1") << 1.0 << 100;
        QTest::newRow("above 1") << 1.5 << 100;
    }

    void uploadPercent()
    {
        QFETCH(double, progress);
        QFETCH(int, percent);
        QCOMPARE(DictaphoneSheetTexts::uploadPercent(progress), percent);
    }

    // Countdown maps to countdown, and consent to consent. Recording and stopping share the
    // recorder sheet. Uploading, processing, done, failed and uploadPending all share the
    // processing sheet. Idle and canceled show no sheet.
    void sheetForPhase_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<Sheet>("sheet");
        QTest::newRow("countdown") << Phase::countdown(2) << Sheet::countdown;
        QTest::newRow("recording") << Phase::recording(MeetingSource::inPerson, QDateTime()) << Sheet::recorder;
        QTest::newRow("uploading") << Phase::uploading(0.3) << Sheet::processing;
        QTest::newRow("processing") << Phase::processing(MeetingStatus::QUEUED) << Sheet::processing;
        QTest::newRow("done") << Phase::done("m") << Sheet::processing;
        QTest::newRow("failed") << Phase::failed("x") << Sheet::processing;
        QTest::newRow("idle") << Phase::idle() << Sheet::none;
        // Phase::of builds a phase from its kind alone, with no payload.
        QTest::newRow("consent") << Phase::of(K::consent) << Sheet::consent;
        QTest::newRow("stopping") << Phase::of(K::stopping) << Sheet::recorder;
        QTest::newRow("uploadPending") << Phase::of(K::uploadPending) << Sheet::processing;
        QTest::newRow("canceled") << Phase::of(K::canceled) << Sheet::none;
    }

    void sheetForPhase()
    {
        QFETCH(Phase, phase);
        QFETCH(Sheet, sheet);
        QCOMPARE(dictaphoneSheetFor(phase), sheet);
    }

    // Each processing phase: its texts, its one button, what the button calls.
    void processingSheet_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("primary");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("progress");
        QTest::newRow("uploading") << Phase::uploading(0.42) << QStringList { "Загрузка 42%" } << "Свернуть" << false
                                   << "close"
                                   << "determinate";
        QTest::newRow("queued") << Phase::processing(MeetingStatus::QUEUED)
                                << QStringList { "В очереди обработки…",
                                       "Можно закрыть окно — запись допишется в фоне." }
                                << "Свернуть" << false << "close"
                                << "busy";
        QTest::newRow("summarizing") << Phase::processing(MeetingStatus::SUMMARIZING)
                                     << QStringList { "Создание протокола…",
                                            "Можно закрыть окно — запись допишется в фоне." }
                                     << "Свернуть" << false << "close"
                                     << "busy";
        // Every final phase calls dismiss and then close, in that order. The in-progress phases
        // only call close.
        QTest::newRow("done") << Phase::done("m1") << QStringList { "✅", "Готово" } << "Открыть результат" << true
                              << "dismiss;close"
                              << "";
        QTest::newRow("failed") << Phase::failed("Нет доступа к микрофону.")
                                << QStringList { "⚠️", "Не удалось обработать запись", "Нет доступа к микрофону." }
                                << "Закрыть" << true << "dismiss;close"
                                << "";
        QTest::newRow("offline") << Phase::of(K::uploadPending)
                                 << QStringList { "⏳", "Загрузим, как появится интернет",
                                        "Запись сохранена. Отправим на обработку автоматически." }
                                 << "Понятно" << true << "dismiss;close"
                                 << "";
    }

    void processingSheet()
    {
        QFETCH(Phase, phase);
        QFETCH(QStringList, texts);
        QFETCH(QString, button);
        QFETCH(bool, primary);
        QFETCH(QString, calls);
        QFETCH(QString, progress);
        QStringList log;
        // The first callback logs "dismiss" and the second logs "close", so the log shows which
        // callbacks a click reached and in what order.
        DictaphoneProcessingView view({ [&] { log << "dismiss"; }, [&] { log << "close"; } });
        // Each row checks a sheet switched over from another phase, not one built fresh for its
        // own phase.
        view.setPhase(Phase::uploading(0)); // content is replaced in place
        view.setPhase(phase);
        QCOMPARE(view.texts(), texts);
        QCOMPARE(view.progressKind(), progress);
        QCOMPARE(view.button()->title(), button);
        QCOMPARE(view.button()->primary(), primary);
        // The view is shown so the simulated click reaches the button.
        view.show();
        QTest::mouseClick(view.button(), Qt::LeftButton);
        QCOMPARE(log.join(';'), calls);
    }

    // Progress and stage change in place, without building the sheet anew.
    void processingSheetUpdatesInPlace()
    {
        // Callbacks are left empty because no button is clicked in this test.
        DictaphoneProcessingView view({});
        view.setPhase(Phase::uploading(0.1));
        // The same button pointer after the next setPhase shows that the widget was kept, not
        // rebuilt.
        TButton *button = view.button();
        view.setPhase(Phase::uploading(0.5));
        QCOMPARE(view.button(), button);
        // Progress 0.5 drives the bar value directly and gives the text "Загрузка 50%".
        QCOMPARE(view.barValue(), 0.5);
        QCOMPARE(view.texts(), QStringList { "Загрузка 50%" });
        // Passing through QUEUED and then TRANSCRIBING checks that the stage text changes while
        // the phase kind stays processing.
        view.setPhase(Phase::processing(MeetingStatus::QUEUED));
        view.setPhase(Phase::processing(MeetingStatus::TRANSCRIBING));
        QCOMPARE(view.texts().value(0), QStringLiteral("Распознавание речи…"));
    }

    void recorderSheet()
    {
        QStringList log;
        // The first callback is stop and the second is cancel; clicking in that order must log
        // "stop;cancel".
        DictaphoneRecorderView view({ [&] { log << "stop"; }, [&] { log << "cancel"; } });
        view.setKind(MeetingSource::inPerson);
        // 425.7 seconds shows as 07:05; the fraction is dropped.
        view.setElapsed(425.7);
        QCOMPARE(view.title(), QStringLiteral("Очная встреча"));
        QCOMPARE(view.subtitle(), QStringLiteral("Идёт запись встречи. Говорите по очереди — мы разделим спикеров."));
        QCOMPARE(view.clockText(), QStringLiteral("07:05"));
        // Changing the kind retitles the same view in place.
        view.setKind(MeetingSource::voiceNote);
        QCOMPARE(view.title(), QStringLiteral("Голосовая заметка"));
        view.show();
        QTest::mouseClick(view.stopButton(), Qt::LeftButton);
        QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
        QCOMPARE(log.join(';'), QStringLiteral("stop;cancel"));
    }

    // The countdown never shows less than 1: zero and negative seconds both show 1.
    void countdownShowsAtLeastOne_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("shown");
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("-2") << -2 << 1;
    }

    void countdownShowsAtLeastOne()
    {
        QFETCH(int, seconds);
        QFETCH(int, shown);
        DictaphoneCountdownView view({});
        view.setSecondsRemaining(seconds);
        QCOMPARE(view.shownNumber(), shown);
    }

    // The host shows exactly the sheet of the phase, only while the window is
    // shown; Escape and close change nothing; the buttons call the coordinator.
    void hostFollowsThePhase()
    {
        // The host shows sheets only while its window is shown, so the window must be exposed
        // before any phase is set.
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DictaphoneHost host(*m_coord, &window);
        int consentBuilt = 0;
        // The factory replaces the consent content with a plain label and counts how often it is
        // built. Its two callbacks and flag are ignored.
        host.setConsentFactory([&](std::function<void()>, std::function<void()>, bool) {
            ++consentBuilt;
            return new QLabel(QStringLiteral("согласие"));
        });
        QCOMPARE(host.shownSheet(), Sheet::none);

        m_coord->setPhase(Phase::of(K::consent));
        QCOMPARE(host.shownSheet(), Sheet::consent);
        // The consent dialog blocks its parent window (window-modal).
        QCOMPARE(host.dialog(Sheet::consent)->windowModality(), Qt::WindowModal);

        m_coord->setPhase(Phase::countdown(3));
        QCOMPARE(host.shownSheet(), Sheet::countdown);
        // Kept so the next check can show that countdown(2) updates the same dialog's number
        // instead of opening a new one.
        QDialog *countdown = host.dialog(Sheet::countdown);
        m_coord->setPhase(Phase::countdown(2));
        QCOMPARE(host.dialog(Sheet::countdown), countdown);
        QCOMPARE(host.countdownView()->shownNumber(), 2);

        // Neither Escape nor the window manager's close ends the countdown.
        QTest::keyClick(countdown, Qt::Key_Escape);
        countdown->close();
        // Both the shown sheet and the coordinator's phase are unchanged after Escape and close.
        QCOMPARE(host.shownSheet(), Sheet::countdown);
        QCOMPARE(m_coord->phase(), Phase::countdown(2));

        m_coord->setActiveSource(MeetingSource::inPerson);
        m_coord->setPhase(Phase::recording(MeetingSource::inPerson, QDateTime::currentDateTime()));
        QCOMPARE(host.shownSheet(), Sheet::recorder);
        // Only one sheet is visible at a time: the countdown dialog is hidden once the recorder
        // shows.
        QVERIFY(!countdown->isVisible());
        // Elapsed time set on the coordinator's recorder reaches the host's view: 61.2 seconds
        // shows as 01:01.
        m_coord->recorder().setElapsed(61.2);
        QCOMPARE(host.recorderView()->clockText(), QStringLiteral("01:01"));
        // Stopping keeps the kind of the recording being stopped.
        m_coord->setPhase(Phase::of(K::stopping));
        QCOMPARE(host.shownSheet(), Sheet::recorder);
        QCOMPARE(host.recorderView()->title(), QStringLiteral("Очная встреча"));
        QTest::mouseClick(host.recorderView()->stopButton(), Qt::LeftButton);
        QCOMPARE(m_coord->phase().kind, K::stopping); // ignored outside recording

        m_coord->setPhase(Phase::uploading(0.2));
        QCOMPARE(host.shownSheet(), Sheet::processing);
        // "Свернуть": the flow leaves for idle and the sheet closes.
        QTest::mouseClick(host.processingView()->button(), Qt::LeftButton);
        // The button goes through the coordinator, whose phase becomes idle. That phase change,
        // not the click itself, closes the sheet.
        QCOMPARE(m_coord->phase().kind, K::idle);
        QCOMPARE(host.shownSheet(), Sheet::none);
        // A later phase of the flow brings the sheet back.
        m_coord->setPhase(Phase::processing(MeetingStatus::TRANSCRIBING));
        QCOMPARE(host.shownSheet(), Sheet::processing);

        // With the window hidden nothing shows; shown again, the current sheet is back.
        window.hide();
        // QTRY polls until the host has handled the window hide.
        QTRY_COMPARE(host.shownSheet(), Sheet::none);
        m_coord->setPhase(Phase::recording(MeetingSource::voiceNote, QDateTime::currentDateTime()));
        QCoreApplication::processEvents();
        // A phase change while the window is hidden shows nothing.
        QCOMPARE(host.shownSheet(), Sheet::none);
        window.show();
        // Showing the window again brings back the sheet for the current phase, which is the
        // recorder for voiceNote recording.
        QTRY_COMPARE(host.shownSheet(), Sheet::recorder);

        // Canceled maps to no sheet, so the recorder closes.
        m_coord->setPhase(Phase::of(K::canceled));
        QCOMPARE(host.shownSheet(), Sheet::none);
        // Resets the phase and active source on the shared coordinator for the tests that follow.
        m_coord->setPhase(Phase::idle());
        m_coord->setActiveSource(std::nullopt);
        // The check is at least one, not exactly one, because consent content may be built more
        // than once.
        QVERIFY(consentBuilt >= 1);
    }

    // "Отмена" in the countdown calls cancel(); the sheet stays until the
    // coordinator reports "canceled", and no other sheet follows.
    void countdownCancel()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DictaphoneHost host(*m_coord, &window);
        m_coord->setPhase(Phase::countdown(2));
        QTest::mouseClick(host.countdownView()->cancelButton(), Qt::LeftButton);
        // The coordinator's move to canceled is polled for, not expected synchronously within the
        // click.
        QTRY_COMPARE(m_coord->phase().kind, K::canceled);
        // Canceled maps to no sheet, so the countdown closes and nothing replaces it.
        QCOMPARE(host.shownSheet(), Sheet::none);
        // Leaves the shared coordinator idle for the next test.
        m_coord->setPhase(Phase::idle());
    }

    void screenshots_data()
    {
        // Each row writes one full set of PNGs for its appearance.
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        // The views are built alone, with empty callbacks, not through the host.
        DictaphoneCountdownView countdown({});
        countdown.setDark(dark);
        countdown.setSecondsRemaining(3);
        shoot(countdown, "countdown", dark);

        DictaphoneRecorderView recorder({});
        recorder.setDark(dark);
        recorder.setKind(MeetingSource::inPerson);
        // 3723 seconds gives 1:02:03, the longest clock form, so cutLabel checks that the clock
        // label fits it.
        recorder.setElapsed(3723);
        shoot(recorder, "recorder", dark);

        const QList<QPair<QString, Phase>> phases {
            { "uploading", Phase::uploading(0.42) },
            { "processing", Phase::processing(MeetingStatus::TRANSCRIBING) },
            { "done", Phase::done("m1") },
            { "failed",
                Phase::failed(QStringLiteral("Не удалось запустить запись: источник звука «Встроенный микрофон» "
                                             "недоступен, проверьте подключение и попробуйте ещё раз.")) },
            { "pending", Phase::of(K::uploadPending) },
        };
        for (const auto &[name, phase] : phases) {
            DictaphoneProcessingView view({});
            view.setDark(dark);
            view.setPhase(phase);
            shoot(view, "processing-" + name, dark);
            // The processing sheet keeps a width of 380 whatever its text. The long failure text
            // above must therefore grow the sheet's height, and cutLabel confirms it is not cut.
            QCOMPARE(view.width(), 380);
        }
    }
};

TALVONA_TEST_MAIN(DictaphoneSheetsTest)
#include "DictaphoneSheetsTest.moc"
