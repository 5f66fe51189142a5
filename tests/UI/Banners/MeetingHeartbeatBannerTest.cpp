/*
 * Tests the still-on-the-call prompt shown during a recording. It covers
 * MeetingHeartbeatCountdown's formatting and bar fraction as pure functions and against an
 * injected clock, MeetingHeartbeatBanner following the monitor's prompt and sending its two
 * answers back, and the monitor's rules for when it asks and how long it waits, plus light and
 * dark screenshots. The monitor holds the prompt: presentPrompt opens one only after
 * recordingStarted and only when the heartbeat setting is on, and the grace length comes from the
 * settings store. The banner shows its countdown only while a prompt is open.
 */
#include "UI/Banners/MeetingHeartbeatBanner.h"
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TMotion.h"
#include "DesignSystem/Theme/TTheme.h"
#include "FakeSystemAppearance.h"
#include "Features/Meetings/Capture/MeetingHeartbeatMonitor.h"
#include "PixelProbe.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"
#include "UI/Banners/MeetingHeartbeatCountdown.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>

namespace {
// A fixed instant, so texts driven by the clock come out exact.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1760000000, Qt::UTC);
FakeSystemAppearance *g_appearance = nullptr;

QString pngPath(const QString &name) { return QDir(QCoreApplication::applicationDirPath()).filePath(name); }
} // namespace

