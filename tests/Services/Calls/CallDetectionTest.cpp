/*
 * Runs CallDetectionService through scripted scenarios and checks when it offers to record a call.
 * A FakeMicActivitySource feeds a MicActivityMonitor, FakeRunningApps supplies windows and focus,
 * and DrivenClock stands in for time. Each script step changes that state, and the service reacts
 * by arming timers on the clock. "wait" steps advance the clock and fire those timers, and the
 * banner callbacks log each show or hide with the clock's time. The log is then compared with the
 * expected string. Further tests check CallAppNames' name lookups and list contents, and that
 * MicActivityMonitor follows its source.
 */
#include "FakeMicActivitySource.h"
#include "FakeRunningApps.h"
#include "Services/Calls/CallAppNames.h"
#include "Services/Calls/CallDetectionService.h"
#include "Services/Calls/MicActivityMonitor.h"
#include "Storage/Settings/AppSettings.h"
#include "TestSupport.h"

#include <map>

namespace {

// Time moved on by the test alone: timers fire in due order inside advance().
class DrivenClock : public CallDetectionService::Clock
{
public:
    // Time starts at 0 ms and moves only through advance.
    qint64 nowMs() const override { return m_now; }
    void startTimer(CallDetectionService::Timer timer, int delayMs, std::function<void()> fire) override
    {
        // There is one entry per Timer key. Restarting a timer replaces its deadline and callback,
        // which is how the "every trigger restarts the wait" row is seen.
        m_pending[timer] = { m_now + delayMs, std::move(fire) };
    }
    // Erasing a timer that is not pending does nothing.
    void stopTimer(CallDetectionService::Timer timer) override { m_pending.erase(timer); }

    // Fires due timers in deadline order, each with the time set to its own deadline, so logged
    // times are exact. Example: a 2500 ms timer armed at 0, then advance(3000), fires at 2500 and
    // leaves the time at 3000.
    void advance(qint64 ms)
    {
        const qint64 end = m_now + ms;
        for (;;) {
            // Rescanned after every firing, because a callback may arm or stop timers; a timer it
            // arms that falls due before end fires in this same call.
            auto next = std::min_element(m_pending.begin(), m_pending.end(),
                [](const auto &a, const auto &b) { return a.second.first < b.second.first; });
            // A deadline exactly at end still fires; only later ones wait.
            if (next == m_pending.end() || next->second.first > end)
                break;
            m_now = next->second.first;
            // The callback is moved out and erased before it runs, so it can re-arm its own key
            // without that entry being erased afterwards.
            auto fire = std::move(next->second.second);
            m_pending.erase(next);
            fire();
        }
        m_now = end;
    }

private:
    qint64 m_now = 0;
    std::map<CallDetectionService::Timer, std::pair<qint64, std::function<void()>>> m_pending;
};

// Formats milliseconds as seconds the way the expected strings write them, for example 2500 as
// "2.5" and 10000 as "10".
QString seconds(qint64 ms) { return QString::number(ms / 1000.0); }

} // namespace

