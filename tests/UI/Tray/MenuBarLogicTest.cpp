// Texts, placement and the tray icon's looks and timers.

#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TMotion.h"
#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Features/Meetings/Dictaphone/DictaphoneCoordinator.h"
#include "Services/Updates/UpdateService.h"
#include "TestSupport.h"
#include "UI/Tray/MenuBarIconEngine.h"
#include "UI/Tray/MenuBarIconView.h"
#include "UI/Tray/MenuBarPlacement.h"
#include "UI/Tray/MenuBarStyle.h"
#include "UI/Tray/MenuBarTexts.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using MPhase = MeetingCoordinator::Phase;
using DPhase = DictaphoneCoordinator::Phase;
using MK = MPhase::Kind;
using DK = DPhase::Kind;
using Mode = MenuBarIconView::Mode;
using Dictation = MenuBarIconView::Dictation;

Q_DECLARE_METATYPE(MPhase)
Q_DECLARE_METATYPE(DPhase)
Q_DECLARE_METATYPE(MK)
Q_DECLARE_METATYPE(DK)
Q_DECLARE_METATYPE(Mode)
Q_DECLARE_METATYPE(Dictation)
Q_DECLARE_METATYPE(std::optional<QRect>)
Q_DECLARE_METATYPE(std::optional<MeetingSource>)

namespace {
// Colour at a point of the icon's 32-point canvas rendered at scale 1.
QColor iconPixel(const QImage &image, QPointF at) { return image.pixelColor(int(at.x()), int(at.y())); }

// True for a mostly opaque strong red: alpha and red above 200, green and blue below 110.
bool reddish(const QColor &c) { return c.alpha() > 200 && c.red() > 200 && c.green() < 110 && c.blue() < 110; }
} // namespace

class MenuBarLogicTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test. The icon follows the shared meeting, dictaphone and update state, so
    // each of these is reset to idle or no update, and motion goes back to normal easing.
    void cleanup()
    {
        MeetingCoordinator::shared().setPhase(MPhase::idle());
        DictaphoneCoordinator::shared().setPhase(DPhase::idle());
        DictaphoneCoordinator::shared().setActiveSource(std::nullopt);
        UpdateService::shared().setAvailableUpdate(std::nullopt);
        TMotion::setInstant(false);
    }

    void elapsedText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00";
        // The fraction is dropped, not rounded: 59.9 shows 00:59, and 3599.99 stays below the
        // hour.
        QTest::newRow("fraction dropped") << 59.9 << "00:59";
        QTest::newRow("minutes") << 425.0 << "07:05";
        QTest::newRow("last second of the hour") << 3599.99 << "59:59";
        // From one hour on, an unpadded hours field appears: 3729 s is 1 h 2 min 9 s, shown as
        // 1:02:09.
        QTest::newRow("one hour") << 3600.0 << "1:00:00";
        QTest::newRow("hours") << 3729.0 << "1:02:09";
        QTest::newRow("ten hours") << 36000.0 << "10:00:00";
        // Negative and NaN input both show zero.
        QTest::newRow("negative") << -5.0 << "00:00";
        QTest::newRow("not a number") << std::nan("") << "00:00";
    }
    void elapsedText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(MenuBarTexts::formatElapsed(seconds), text);
    }

    void hotkeyLabel_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("onKeyboard");
        QTest::newRow("fn") << "fn"
                            << ""
                            << "Fn"
                            << "Right Ctrl";
        // "none" and unknown codes fall back to the Fn label, and the custom text is ignored
        // unless the code is "custom".
        QTest::newRow("none reads Fn") << "none"
                                       << "x"
                                       << "Fn"
                                       << "Right Ctrl";
        QTest::newRow("unknown reads Fn") << "garbage"
                                          << ""
                                          << "Fn"
                                          << "Right Ctrl";
        QTest::newRow("right option") << "ralt"
                                      << ""
                                      << "Right ⌥"
                                      << "Right Alt";
        QTest::newRow("right command") << "rcmd"
                                       << ""
                                       << "Right ⌘"
                                       << "Right Super";
        // A custom shortcut shows its own text on both keyboards; an empty custom text shows "?".
        QTest::newRow("custom") << "custom"
                                << "Ctrl+Shift+D"
                                << "Ctrl+Shift+D"
                                << "Ctrl+Shift+D";
        QTest::newRow("custom without label") << "custom"
                                              << ""
                                              << "?"
                                              << "?";
    }
    void hotkeyLabel()
    {
        QFETCH(QString, stored);
        QFETCH(QString, custom);
        QFETCH(QString, label);
        QFETCH(QString, onKeyboard);
        // The PC name is derived from the displayed label, not from the stored code.
        QCOMPARE(MenuBarTexts::hotkeyLabel(stored, custom), label);
        QCOMPARE(MenuBarTexts::pcShortcut(label), onKeyboard);
    }

    void shortcutsOnPcKeyboard()
    {
        // The command sign becomes Super and the rest of the shortcut is kept as is.
        QCOMPARE(MenuBarTexts::pcShortcut(QStringLiteral("⌘Q")), QStringLiteral("Super+Q"));
        QCOMPARE(MenuBarTexts::pcShortcut(QStringLiteral("⌘,")), QStringLiteral("Super+,"));
    }

    void meetingTexts_data()
    {
        QTest::addColumn<MPhase>("phase");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QTest::newRow("countdown") << MPhase::countdown(3) << "Подготовка к записи"
                                   << "Начинаем через 3…";
        QTest::newRow("recording with profile")
            << MPhase::recording(QStringLiteral("Продажи"), now) << "Идёт запись встречи"
            << "Продажи";
        // Without a profile the subtitle falls back to a generic recording text.
        QTest::newRow("recording without profile") << MPhase::recording(std::nullopt, now) << "Идёт запись встречи"
                                                   << "Идёт запись";
        QTest::newRow("upload half") << MPhase::uploading(0.5) << "Загрузка записи…"
                                     << "50%";
        // Upload progress is truncated and capped: 0.999 gives 99%, and 1.7 gives 100%.
        QTest::newRow("upload truncated") << MPhase::uploading(0.999) << "Загрузка записи…"
                                          << "99%";
        QTest::newRow("upload out of range") << MPhase::uploading(1.7) << "Загрузка записи…"
                                             << "100%";
        QTest::newRow("processing") << MPhase::processing(MeetingStatus::TRANSCRIBING) << "Обработка созвона…"
                                    << "Расшифровка и протокол";
        QTest::newRow("stopping") << MPhase::of(MK::stopping) << "Останавливаем…"
                                  << "Сохраняем аудио";
    }
    void meetingTexts()
    {
        QFETCH(MPhase, phase);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QCOMPARE(MenuBarTexts::meetingTitle(phase), title);
        QCOMPARE(MenuBarTexts::meetingSubtitle(phase), subtitle);
    }

    void dictaphoneTexts_data()
    {
        QTest::addColumn<DPhase>("phase");
        QTest::addColumn<std::optional<MeetingSource>>("active");
        QTest::addColumn<MeetingSource>("source");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const std::optional<MeetingSource> none;
        // When neither the phase nor the active source names a source, a countdown counts as in
        // person and processing counts as a voice note.
        QTest::newRow("countdown is in person")
            << DPhase::countdown(2) << none << MeetingSource::inPerson << "Подготовка к записи"
            << "Начинаем через 2…";
        // The source carried by the recording phase wins over the active source.
        QTest::newRow("note recording") << DPhase::recording(MeetingSource::voiceNote, now)
                                        << std::optional(MeetingSource::inPerson) << MeetingSource::voiceNote
                                        << "Идёт запись заметки"
                                        << "Голосовая заметка";
        QTest::newRow("in-person recording") << DPhase::recording(MeetingSource::inPerson, now) << none
                                             << MeetingSource::inPerson << "Идёт запись встречи"
                                             << "Очная встреча";
        QTest::newRow("processing in person")
            << DPhase::processing(MeetingStatus::QUEUED) << std::optional(MeetingSource::inPerson)
            << MeetingSource::inPerson << "Обработка встречи…"
            << "Расшифровка и протокол";
        QTest::newRow("processing, no source: note")
            << DPhase::processing(MeetingStatus::QUEUED) << none << MeetingSource::voiceNote << "Обработка заметки…"
            << "Расшифровка и протокол";
        QTest::newRow("uploading") << DPhase::uploading(0.25) << none << MeetingSource::voiceNote << "Загрузка записи…"
                                   << "25%";
    }
    void dictaphoneTexts()
    {
        QFETCH(DPhase, phase);
        QFETCH(std::optional<MeetingSource>, active);
        QFETCH(MeetingSource, source);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        // The source is resolved first and then drives both the title and the subtitle.
        QCOMPARE(MenuBarTexts::dictaphoneSource(phase, active), source);
        QCOMPARE(MenuBarTexts::dictaphoneTitle(phase, source), title);
        QCOMPARE(MenuBarTexts::dictaphoneSubtitle(phase, source), subtitle);
    }

    void warning_data()
    {
        QTest::addColumn<bool>("hotkey");
        QTest::addColumn<bool>("inputMonitoring");
        QTest::addColumn<bool>("accessibility");
        QTest::addColumn<QString>("detail");
        // All three flags granted gives no detail, which value_or turns into empty text here.
        QTest::newRow("all fine") << true << true << true << "";
        QTest::newRow("nothing granted") << false << false << false << "Нужен доступ к клавиатуре X11 · клик →";
        QTest::newRow("accessibility missing")
            << false << true << false << "Нужно расширение XTest (для вставки) · клик →";
        // With both permissions granted but the hotkey tap down, the detail asks for a restart.
        QTest::newRow("only the tap is down") << false << true << true << "Перезапусти приложение после выдачи прав.";
    }
    void warning()
    {
        QFETCH(bool, hotkey);
        QFETCH(bool, inputMonitoring);
        QFETCH(bool, accessibility);
        QFETCH(QString, detail);
        QCOMPARE(MenuBarTexts::warningDetail(hotkey, inputMonitoring, accessibility).value_or(QString()), detail);
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<std::optional<QRect>>("screen");
        QTest::addColumn<int>("gap");
        QTest::addColumn<QPoint>("origin");
        const QRect screen(0, 0, 1280, 800);
        // Centred under the icon: 600 + 12 − 160 = 452 across, and the anchor's bottom plus the
        // gap, 24 + 4 = 28, down.
        QTest::newRow("centred under the icon")
            << QRect(600, 0, 24, 24) << QSize(320, 400) << std::optional(screen) << 4 << QPoint(452, 28);
        // Centring gives 1108, so the panel is pulled in to 1280 − 320 − 8 = 952.
        QTest::newRow("far right keeps 8")
            << QRect(1256, 0, 24, 24) << QSize(320, 400) << std::optional(screen) << 4 << QPoint(1280 - 320 - 8, 28);
        // Centring gives −148, which is clamped to the left margin of 8.
        QTest::newRow("far left keeps 8")
            << QRect(0, 0, 24, 24) << QSize(320, 400) << std::optional(screen) << 4 << QPoint(8, 28);
        // On a 300-wide screen the left limit (8) and the right limit (300 − 320 − 8 = −28)
        // conflict, and the right one wins.
        QTest::newRow("right edge wins on a narrow screen")
            << QRect(0, 0, 24, 24) << QSize(320, 100) << std::optional(QRect(0, 0, 300, 800)) << 4
            << QPoint(300 - 320 - 8, 28);
        QTest::newRow("banner gap") << QRect(600, 0, 24, 24) << QSize(320, 80) << std::optional(screen) << 2
                                    << QPoint(452, 26);
        // At the bottom of the screen the panel goes above the anchor: 776 − 4 − 400 = 372.
        QTest::newRow("panel at the bottom opens upwards")
            << QRect(1000, 776, 24, 24) << QSize(320, 400) << std::optional(screen) << 4 << QPoint(852, 776 - 4 - 400);
        // Margins are measured from the screen's own left edge: centring gives 1142, which is
        // clamped to 1280 + 8.
        QTest::newRow("second screen") << QRect(1290, 0, 24, 24) << QSize(320, 400)
                                       << std::optional(QRect(1280, 0, 1024, 768)) << 4 << QPoint(1288, 28);
        // Without a screen the icon's right edge, 624, is the limit, giving 624 − 320 − 8 = 296.
        QTest::newRow("no screen: the icon bounds the right")
            << QRect(600, 0, 24, 24) << QSize(320, 400) << std::optional<QRect>() << 4
            << QPoint(600 + 24 - 320 - 8, 28);
    }
    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, size);
        QFETCH(std::optional<QRect>, screen);
        QFETCH(int, gap);
        QFETCH(QPoint, origin);
        QCOMPARE(MenuBarPlacement::origin(anchor, size, screen, gap), origin);
    }

    void iconMode_data()
    {
        QTest::addColumn<MK>("meeting");
        QTest::addColumn<DK>("dictaphone");
        QTest::addColumn<Dictation>("dictation");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("animated");
        QTest::newRow("idle") << MK::idle << DK::idle << Dictation::idle << Mode::idle << false;
        // Dictation recording shows live levels instead of the wave, so the icon is in recording
        // mode but not animated.
        QTest::newRow("dictation records: live level")
            << MK::idle << DK::idle << Dictation::recording << Mode::recording << false;
        QTest::newRow("dictation processing")
            << MK::idle << DK::idle << Dictation::processing << Mode::processing << true;
        QTest::newRow("dictation error") << MK::idle << DK::idle << Dictation::error << Mode::error << false;
        QTest::newRow("meeting countdown: wave")
            << MK::countdown << DK::idle << Dictation::idle << Mode::recording << true;
        // An active meeting phase outranks the dictation state, even an error.
        QTest::newRow("error during a call shows the call")
            << MK::recording << DK::idle << Dictation::error << Mode::recording << true;
        QTest::newRow("meeting uploading")
            << MK::uploading << DK::recording << Dictation::idle << Mode::processing << true;
        QTest::newRow("note recording") << MK::idle << DK::recording << Dictation::idle << Mode::recording << true;
        QTest::newRow("note stopping") << MK::done << DK::stopping << Dictation::idle << Mode::processing << true;
        // Done, failed, pending-upload and consent phases all read as idle.
        QTest::newRow("done is idle") << MK::done << DK::idle << Dictation::idle << Mode::idle << false;
        QTest::newRow("failed is idle") << MK::failed << DK::failed << Dictation::idle << Mode::idle << false;
        QTest::newRow("upload pending is idle")
            << MK::uploadPending << DK::uploadPending << Dictation::idle << Mode::idle << false;
        QTest::newRow("consent is idle") << MK::consent << DK::consent << Dictation::idle << Mode::idle << false;
        QTest::newRow("dictation over a done meeting")
            << MK::done << DK::canceled << Dictation::recording << Mode::recording << false;
    }
    void iconMode()
    {
        QFETCH(MK, meeting);
        QFETCH(DK, dictaphone);
        QFETCH(Dictation, dictation);
        QFETCH(Mode, mode);
        QFETCH(bool, animated);
        MenuBarIconView icon;
        icon.setMeetingPhase(meeting);
        icon.setDictaphonePhase(dictaphone);
        icon.setDictation(dictation);
        QCOMPARE(icon.mode(), mode);
        QCOMPARE(icon.isAnimated(), animated);
        // The frame timer runs exactly while the wave runs (with instant
        // motion nothing eases).
        TMotion::setInstant(true);
        icon.setLevels({ 0.3f });
        QCOMPARE(icon.frameTimerActive(), animated);
    }

    void levelHeights()
    {
        // Per-bar envelope 0.65 + 0.35·sin((i + 0.5)/7·π): 1.0 for the middle bar (i = 3) and
        // about 0.73 for the two outer bars.
        auto e = [](int i) { return 0.65 + 0.35 * std::sin(((i + 0.5) / 7) * M_PI); };
        // Silence: the minimal bars.
        const auto silent = MenuBarIconView::levelHeights({});
        QCOMPARE(silent.size(), 7);
        for (int i = 0; i < 7; ++i)
            QVERIFY(qFuzzyCompare(silent[i], 4 * e(i)));
        // Short lists fill the rightmost bars; 0.625 and above fill a bar.
        const auto two = MenuBarIconView::levelHeights({ 0.625f, 1.0f });
        for (int i = 0; i < 5; ++i)
            QVERIFY(qFuzzyCompare(two[i], 4 * e(i)));
        // Before the envelope a bar is 4 + 38·min(level / 0.625, 1), so both 0.625 and 1.0 give
        // 42.
        QVERIFY(qFuzzyCompare(two[5], 42 * e(5)));
        QVERIFY(qFuzzyCompare(two[6], 42 * e(6)));
        // Only the newest seven count.
        const auto many = MenuBarIconView::levelHeights({ 1, 1, 1, 0, 0, 0, 0, 0, 0, 0.5f });
        for (int i = 0; i < 6; ++i)
            QVERIFY(qFuzzyCompare(many[i], 4 * e(i)));
        QVERIFY(qFuzzyCompare(many[6], (0.8 * 38 + 4) * e(6)));
    }

    void waveStaysInItsBand()
    {
        auto e = [](int i) { return 0.65 + 0.35 * std::sin(((i + 0.5) / 7) * M_PI); };
        for (double t = 0; t < 6; t += 0.05) {
            const auto h = MenuBarIconView::waveHeights(t);
            for (int i = 0; i < 7; ++i) {
                // For every sampled time each bar stays between 8 and 30 times its envelope, with
                // a small tolerance for rounding.
                QVERIFY(h[i] >= 8 * e(i) - 1e-9);
                QVERIFY(h[i] <= 30 * e(i) + 1e-9);
            }
        }
        // It travels: the same bar differs over time, neighbours differ at one time.
        QVERIFY(MenuBarIconView::waveHeights(0)[3] != MenuBarIconView::waveHeights(0.5)[3]);
        QVERIFY(MenuBarIconView::waveHeights(1)[2] != MenuBarIconView::waveHeights(1)[4]);
    }

    void noTimerWhileIdle()
    {
        MenuBarIconView icon;
        QVERIFY(!icon.frameTimerActive());
        QTest::qWait(200);
        // An idle icon has no timer, and its redraw count does not move over 300 ms.
        const int before = icon.redraws();
        QTest::qWait(300);
        QCOMPARE(icon.redraws(), before);
        QVERIFY(!icon.frameTimerActive());
        // Nothing that does not change the look starts a timer either.
        icon.setLevels({ 0.9f, 0.9f });
        icon.setMeetingPhase(MK::done);
        icon.setDictaphonePhase(DK::failed);
        QVERIFY(!icon.frameTimerActive());
    }

    void waveRunsOnlyWhileRecording()
    {
        MenuBarIconView icon;
        double t = 100;
        // The wave reads time from this clock, which advances 0.04 on each read, so frames differ
        // without depending on wall time.
        icon.setWaveClock([&t] { return t += 0.04; });
        QSignalSpy redraws(&icon, &MenuBarIconView::iconChanged);
        // The icon follows the shared meeting coordinator, and a recording phase starts its frame
        // timer at once.
        MeetingCoordinator::shared().setPhase(MPhase::recording(std::nullopt, QDateTime::currentDateTimeUtc()));
        QVERIFY(icon.frameTimerActive());
        QTRY_VERIFY_WITH_TIMEOUT(redraws.count() >= 5, 10000);
        const auto a = icon.displayedHeights();
        QTRY_VERIFY_WITH_TIMEOUT(icon.displayedHeights() != a, 10000);

        MeetingCoordinator::shared().setPhase(MPhase::of(MK::done));
        // The bars ease back to the silhouette, then the timer stops.
        QTRY_VERIFY_WITH_TIMEOUT(!icon.frameTimerActive(), 10000);
        // After easing, the bars end exactly at the idle silhouette, and no further redraws
        // follow.
        QCOMPARE(icon.displayedHeights(), MenuBarIconView::baseHeights());
        const int settled = redraws.count();
        QTest::qWait(300);
        QCOMPARE(redraws.count(), settled);
    }

    void levelsEaseThenStop()
    {
        MenuBarIconView icon;
        icon.setDictation(Dictation::recording);
        // Entering recording first eases from the silhouette. The test waits for that to finish so
        // the next timer start comes from the new levels.
        QTRY_VERIFY_WITH_TIMEOUT(!icon.frameTimerActive(), 10000);
        icon.setLevels({ 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f });
        QVERIFY(icon.frameTimerActive());
        QTRY_VERIFY_WITH_TIMEOUT(!icon.frameTimerActive(), 10000);
        // Once easing stops, the displayed heights equal the target levels exactly.
        QCOMPARE(icon.displayedHeights(), MenuBarIconView::levelHeights({ 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f }));
    }

    void badgesAndGlow()
    {
        TMotion::setInstant(true);
        // Canvas centre (16, 16); badges 8 right or left and 8 up.
        const QPointF upperRight(24, 8);
        const QPointF upperLeft(8, 8);
        MenuBarIconView icon;
        QImage idle = icon.render(1.0);
        QCOMPARE(idle.width(), 32);
        QVERIFY(!reddish(iconPixel(idle, upperRight)));
        QVERIFY(!reddish(iconPixel(idle, upperLeft)));
        // Without a glow nothing is drawn outside the mark.
        QCOMPARE(iconPixel(idle, QPointF(16, 5)).alpha(), 0);

        icon.setDictation(Dictation::recording);
        const QImage rec = icon.render(1.0);
        QVERIFY(reddish(iconPixel(rec, upperRight)));
        QVERIFY(!reddish(iconPixel(rec, upperLeft)));
        // The red glow reaches just outside the mark.
        const QColor glow = iconPixel(rec, QPointF(16, 6));
        QVERIFY(glow.alpha() > 0);
        QVERIFY(glow.red() > glow.green());

        icon.setDictation(Dictation::error);
        const QImage err = icon.render(1.0);
        // The error badge is checked 4 points left of the recording badge spot, at (20, 8).
        QVERIFY(reddish(iconPixel(err, upperRight + QPointF(-4, 0))));
        // The exclamation mark is white in the badge's middle column.
        bool white = false;
        // Searches a 3 × 7 block around x = 24 for any near-white pixel of the exclamation mark.
        for (int y = 5; y <= 11; ++y) {
            for (int x = 23; x <= 25; ++x) {
                const QColor c = err.pixelColor(x, y);
                white = white || (c.red() > 220 && c.green() > 180 && c.blue() > 180);
            }
        }
        // Saved to the working directory for inspection; the file itself is not compared.
        err.save(QStringLiteral("tray-icon-error.png"));
        QVERIFY(white);

        // An available update adds the upper-left badge, and the recording badge stays upper
        // right.
        UpdateService::shared().setAvailableUpdate(
            UpdateService::AvailableUpdate { QStringLiteral("2.0"), {}, {}, {} });
        icon.setDictation(Dictation::recording);
        const QImage both = icon.render(1.0);
        QVERIFY(reddish(iconPixel(both, upperRight)));
        QVERIFY(reddish(iconPixel(both, upperLeft)));
        // The icon carries a sharp double-size drawing as well.
        QVERIFY(icon.icon().availableSizes().contains(QSize(64, 64)));
    }

    void barsFollowHeights()
    {
        TMotion::setInstant(true);
        MenuBarIconView icon;
        icon.setDictation(Dictation::recording);
        // Silence: the middle bar is short, so just above its end shows the gradient.
        const QImage quiet = icon.render(4.0);
        icon.setLevels({ 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f });
        const QImage loud = icon.render(4.0);
        // Middle bar at x = 16, 4 points above the centre: bar when loud only.
        const QColor q = quiet.pixelColor(64, 64 - 16);
        const QColor l = loud.pixelColor(64, 64 - 16);
        // At full level the bar covers the point and is dark, with lightness below 60. The quiet
        // render is lighter there by more than 40.
        QVERIFY2(l.lightness() < 60, qPrintable(l.name()));
        QVERIFY2(q.lightness() > l.lightness() + 40, qPrintable(q.name()));
    }

    // The tray paints at its own size: the picture is drawn at exactly that
    // size, never scaled from another one, and drawn once per size.
    void iconPaintsAtTheSizeAsked_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("22 px tray") << 22 << 1.0;
        QTest::newRow("24 px tray") << 24 << 1.0;
        QTest::newRow("canvas") << 32 << 1.0;
        QTest::newRow("22 pt at scale 2") << 22 << 2.0;
        QTest::newRow("fractional scale") << 24 << 1.25;
    }
    void iconPaintsAtTheSizeAsked()
    {
        QFETCH(int, side);
        QFETCH(qreal, dpr);
        TMotion::setInstant(true);
        MenuBarIconView icon;
        icon.setDictation(Dictation::recording);
        icon.setLevels({ 0.2f, 0.5f, 0.9f });
        // For example, 24 at scale 1.25 is 30 pixels. The reference frame is rendered directly at
        // that pixel size.
        const int pixels = int(std::lround(side * dpr));
        const QImage expected = icon.currentFrame().render(pixels / MenuBarStyle::Icon::canvas);
        QCOMPARE(expected.width(), pixels);

        // The QIcon takes ownership of the engine; the raw pointer is kept only to read its render
        // count.
        auto *engine = new MenuBarIconEngine(icon.currentFrame());
        const QIcon shown(engine);
        // Three paints at the same size must each match the reference pixel for pixel while the
        // engine renders only once. A pixmap request at the same pixel size also reuses that one
        // picture.
        for (int pass = 0; pass < 3; ++pass) {
            QImage tray(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            tray.setDevicePixelRatio(dpr);
            tray.fill(Qt::transparent);
            QPainter p(&tray);
            shown.paint(&p, QRect(0, 0, side, side));
            p.end();
            QVERIFY(tray.convertToFormat(QImage::Format_ARGB32_Premultiplied) == expected);
        }
        QCOMPARE(engine->renders(), 1);
        QCOMPARE(shown.pixmap(QSize(pixels, pixels), 1.0).size(), QSize(pixels, pixels));
        QCOMPARE(engine->renders(), 1);
    }

    // The wave's frames come back: a clock that moves by one period and a
    // sixteenth shows sixteen phases, and those frames are the same icons.
    void waveFramesAreKeptAndReused()
    {
        MenuBarIconView icon;
        const qint64 silhouette = icon.icon().cacheKey();
        // The period is about 2.86 s (2π / 2.2). Each read moves the clock by 17/16 of it, so the
        // wave phase advances a sixteenth per frame and repeats after 16 frames.
        const double period = 2 * M_PI / 2.2;
        double t = 0;
        icon.setWaveClock([&] { return t += period * (1 + 1.0 / 16); });
        QSet<qint64> icons;
        connect(&icon, &MenuBarIconView::iconChanged, this, [&] { icons.insert(icon.icon().cacheKey()); });
        MeetingCoordinator::shared().setPhase(MPhase::recording(std::nullopt, QDateTime::currentDateTimeUtc()));
        // 40 redraws cycle through the 16 phases more than twice, so repeated phases must come
        // back as the kept icons: exactly 16 distinct cache keys.
        QTRY_VERIFY_WITH_TIMEOUT(icon.redraws() >= 40, 20000);
        QCOMPARE(icons.size(), 16);
        QVERIFY(icon.keptFrames() <= 16 + 1); // and the idle silhouette
        QVERIFY(16 <= MenuBarStyle::Icon::wavePhases);

        // A dictation's live levels are drawn but not kept.
        MeetingCoordinator::shared().setPhase(MPhase::of(MK::done));
        TMotion::setInstant(true);
        icon.setDictation(Dictation::recording);
        const int kept = icon.keptFrames();
        // Fifty level updates during dictation add no kept frames.
        for (int i = 0; i < 50; ++i)
            icon.setLevels({ float(i % 10) / 10, float(i % 7) / 7 });
        QCOMPARE(icon.keptFrames(), kept);
        // Back at rest the silhouette is the icon it was.
        const int before = icon.redraws();
        icon.setDictation(Dictation::idle);
        // Going idle redraws once and shows the same icon as at the start, identified by its cache
        // key.
        QCOMPARE(icon.redraws(), before + 1);
        QCOMPARE(icon.icon().cacheKey(), silhouette);
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(MenuBarLogicTest)
#include "MenuBarLogicTest.moc"
