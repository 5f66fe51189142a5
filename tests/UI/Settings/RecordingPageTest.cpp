// The recording page: the three hotkey cards with their conflict rule and
// capture pause, every control's key written and read back, and the
// microphone list and level taken from the sound server off the UI thread.
#include "Core/Hotkeys/HotkeyMonitor.h"
#include "Core/Hotkeys/HotkeyRecorder.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TSegmented.h"
#include "DesignSystem/Controls/TSlider.h"
#include "DesignSystem/Controls/TToggle.h"
#include "FakeAudioCapture.h"
#include "FakeKeyEventSource.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"
#include "UI/Settings/HotkeyBindings.h"
#include "UI/Settings/HotkeyCard.h"
#include "UI/Settings/LevelMeter.h"
#include "UI/Settings/SettingsRecordingView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>

#include <memory>

using namespace HotkeyBindings;

namespace {

// The fake capture stays reachable here after its ownership passes to AudioCapture::install, so
// tests can feed it samples and check its streams.
FakeAudioCapture *g_capture = nullptr;

// Removes every key that AppSettings::defaults() lists, so each test reads defaults; init() calls
// it before every test.
void clearSettings()
{
    for (const auto &[key, value] : AppSettings::defaults())
        UserDefaults::remove(key);
}

// Tap the segment showing `label`.
void tapSegment(TSegmented *control, const QString &label)
{
    // Finds the segment by its visible label, fails naming the label if it is absent, and clicks
    // the centre of that segment.
    const int index = control->options().indexOf(label);
    QVERIFY2(index >= 0, qPrintable(label));
    QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(index).center().toPoint());
}

} // namespace

class RecordingPageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Installed once for the whole run: three sources, the middle one built with extra arguments
    // and a monitor name, and the PCI input as default. The microphone test expects the middle one
    // left out of the picker.
    void initTestCase()
    {
        auto capture = std::make_unique<FakeAudioCapture>();
        capture->sourceList = { FakeAudioCapture::source(QStringLiteral("alsa_input.usb")),
            FakeAudioCapture::source(QStringLiteral("alsa_output.monitor"), 48000, 2, true),
            FakeAudioCapture::source(QStringLiteral("alsa_input.pci")) };
        capture->defaultSource = QStringLiteral("alsa_input.pci");
        g_capture = capture.get();
        AudioCapture::install(std::move(capture));
    }

    // Runs before each test, so no test sees another's stored values.
    void init() { clearSettings(); }

    // A fresh profile: Fn on dictation, the other two off, nothing refused.
    void defaultsShow()
    {
        FakeKeyEventSource keys;
        SettingsRecordingView page(false, &keys);
        // Card 0 is dictation, card 1 the voice note, card 2 in-person; the dictation cap text is
        // expected as shown while its preset is "fn".
        QCOMPARE(page.hotkeyCard(0)->capText(), QStringLiteral("Right Ctrl"));
        QCOMPARE(page.hotkeyCard(0)->selectedPreset(), QStringLiteral("fn"));
        for (int i : { 1, 2 }) {
            QCOMPARE(page.hotkeyCard(i)->capText(), QStringLiteral("—"));
            QCOMPARE(page.hotkeyCard(i)->selectedPreset(), QStringLiteral("none"));
            QVERIFY(!page.hotkeyCard(i)->showsConflict());
        }
        QCOMPARE(page.modeControl()->selected(), QStringLiteral("Push-to-talk"));
        QCOMPARE(page.durationValue()->text(), QStringLiteral("0.4с"));
        // The slider spans 0.2 to 2.0 s, so the default 0.4 s sits at (0.4 − 0.2) / 1.8; the
        // round-trip rows check 0 → 0.2 and 1 → 2.0.
        QVERIFY(qAbs(page.durationSlider()->value() - 0.2 / 1.8) < 1e-9);
        QCOMPARE(page.hudSizeControl()->selected(), QStringLiteral("Малый"));
        QCOMPARE(page.hudStyleControl()->selected(), QStringLiteral("Полосы"));
        QCOMPARE(page.hudPositionControl()->selected(), QStringLiteral("Снизу"));
        QVERIFY(page.hudMinimalToggle()->isOn());
        QVERIFY(page.callPromptToggle()->isOn());
        QCOMPARE(page.callModeControl()->selected(), QStringLiteral("Периодически"));
        QCOMPARE(page.micName()->text(), QStringLiteral("Системный по умолчанию"));
    }

    // One key never drives two actions: every card refuses a binding another
    // card holds, a preset and a capture of the same key count as one, the
    // card's own binding and "off" never conflict.
    void conflicts_data()
    {
        QTest::addColumn<QString>("dictation");
        QTest::addColumn<QString>("voiceNote");
        QTest::addColumn<QString>("inPerson");
        QTest::addColumn<int>("card");
        QTest::addColumn<QString>("choice"); // a preset id, or "cap:<code>:<mask>"
        QTest::addColumn<bool>("refused");

        QTest::newRow("note ralt vs dictation ralt") << "ralt"
                                                     << "none"
                                                     << "none" << 1 << "ralt" << true;
        QTest::newRow("meeting captured right Alt vs note ralt") << "fn"
                                                                 << "ralt"
                                                                 << "none" << 2 << "cap:-1:64" << true;
        QTest::newRow("dictation fn vs note fn") << "ralt"
                                                 << "fn"
                                                 << "none" << 0 << "fn" << true;
        QTest::newRow("dictation captured chord vs meeting same chord")
            << "fn"
            << "none"
            << "custom:0:1048576" << 0 << "cap:0:1048576" << true;
        QTest::newRow("note same key different modifiers") << "custom:0:1048576"
                                                           << "none"
                                                           << "none" << 1 << "cap:0:262144" << false;
        QTest::newRow("own binding chosen again") << "fn"
                                                  << "ralt"
                                                  << "none" << 1 << "ralt" << false;
        QTest::newRow("off never conflicts") << "fn"
                                             << "none"
                                             << "none" << 1 << "none" << false;
        QTest::newRow("off others ignored") << "fn"
                                            << "none"
                                            << "none" << 2 << "rcmd" << false;
        // An unknown stored dictation value blocks "fn" on another card, as "fn" itself would.
        QTest::newRow("unknown dictation choice acts as Fn") << "bogus"
                                                             << "none"
                                                             << "none" << 1 << "fn" << true;
        // A custom binding with code −1 and mask 0 holds no key, so an identical capture on
        // another card is not refused.
        QTest::newRow("custom of nothing drives nothing") << "fn"
                                                          << "custom:-1:0"
                                                          << "none" << 2 << "cap:-1:0" << false;
    }

    void conflicts()
    {
        QFETCH(QString, dictation);
        QFETCH(QString, voiceNote);
        QFETCH(QString, inPerson);
        QFETCH(int, card);
        QFETCH(QString, choice);
        QFETCH(bool, refused);

        // Seeds all three slots: the first part is written as the selection, and with three parts
        // the key code, mask and a label "L<i>" are written as well.
        const QString stored[] = { dictation, voiceNote, inPerson };
        for (int i = 0; i < 3; ++i) {
            const Keys &k = keys(allSlots[i]);
            const QStringList parts = stored[i].split(QLatin1Char(':'));
            AppSettings::shared().setProperty(k.selection, parts[0]);
            if (parts.size() == 3) {
                AppSettings::shared().setProperty(k.keyCode, parts[1].toInt());
                AppSettings::shared().setProperty(k.mask, parts[2].toInt());
                AppSettings::shared().setProperty(k.label, QStringLiteral("L%1").arg(i));
            }
        }
        FakeKeyEventSource keys;
        // The page is built after seeding, so it reads the seeded bindings.
        SettingsRecordingView page(false, &keys);
        HotkeyCard *target = page.hotkeyCard(card);
        const Keys &k = HotkeyBindings::keys(allSlots[card]);
        // Kept to show that a refused choice leaves the stored selection untouched.
        const QString before = AppSettings::shared().property(k.selection).toString();
        if (choice.startsWith(QLatin1String("cap:"))) {
            const QStringList parts = choice.split(QLatin1Char(':'));
            // The capture is applied directly, skipping the recorder; the mask is parsed as an
            // unsigned 64-bit value.
            target->applyCapture({ parts[1].toInt(), parts[2].toULongLong(), QStringLiteral("Captured") });
        } else {
            QTest::mouseClick(target->presetButton(choice), Qt::LeftButton);
        }
        QCOMPARE(target->showsConflict(), refused);
        const QString after = AppSettings::shared().property(k.selection).toString();
        if (refused) {
            QCOMPARE(after, before);
        } else {
            // An accepted capture stores the selection "custom"; an accepted preset stores its id.
            QCOMPARE(after, choice.startsWith(QLatin1String("cap:")) ? QStringLiteral("custom") : choice);
        }
        // The other cards never show the message for this card's choice.
        for (int i = 0; i < 3; ++i) {
            if (i != card)
                QVERIFY(!page.hotkeyCard(i)->showsConflict());
        }
    }

    // The message stays until the card itself stores something; a capture
    // writes all four keys and a later preset changes only the selection.
    void conflictMessageLifetimeAndCustomKeys()
    {
        // Dictation holds ralt, so the voice-note card's ralt is refused and its preset stays
        // "none".
        AppSettings::shared().setHotkey(QStringLiteral("ralt"));
        FakeKeyEventSource keys;
        SettingsRecordingView page(false, &keys);
        HotkeyCard *note = page.hotkeyCard(1);
        QTest::mouseClick(note->presetButton(QStringLiteral("ralt")), Qt::LeftButton);
        QVERIFY(note->showsConflict());
        QCOMPARE(note->selectedPreset(), QStringLiteral("none"));
        note->applyCapture({ 0, 0x100000, QStringLiteral("Super+A") });
        // The card's own capture clears the message and writes selection, code, mask and label.
        QVERIFY(!note->showsConflict());
        QCOMPARE(AppSettings::shared().dictaphoneHotkey(), QStringLiteral("custom"));
        QCOMPARE(AppSettings::shared().dictaphoneHotkeyCustomKeyCode(), 0);
        QCOMPARE(AppSettings::shared().dictaphoneHotkeyCustomMask(), 0x100000);
        QCOMPARE(AppSettings::shared().dictaphoneHotkeyCustomLabel(), QStringLiteral("Super+A"));
        QCOMPARE(note->capText(), QStringLiteral("Super+A"));
        // With selection "custom", no preset is highlighted.
        QCOMPARE(note->selectedPreset(), QString());
        QTest::mouseClick(note->presetButton(QStringLiteral("rcmd")), Qt::LeftButton);
        QCOMPARE(AppSettings::shared().dictaphoneHotkey(), QStringLiteral("rcmd"));
        // A later preset rewrites only the selection; the custom label survives.
        QCOMPARE(AppSettings::shared().dictaphoneHotkeyCustomLabel(), QStringLiteral("Super+A"));
        AppSettings::shared().setDictaphoneHotkey(QStringLiteral("custom"));
        AppSettings::shared().setDictaphoneHotkeyCustomLabel(QString());
        // A custom binding with an empty label shows "?".
        QCOMPARE(note->capText(), QStringLiteral("?"));
    }

    // While a card captures, the hotkey monitors neither fire nor grab; the
    // pause ends with the capture, and with the page if it goes first.
    void captureParksTheMonitors()
    {
        // The monitor listens for key code 0 with mask 0x100000 and holds a grab once started.
        FakeKeyEventSource keys;
        AppSettings::shared().setHotkey(QStringLiteral("custom"));
        AppSettings::shared().setHotkeyCustomKeyCode(0);
        AppSettings::shared().setHotkeyCustomMask(0x100000);
        HotkeyMonitor monitor(QString(), &keys);
        int presses = 0;
        monitor.onPress = [&] { ++presses; };
        monitor.start();
        QVERIFY(keys.grabOf(&monitor).has_value());

        auto page = std::make_unique<SettingsRecordingView>(false, &keys);
        HotkeyCard *card = page->hotkeyCard(1);
        // Starting a capture pauses every monitor, which is a shared state read through the static
        // isPaused(), releases the grab and relabels the button.
        QTest::mouseClick(card->changeButton(), Qt::LeftButton);
        QVERIFY(card->recorder()->isRecording());
        QVERIFY(HotkeyMonitor::isPaused());
        QVERIFY(!keys.grabOf(&monitor).has_value());
        QCOMPARE(card->changeButton()->title(), QStringLiteral("Отмена"));
        keys.keyDown(0, 0x100000);
        keys.keyUp(0, 0x100000);
        // Delivers any queued events, so a press that got through would already be counted.
        QCoreApplication::processEvents();
        QCOMPARE(presses, 0);

        // A second click cancels the capture, ending the pause and restoring the grab.
        QTest::mouseClick(card->changeButton(), Qt::LeftButton);
        QVERIFY(!card->recorder()->isRecording());
        QVERIFY(!HotkeyMonitor::isPaused());
        QVERIFY(keys.grabOf(&monitor).has_value());

        // A capture still running when the page goes away.
        QTest::mouseClick(page->hotkeyCard(2)->changeButton(), Qt::LeftButton);
        // A capture started on card 2 keeps the pause while card 0's button is clicked.
        QTest::mouseClick(page->hotkeyCard(0)->changeButton(), Qt::LeftButton);
        QVERIFY(HotkeyMonitor::isPaused());
        QPointer<HotkeyRecorder> recorder = page->hotkeyCard(2)->recorder();
        // Destroying the page destroys the running recorder and ends the pause, so the monitor
        // grabs again and receives the next key press.
        page.reset();
        QVERIFY(recorder.isNull());
        QVERIFY(!HotkeyMonitor::isPaused());
        QVERIFY(keys.grabOf(&monitor).has_value());
        keys.keyDown(0, 0x100000);
        // QTRY because the press may be delivered on a later event-loop turn.
        QTRY_COMPARE(presses, 1);
    }

    // Each control writes exactly its key; a new page shows what is stored.
    void roundTrip_data()
    {
        // "choice" is the label clicked, "off" for toggles, or "0"/"1" for the slider's far left
        // or right; "key" is the one setting the click must write and "stored" its value
        // afterwards.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");

        QTest::newRow("mode toggle") << "mode"
                                     << "Toggle"
                                     << "mode" << QVariant(QStringLiteral("toggle"));
        QTest::newRow("size large") << "hudSize"
                                    << "Большой"
                                    << "hudSize" << QVariant(QStringLiteral("large"));
        QTest::newRow("size medium") << "hudSize"
                                     << "Средний"
                                     << "hudSize" << QVariant(QStringLiteral("medium"));
        QTest::newRow("style dots") << "hudStyle"
                                    << "Точки"
                                    << "hudStyle" << QVariant(QStringLiteral("dots"));
        QTest::newRow("position top") << "hudPosition"
                                      << "Сверху"
                                      << "hudPosition" << QVariant(QStringLiteral("top"));
        QTest::newRow("call persistent") << "callMode"
                                         << "Постоянно"
                                         << "callDetectionPersistent" << QVariant(true);
        QTest::newRow("minimal off") << "hudMinimal"
                                     << "off"
                                     << "hudMinimal" << QVariant(false);
        QTest::newRow("indicator off") << "showHUD"
                                       << "off"
                                       << "showHUD" << QVariant(false);
        QTest::newRow("call prompts off") << "callPrompt"
                                          << "off"
                                          << "callDetectionEnabled" << QVariant(false);
        QTest::newRow("slider far left") << "duration"
                                         << "0"
                                         << "minDuration" << QVariant(0.2);
        QTest::newRow("slider far right") << "duration"
                                          << "1"
                                          << "minDuration" << QVariant(2.0);
    }

    void roundTrip()
    {
        QFETCH(QString, control);
        QFETCH(QString, choice);
        QFETCH(QString, key);
        QFETCH(QVariant, stored);

        // Each lambda returns null when the control is not of its kind; a control that is neither
        // is the duration slider.
        auto segments = [&](SettingsRecordingView &page) -> TSegmented * {
            if (control == QLatin1String("mode"))
                return page.modeControl();
            if (control == QLatin1String("hudSize"))
                return page.hudSizeControl();
            if (control == QLatin1String("hudStyle"))
                return page.hudStyleControl();
            if (control == QLatin1String("hudPosition"))
                return page.hudPositionControl();
            if (control == QLatin1String("callMode"))
                return page.callModeControl();
            return nullptr;
        };
        auto toggle = [&](SettingsRecordingView &page) -> TToggle * {
            if (control == QLatin1String("hudMinimal"))
                return page.hudMinimalToggle();
            if (control == QLatin1String("showHUD"))
                return page.showHudToggle();
            if (control == QLatin1String("callPrompt"))
                return page.callPromptToggle();
            return nullptr;
        };
        QStringList written;
        // Records every changed key; the connection captures a local by reference, so it is
        // removed before the function ends.
        connect(&AppSettings::shared(), &AppSettings::changed, this, [&](const QString &k) { written << k; });
        {
            FakeKeyEventSource keys;
            SettingsRecordingView page(false, &keys);
            // Tall enough that every row is laid out where it can be clicked.
            page.resize(640, 1600);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            // Writes made while the page is built and shown are dropped, so only the click's
            // writes remain.
            written.clear();
            if (TSegmented *seg = segments(page)) {
                tapSegment(seg, choice);
            } else if (TToggle *t = toggle(page)) {
                QTest::mouseClick(t, Qt::LeftButton);
            } else {
                TSlider *slider = page.durationSlider();
                // Twice the width lies past the right edge, where the click is expected to give
                // the maximum of 2.0 s.
                const int x = choice == QLatin1String("0") ? 0 : slider->width() * 2;
                QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
            }
            // Exactly one key written, and it is the expected one.
            QCOMPARE(written, QStringList { key });
        }
        disconnect(&AppSettings::shared(), &AppSettings::changed, this, nullptr);
        const QVariant now = AppSettings::shared().property(qPrintable(key));
        // Slider values are compared with a tolerance, others exactly.
        if (stored.typeId() == QMetaType::Double)
            QVERIFY2(qAbs(now.toDouble() - stored.toDouble()) < 1e-6, qPrintable(now.toString()));
        else
            QCOMPARE(now, stored);

        // A new page must show what was stored; each toggle row clicked its toggle off.
        FakeKeyEventSource keys;
        SettingsRecordingView again(false, &keys);
        if (TSegmented *seg = segments(again))
            QCOMPARE(seg->selected(), choice);
        else if (TToggle *t = toggle(again))
            QCOMPARE(t->isOn(), false);
        else
            QCOMPARE(again.durationValue()->text(),
                choice == QLatin1String("0") ? QStringLiteral("0.2с") : QStringLiteral("2.0с"));
        // Turning the indicator off hides the HUD rows, and turning call prompts off hides the
        // call mode row.
        if (key == QLatin1String("showHUD"))
            QVERIFY(again.hudRows()->isHidden());
        if (key == QLatin1String("callDetectionEnabled"))
            QVERIFY(again.callModeRow()->isHidden());
    }

    // Stored values outside the choices show the fallback labels.
    void translatingBindings()
    {
        // Unknown size falls back to the medium label, empty style to the bars label, unknown
        // position to the top label; 0.44 shows one decimal as 0.4. The meter lights 18 of 36 at
        // 0.5 and none for NaN.
        QCOMPARE(SettingsRecordingView::hudSizeLabel(QStringLiteral("huge")), QStringLiteral("Средний"));
        QCOMPARE(SettingsRecordingView::hudStyleLabel(QStringLiteral("")), QStringLiteral("Полосы"));
        QCOMPARE(SettingsRecordingView::hudPositionLabel(QStringLiteral("left")), QStringLiteral("Сверху"));
        QCOMPARE(SettingsRecordingView::durationLabel(0.44), QStringLiteral("0.4с"));
        QCOMPARE(LevelMeter::litCount(0), 0);
        QCOMPARE(LevelMeter::litCount(0.5), 18);
        QCOMPARE(LevelMeter::litCount(1), 36);
        QCOMPARE(LevelMeter::litCount(std::nan("")), 0);
    }

    // The list comes from the sound server without monitors; choosing writes
    // the unique id ("" for the default); the meter follows the chosen input.
    void microphoneAndMeter()
    {
        FakeKeyEventSource keys;
        // A stored id that names no device.
        AppSettings::shared().setMicUniqueID(QStringLiteral("gone.device"));
        SettingsRecordingView page(false, &keys);
        page.resize(640, 1600);
        page.show();
        // The microphone list loads off the UI thread, so the test waits for it.
        QTRY_VERIFY(page.micsLoaded());
        QComboBox *picker = page.micPicker();
        // Three entries: the default at index 0, then the two inputs in source order, without the
        // monitor.
        QCOMPARE(picker->count(), 3);
        QCOMPARE(picker->itemData(1).toString(), QStringLiteral("alsa_input.usb"));
        QCOMPARE(picker->itemData(2).toString(), QStringLiteral("alsa_input.pci"));
        // An id that names no device shows the default and stays stored.
        QCOMPARE(page.micName()->text(), QStringLiteral("Системный по умолчанию"));
        QCOMPARE(AppSettings::shared().micUniqueID(), QStringLiteral("gone.device"));

        // The unknown id measures the default input.
        QTRY_VERIFY(g_capture->streamingFrom(QStringLiteral("alsa_input.pci")));
        // 800 samples at 0.5 fed to the default input's stream must lift the meter above 0.3.
        std::vector<float> loud(800, 0.5f);
        g_capture->deliverTo(QStringLiteral("alsa_input.pci"), loud.data(), int(loud.size()));
        QTRY_VERIFY(page.levelMeter()->level() > 0.3);

        // Emits the combo box's activated signal as a user's pick would; index 1 stores the USB id
        // and moves the meter's stream to it.
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 1));
        QCOMPARE(AppSettings::shared().micUniqueID(), QStringLiteral("alsa_input.usb"));
        QCOMPARE(page.micName()->text(), QStringLiteral("alsa_input.usb device"));
        QTRY_VERIFY(g_capture->streamingFrom(QStringLiteral("alsa_input.usb")));
        QTRY_VERIFY(!g_capture->streamingFrom(QStringLiteral("alsa_input.pci")));
        // Index 0 stores an empty id, the default.
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 0));
        QCOMPARE(AppSettings::shared().micUniqueID(), QString());

        // Hiding the page stops every stream and drops the meter to zero.
        page.hide();
        QTRY_COMPARE(g_capture->runningStreams(), 0);
        QCOMPARE(page.levelMeter()->level(), 0.0);
    }
};

// Test entry point for this class.
TALVONA_TEST_MAIN(RecordingPageTest)
#include "RecordingPageTest.moc"