// The still-on-the-call card: its countdown, what it shows for a question and
// what its two buttons tell the monitor.
class MeetingHeartbeatBannerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        auto appearance = std::make_unique<FakeSystemAppearance>(false);
        g_appearance = appearance.get();
        SystemAppearance::install(std::move(appearance));
        TMotion::setInstant(true);
        TIconPainter::setThemeIconsEnabled(false);
    }

    void countdown_data()
    {
        QTest::addColumn<double>("remaining");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fraction");
        QTest::newRow("full grace") << 180.0 << 180.0 << "3:00" << 1.0;
        QTest::newRow("halfway") << 90.0 << 180.0 << "1:30" << 0.5;
        // Seconds round to the nearest: 59.5 becomes 60 and shows 1:00, while 59.4 becomes 59 and
        // shows 0:59.
        QTest::newRow("half a second rounds up") << 59.5 << 180.0 << "1:00" << 59.5 / 180;
        QTest::newRow("under half rounds down") << 59.4 << 180.0 << "0:59" << 59.4 / 180;
        QTest::newRow("single digit seconds padded") << 65.0 << 180.0 << "1:05" << 65.0 / 180;
        // Negative time left shows 0:00 with an empty bar.
        QTest::newRow("past the deadline") << -12.0 << 180.0 << "0:00" << 0.0;
        // A zero duration gives fraction 0 rather than a division by zero.
        QTest::newRow("no duration: empty bar") << 30.0 << 0.0 << "0:30" << 0.0;
        // The fraction is capped at 1, while the text still shows the full 3:20.
        QTest::newRow("more left than given: full bar") << 200.0 << 180.0 << "3:20" << 1.0;
        // Minutes are never folded into hours: 3725 s is 62:05.
        QTest::newRow("an hour and more") << 3725.0 << 7200.0 << "62:05" << 3725.0 / 7200;
    }

    void countdown()
    {
        QFETCH(double, remaining);
        QFETCH(double, duration);
        QFETCH(QString, text);
        QFETCH(double, fraction);
        QCOMPARE(MeetingHeartbeatCountdown::remainingText(remaining), text);
        QCOMPARE(MeetingHeartbeatCountdown::fraction(remaining, duration), fraction);
    }

    void countdownReadsItsClock()
    {
        MeetingHeartbeatCountdown countdown(false);
        QDateTime now = kNow;
        // The clock lambda reads the local now by reference, so changing now moves the countdown
        // without waiting.
        countdown.setClock([&now] { return now; });
        // Deadline 180 s after kNow, with 180 s of grace in all.
        countdown.setPrompt(kNow.addSecs(180), 180);
        QCOMPARE(countdown.text(), QStringLiteral("Автозавершение через 3:00"));
        // 120.5 s later 59.5 s remain, which rounds to 1:00.
        now = kNow.addMSecs(120500);
        QCOMPARE(countdown.text(), QStringLiteral("Автозавершение через 1:00"));
        // Past the deadline the text stays at 0:00 and remainingSeconds clamps to 0.
        now = kNow.addSecs(400);
        QCOMPARE(countdown.text(), QStringLiteral("Автозавершение через 0:00"));
        QCOMPARE(countdown.remainingSeconds(), 0.0);
    }

    void cardFollowsTheQuestionAndAnswersIt()
    {
        MeetingHeartbeatMonitor monitor;
        MeetingHeartbeatBanner banner(monitor);
        banner.show();
        QVERIFY(!banner.countdown()->isVisible()); // no question: nothing drawn

        monitor.recordingStarted();
        // A prompt needs a recording in progress; the first check of a recording is number 1, with
        // the default 180 s grace.
        monitor.presentPrompt();
        QVERIFY(monitor.prompt());
        QCOMPARE(monitor.prompt()->duration, 180.0);
        QCOMPARE(monitor.prompt()->checkNumber, 1);
        QVERIFY(banner.countdown()->isVisible());
        QCOMPARE(banner.titleLabel()->text(), QStringLiteral("Вы ещё на созвоне?"));
        QCOMPARE(banner.subtitleLabel()->text(), QStringLiteral("Идёт запись встречи"));
        QCOMPARE(banner.confirmButton()->text(), QStringLiteral("Да, идёт"));
        QCOMPARE(banner.endButton()->text(), QStringLiteral("Завершить"));
        // Either text is accepted, since the real clock may pass a second between opening the
        // prompt and reading the text.
        QVERIFY(banner.countdown()->text().endsWith(QStringLiteral("3:00"))
            || banner.countdown()->text().endsWith(QStringLiteral("2:59")));
        // 340 points of card inside an 8-point margin; the two answers share the width.
        QCOMPARE(banner.sizeHint().width(), 356);
        QCOMPARE(banner.cardRect().width(), 340);
        QCOMPARE(banner.confirmButton()->height(), 34);
        // The two buttons may differ by one point when the width does not split evenly.
        QVERIFY(qAbs(banner.confirmButton()->width() - banner.endButton()->width()) <= 1);

        // From here three promptChanged emissions are expected: confirm closes the prompt, the
        // next presentPrompt opens one and End closes it.
        QSignalSpy changed(&monitor, &MeetingHeartbeatMonitor::promptChanged);
        QTest::mouseClick(banner.confirmButton(), Qt::LeftButton);
        // Confirm closes the prompt and keeps recording, and the countdown hides again.
        QVERIFY(!monitor.prompt());
        QVERIFY(monitor.isRecording());
        QVERIFY(!banner.countdown()->isVisible());

        monitor.presentPrompt();
        // The check number counts the prompts within a recording.
        QCOMPARE(monitor.prompt()->checkNumber, 2);
        QTest::mouseClick(banner.endButton(), Qt::LeftButton);
        QVERIFY(!monitor.prompt());
        // End stops the recording as well as closing the prompt.
        QVERIFY(!monitor.isRecording());
        QCOMPARE(changed.count(), 3);
    }

    void questionsOnlyWhileWatching_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QVariant>("graceSetting");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<double>("grace");
        QTest::newRow("default grace") << true << QVariant() << true << 180.0;
        // A stored grace of 45 is used as it is.
        QTest::newRow("own grace") << true << QVariant(45.0) << true << 45.0;
        // Zero and unreadable values fall back to the 180 s default.
        QTest::newRow("zero grace means default") << true << QVariant(0.0) << true << 180.0;
        QTest::newRow("unreadable grace means default") << true << QVariant(QStringLiteral("soon")) << true << 180.0;
        // With the heartbeat off no prompt opens, so the grace is not checked.
        QTest::newRow("switched off") << false << QVariant() << false << 0.0;
    }

    void questionsOnlyWhileWatching()
    {
        QFETCH(bool, enabled);
        QFETCH(QVariant, graceSetting);
        QFETCH(bool, asks);
        QFETCH(double, grace);
        AppSettings::shared().setMeetingHeartbeatEnabled(enabled);
        // A valid QVariant is written straight into the store; an invalid one means the key is
        // removed so the default applies.
        if (graceSetting.isValid())
            UserDefaults::setValue(QStringLiteral("meetingHeartbeatGraceSec"), graceSetting);
        else
            UserDefaults::remove(QStringLiteral("meetingHeartbeatGraceSec"));

        MeetingHeartbeatMonitor monitor;
        monitor.presentPrompt(); // not recording: no question
        QVERIFY(!monitor.prompt());
        monitor.recordingStarted();
        // Read before presentPrompt, so the deadline lies at least the grace after it.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        monitor.presentPrompt();
        QCOMPARE(monitor.prompt().has_value(), asks);
        if (asks) {
            QCOMPARE(monitor.prompt()->duration, grace);
            const qint64 lead = before.msecsTo(monitor.prompt()->deadline);
            // Up to 2 s of slack for the time spent opening the prompt: with 180 s of grace,
            // 180000 ≤ lead < 182000 ms.
            QVERIFY2(
                lead >= qint64(grace * 1000) && lead < qint64(grace * 1000) + 2000, qPrintable(QString::number(lead)));
            // A second ask while one is open changes nothing.
            const auto open = monitor.prompt();
            monitor.presentPrompt();
            // The prompt that was open must still compare equal, deadline and check number
            // included.
            QCOMPARE(monitor.prompt(), open);
        }
        // Restores the heartbeat switch and the grace key for the tests that follow.
        AppSettings::shared().setMeetingHeartbeatEnabled(true);
        UserDefaults::remove(QStringLiteral("meetingHeartbeatGraceSec"));
    }

    void screenshot_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void screenshot()
    {
        QFETCH(bool, dark);
        g_appearance->setDark(dark);
        MeetingHeartbeatMonitor monitor;
        monitor.recordingStarted();
        monitor.presentPrompt();
        MeetingHeartbeatBanner banner(monitor);
        QCOMPARE(banner.dark(), dark);
        // The clock stands 95 s before the deadline, so the text reads 1:35 whatever the real time
        // is.
        banner.countdown()->setClock([&monitor] { return monitor.prompt()->deadline.addSecs(-95); });
        banner.resize(banner.sizeHint());
        banner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&banner));
        QCOMPARE(banner.countdown()->text(), QStringLiteral("Автозавершение через 1:35"));

        const QColor desktop = dark ? QColor(40, 44, 52) : QColor(214, 218, 224);
        // grab() saves the widget's own pixels; probe::render below draws it at 2x over the
        // desktop colour for the colour checks.
        const QImage img = banner.grab().toImage();
        QVERIFY(img.save(pngPath(dark ? QStringLiteral("heartbeat-dark.png") : QStringLiteral("heartbeat-light.png"))));
        const QImage onDesktop = probe::render(&banner, desktop, 2.0);
        QVERIFY(onDesktop.save(
            pngPath(dark ? QStringLiteral("heartbeat-dark@2x.png") : QStringLiteral("heartbeat-light@2x.png"))));

        // Every text fits inside the card.
        const QRect card = banner.cardRect();
        for (QWidget *w : { static_cast<QWidget *>(banner.titleLabel()), static_cast<QWidget *>(banner.subtitleLabel()),
                 static_cast<QWidget *>(banner.countdown()), static_cast<QWidget *>(banner.confirmButton()),
                 static_cast<QWidget *>(banner.endButton()) }) {
            const QRect r(w->mapTo(&banner, QPoint()), w->size());
            QVERIFY2(card.contains(r), qPrintable(w->metaObject()->className()));
        }
        // The title and the countdown are never narrower than their size hints.
        QVERIFY(banner.titleLabel()->width() >= banner.titleLabel()->sizeHint().width());
        QVERIFY(banner.countdown()->width() >= banner.countdown()->sizeHint().width());
        // The main answer is the accent, the card ground the window colour.
        const TTheme t(dark);
        // 8 points into the confirm button at half its height, mapped into banner coordinates and
        // then doubled for the 2x image.
        const QPoint accentAt = banner.confirmButton()->mapTo(&banner, QPoint(8, banner.confirmButton()->height() / 2));
        COMPARE_COLOR(onDesktop.pixelColor(accentAt * 2), t.accent(), 12);
        // Back to light for the next row.
        g_appearance->setDark(false);
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(MeetingHeartbeatBannerTest)
#include "MeetingHeartbeatBannerTest.moc"