// When the program offers to record a call: scripts of timed steps, each
// with the offers and hides it must produce.
class CallDetectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decisions_data()
    {
        // Steps, ";"-separated:
        //   start                  create the service now (else before the first step)
        //   mic+ [name,...]        these programs record from the microphone ("arecord" when none named)
        //   mic-                   nobody records
        //   run Class,...          windows of these WM_CLASS classes exist
        //   front Class            this class is in front
        //   launch / activate Class
        //   wait s                 seconds pass
        //   dict+ / dict-          a dictation records / stops
        //   own+ / own-            the program records otherwise (call flow, dictaphone)
        //   flow busy / flow rest  the call-recording flow shows a sheet or result / rests
        //   mute Name, off, on     settings; dismiss: the user hides the banner
        // Expected: "show:<name>:<high|low>@s" and "hide@s", in order.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");

        // The microphone is busy from 0 to 2 s, short of 2.5 s, so nothing is shown; it frees at 2
        // s, and 8 s later the hide comes at 10.
        QTest::newRow("busy less than 2.5 s: no offer, the session ends 8 s after")
            << "run zoom; mic+; wait 2; mic-; wait 10"
            << "hide@10";
        QTest::newRow("call application window: high after 2.5 s") << "run zoom; mic+; wait 3"
                                                                   << "show:Zoom:high@2.5";
        // Microphone at 0, launch at 2 restarts the 2.5 s wait, so the offer comes at 4.5.
        QTest::newRow("every trigger restarts the wait") << "run zoom; mic+; wait 2; launch zoom; wait 2; wait 1"
                                                         << "show:Zoom:high@4.5";
        QTest::newRow("the recording program names the application") << "mic+ ZOOM VoiceEngine; wait 3"
                                                                     << "show:Zoom:high@2.5";
        QTest::newRow("Linux names map to the shown name") << "run TelegramDesktop; mic+; wait 3"
                                                           << "show:Telegram:high@2.5";
        QTest::newRow("teams-for-linux") << "mic+ teams-for-linux; wait 3"
                                         << "show:Microsoft Teams:high@2.5";
        QTest::newRow("browser in front: low") << "run firefox; front firefox; mic+; wait 3"
                                               << "show:Firefox:low@2.5";
        QTest::newRow("browser behind: nothing") << "run firefox,XTerm; front XTerm; mic+; wait 3"
                                                 << "";
        QTest::newRow("call application wins over a browser in front")
            << "run Google-chrome,Slack; front Google-chrome; mic+; wait 3"
            << "show:Slack:high@2.5";
        QTest::newRow("muted Slack, Discord runs: Discord") << "mute Slack; run Slack,discord; mic+; wait 3"
                                                            << "show:Discord:high@2.5";
        QTest::newRow("muted Slack alone, Chrome in front: the browser")
            << "mute Slack; run Slack,Google-chrome; front Google-chrome; mic+; wait 3"
            << "show:Google Chrome:low@2.5";
        QTest::newRow("muted browser: nothing") << "mute Firefox; run firefox; front firefox; mic+; wait 3"
                                                << "";
        QTest::newRow("the mute list keeps letter case") << "mute slack; run Slack; mic+; wait 3"
                                                         << "show:Slack:high@2.5";
        QTest::newRow("an unknown program records: nothing") << "run XTerm; front XTerm; mic+ arecord; wait 3"
                                                             << "";
        // Turning detection on at 3 starts no wait; the activation at 6 does, giving 8.5.
        QTest::newRow("switched off: nothing; on again counts from the next trigger")
            << "off; run zoom; mic+; wait 3; on; wait 3; activate zoom; wait 3"
            << "show:Zoom:high@8.5";
        QTest::newRow("dictation: no offer while it records and for 4 s after, then a fresh wait")
            << "run zoom; dict+; mic+; wait 1; dict-; wait 1.5; wait 3"
            << "hide@0;show:Zoom:high@5";
        QTest::newRow("dictation ended long ago: no delay") << "dict+; dict-; wait 10; run zoom; mic+; wait 3"
                                                            << "hide@0;hide@8;show:Zoom:high@12.5";
        QTest::newRow("dictaphone or call recording: no offer at all") << "own+; run zoom; mic+; wait 30"
                                                                       << "hide@0";
        QTest::newRow("own recording starts: the banner goes at once") << "run zoom; mic+; wait 3; own+"
                                                                       << "show:Zoom:high@2.5;hide@3";
        QTest::newRow("call flow shows a result: no offer") << "flow busy; run zoom; mic+; wait 3"
                                                            << "";
        // Dismissed at 3; the microphone frees at 3 and returns at 8, inside the gap, so the call
        // continues and gets no second offer.
        QTest::newRow("one offer per call; a 5 s gap keeps the call")
            << "run zoom; mic+; wait 3; dismiss; mic-; wait 5; mic+; wait 100"
            << "show:Zoom:high@2.5;hide@3";
        // The offer is at 2.5, so the pause lasts to 92.5. The session ends at 11, 8 s after the
        // microphone frees, and the activation at 93 gives 95.5.
        QTest::newRow("global pause: 90 s from the last offer, across calls")
            << "run zoom; mic+; wait 3; dismiss; mic-; wait 10; mic+; wait 80; activate zoom; wait 3"
            << "show:Zoom:high@2.5;hide@3;hide@11;show:Zoom:high@95.5";
        // The microphone returns at 60, and its evaluation at 62.5 falls inside the pause from
        // 2.5.
        QTest::newRow("second call 60 s after the first offer: no offer from its evaluation")
            << "run zoom; mic+; wait 3; mic-; wait 57; mic+; wait 3"
            << "show:Zoom:high@2.5;hide@11";
        // The activation at 3 is still in the pause, so nothing shows; the one at 103 is after it
        // and gives 105.5.
        QTest::newRow("activating the call application after a refusal: again once the pause is over")
            << "run zoom; mic+; wait 3; dismiss; activate zoom; wait 3; wait 97; activate zoom; wait 3"
            << "show:Zoom:high@2.5;hide@3;show:Zoom:high@105.5";
        QTest::newRow("activating a browser does not lift a refusal")
            << "run zoom,firefox; mic+; wait 3; dismiss; wait 100; activate firefox; wait 3"
            << "show:Zoom:high@2.5;hide@3";
        QTest::newRow("call application activated while the microphone is free: no evaluation")
            << "run zoom; activate zoom; wait 5"
            << "";
        // The service is created after the microphone is already in use, and the wait counts from
        // creation.
        QTest::newRow("a call under way at start: offered 2.5 s after") << "run zoom; mic+ zoom; start; wait 3"
                                                                        << "show:Zoom:high@2.5";
        // The microphone frees at 3, so the hide comes at 3 + 8 = 11.
        QTest::newRow("the call ends: the banner goes 8 s after the microphone frees")
            << "run zoom; mic+; wait 3; mic-; wait 7; wait 2"
            << "show:Zoom:high@2.5;hide@11";
    }

    void decisions()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        AppSettings &settings = AppSettings::shared();
        // AppSettings::shared lives across rows, so each row resets the switch and the mute list.
        settings.setCallDetectionEnabled(true);
        settings.setCallDetectionMutedAppsRaw(QString());

        FakeMicActivitySource source;
        MicActivityMonitor mic(&source);
        FakeRunningApps apps;
        // The raw pointer stays usable for advance and timestamps after ownership moves into the
        // service.
        auto *clock = new DrivenClock;
        std::unique_ptr<DrivenClock> clockOwner(clock);
        bool dictation = false, own = false, flowAtRest = true;
        QStringList log;
        // Declared after the state its callbacks capture by reference, so it is destroyed before
        // that state.
        std::unique_ptr<CallDetectionService> service;
        auto create = [&] {
            service = std::make_unique<CallDetectionService>(
                mic, [&] { return dictation; }, &apps, std::move(clockOwner));
            service->isAppCapturing = [&] { return own; };
            service->isCallFlowAtRest = [&] { return flowAtRest; };
            service->onShowBanner = [&](const QString &app, CallDetectionService::Confidence c) {
                log << QStringLiteral("show:%1:%2@%3")
                           .arg(app, c == CallDetectionService::Confidence::high ? "high" : "low",
                               seconds(clock->nowMs()));
            };
            service->onHideBanner = [&] { log << QStringLiteral("hide@") + seconds(clock->nowMs()); };
            // Lets the service read the dictation and own-recording state it starts with.
            service->ownCaptureMaybeChanged();
        };
        const QStringList steps = script.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // The whole script is searched for "start"; without it the service exists before the first
        // step.
        if (!script.contains(QStringLiteral("start")))
            create();

        for (const QString &raw : steps) {
            const QString step = raw.trimmed();
            // The verb is the first word and the argument is the rest. "mic+ ZOOM VoiceEngine"
            // gives the single name "ZOOM VoiceEngine", since names are split only at commas.
            const QString verb = step.section(QLatin1Char(' '), 0, 0);
            const QString arg = step.section(QLatin1Char(' '), 1);
            if (verb == "start") {
                create();
            } else if (verb == "mic+") {
                source.setRecording(arg.isEmpty() ? QStringList { "arecord" } : arg.split(QLatin1Char(',')));
            } else if (verb == "mic-") {
                source.setRecording({});
            } else if (verb == "run") {
                apps.setRunning(arg.split(QLatin1Char(',')));
            } else if (verb == "front") {
                apps.setFrontmost(arg);
            } else if (verb == "launch") {
                apps.launch(arg);
            } else if (verb == "activate") {
                apps.activate(arg);
            } else if (verb == "wait") {
                // Seconds become milliseconds, for example "1.5" becomes 1500.
                clock->advance(qint64(arg.toDouble() * 1000));
            } else if (verb == "dict+" || verb == "dict-") {
                dictation = verb == "dict+";
                if (service)
                    service->ownCaptureMaybeChanged();
            } else if (verb == "own+" || verb == "own-") {
                own = verb == "own+";
                if (service)
                    service->ownCaptureMaybeChanged();
            } else if (verb == "flow") {
                // Any argument except "rest", such as "busy", marks the flow as occupied.
                flowAtRest = arg == "rest";
            } else if (verb == "mute") {
                settings.muteCallDetection(arg);
            } else if (verb == "off" || verb == "on") {
                settings.setCallDetectionEnabled(verb == "on");
            } else if (verb == "dismiss") {
                service->dismiss();
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
        }
        // An empty expected string means the service made no banner calls.
        QCOMPARE(log.join(QLatin1Char(';')), expected);
    }

    // Shown names come from the two fixed lists; Linux names are looked up
    // without letter case, shown names only as written.
    void names_data()
    {
        QTest::addColumn<QString>("linuxName");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("kind");
        QTest::newRow("zoom window") << "zoom"
                                     << "Zoom"
                                     << "call";
        QTest::newRow("Zoom's stream") << "ZOOM VoiceEngine"
                                       << "Zoom"
                                       << "call";
        QTest::newRow("Slack") << "Slack"
                               << "Slack"
                               << "call";
        QTest::newRow("slack executable") << "slack"
                                          << "Slack"
                                          << "call";
        QTest::newRow("discord") << "discord"
                                 << "Discord"
                                 << "call";
        QTest::newRow("Telegram window") << "TelegramDesktop"
                                         << "Telegram"
                                         << "call";
        QTest::newRow("teams-for-linux") << "teams-for-linux"
                                         << "Microsoft Teams"
                                         << "call";
        QTest::newRow("Firefox ESR") << "firefox-esr"
                                     << "Firefox"
                                     << "browser";
        QTest::newRow("Chrome window class") << "Google-chrome"
                                             << "Google Chrome"
                                             << "browser";
        QTest::newRow("chromium") << "chromium"
                                  << "Chromium"
                                  << "browser";
        QTest::newRow("Yandex") << "yandex-browser"
                                << "Yandex Browser"
                                << "browser";
        QTest::newRow("unknown") << "xterm"
                                 << ""
                                 << "";
        // Only the whole name matches, not a prefix.
        QTest::newRow("part of a name is not a match") << "zoomer"
                                                       << ""
                                                       << "";
    }

    void names()
    {
        QFETCH(QString, linuxName);
        QFETCH(QString, shown);
        QFETCH(QString, kind);
        const QString name = CallAppNames::displayName(linuxName);
        QCOMPARE(name, shown);
        // Both lists hold shown names, and an unknown name's empty result is in neither.
        QCOMPARE(CallAppNames::nativeCallApps().contains(name), kind == "call");
        QCOMPARE(CallAppNames::browsers().contains(name), kind == "browser");
    }

    void listsHoldFifteenNamesEach()
    {
        // "zoom.us" is in the list but "zoom" is not, so membership is checked as written,
        // including letter case.
        QCOMPARE(CallAppNames::nativeCallApps().size(), 15);
        QCOMPARE(CallAppNames::browsers().size(), 15);
        QVERIFY(CallAppNames::nativeCallApps().contains("zoom.us"));
        QVERIFY(!CallAppNames::nativeCallApps().contains("zoom"));
    }

    // The monitor follows its source: the flag, the names, and a report on
    // every change even when the flag keeps its value.
    void monitorFollowsItsSource()
    {
        FakeMicActivitySource source;
        source.setRecording({ "zoom" });
        MicActivityMonitor mic(&source);
        // Constructing the monitor starts its source exactly once and picks up the recording
        // already under way.
        QCOMPARE(source.starts(), 1);
        QVERIFY(mic.micInUse());
        QCOMPARE(mic.recordingApps(), QStringList { "zoom" });

        QList<bool> reports;
        connect(&mic, &MicActivityMonitor::micInUseChanged, this, [&](bool v) { reports << v; });
        // The flag stays true here, yet a report is still expected, then false on the next step.
        source.setRecording({ "zoom", "Firefox" });
        source.setRecording({});
        MicActivity nameless = source.current();
        // The client has no application name, so recordingApps is expected to report its "parec"
        // field instead.
        nameless.clients = { { QString(), "parec" } };
        source.set(nameless);
        QCOMPARE(reports, (QList<bool> { true, false, true }));
        QCOMPARE(mic.recordingApps(), QStringList { "parec" });
    }
};

TALVONA_TEST_MAIN(CallDetectionTest)
#include "CallDetectionTest.moc"
