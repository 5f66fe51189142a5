#include "Core/Audio/AudioRecorder.h"
#include "DesignSystem/Theme/TMotion.h"
#include "FakeAudioCapture.h"
#include "Platform/Windows/X11WindowInfo.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"
#include "UI/Capsule/LiveBars.h"
#include "UI/Capsule/LiveDot.h"
#include "UI/Capsule/RecordingHUD.h"
#include "UI/Capsule/RecordingHUDController.h"
#include "UI/Capsule/RecordingHUDPanel.h"
#include "X11Focus.h"

#include <QAbstractAnimation>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {
using State = RecordingHUDState;

// A plain window that the user works in; it counts the clicks it gets.
class Desk : public QWidget
{
public:
    Desk()
    {
        auto *layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
        layout->addStretch();
    }
    int presses = 0;
    QLineEdit *edit;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::white); }
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// Where the X server has the window, in root coordinates.
QRect serverGeometry(WId id)
{
    Display *dpy = X11WindowInfo::display();
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, Window(id), &a))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, Window(id), DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return { x, y, a.width, a.height };
}

// Running animations and active timers anywhere under the application's widgets.
int liveMachinery()
{
    int n = 0;
    for (QWidget *w : QApplication::allWidgets()) {
        for (auto *a : w->findChildren<QAbstractAnimation *>(Qt::FindDirectChildrenOnly))
            n += a->state() == QAbstractAnimation::Running;
        for (auto *t : w->findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
            n += t->isActive();
    }
    return n;
}
} // namespace

class PanelTest : public QObject
{
    Q_OBJECT

private:
    Desk *m_desk = nullptr;

    bool needX() { return QGuiApplication::platformName() == QLatin1String("xcb") && X11WindowInfo::display(); }

private slots:
    void init()
    {
        for (const char *key : { "hudSize", "hudStyle", "hudPosition", "hudMinimal", "showHUD" })
            UserDefaults::remove(QString::fromLatin1(key));
    }
    void cleanup()
    {
        delete m_desk;
        m_desk = nullptr;
    }

    // The panel is centred on the screen; at the top it reaches 8 above the
    // work area (the pill then sits 8 below it), at the bottom it stays 6 above.
    void placement_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("work");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QRect>("frame");
        const QRect s(0, 0, 1280, 800);
        const QRect panels(0, 30, 1280, 730); // a top bar and a bottom dock
        QTest::newRow("small bottom") << s << panels << "small"
                                      << "bottom" << QRect(400, 760 - 6 - 60, 480, 60);
        QTest::newRow("large bottom") << s << panels << "large"
                                      << "bottom" << QRect(400, 760 - 6 - 76, 480, 76);
        QTest::newRow("medium top") << s << panels << "medium"
                                    << "top" << QRect(400, 30 - 8, 480, 66);
        QTest::newRow("unknown size and side") << s << panels << "xl"
                                               << "left" << QRect(400, 22, 480, 66);
        QTest::newRow("no panels, top") << s << s << "small"
                                        << "top" << QRect(400, -8, 480, 60);
        // A dock at the side leaves the bottom at the screen's edge.
        QTest::newRow("side dock, bottom") << s << QRect(60, 0, 1220, 800) << "small"
                                           << "bottom" << QRect(400, 800 - 6 - 60, 480, 60);
        QTest::newRow("second screen") << QRect(1280, 0, 1920, 1080) << QRect(1280, 0, 1920, 1040) << "large"
                                       << "bottom" << QRect(1280 + 720, 1040 - 6 - 76, 480, 76);
    }
    void placement()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, work);
        QFETCH(QString, size);
        QFETCH(QString, position);
        QFETCH(QRect, frame);
        QCOMPARE(RecordingHUDPanel::placement(screen, work, size, position), frame);
    }

    // The capsule rule: a panel per showing, kept through the states of one
    // dictation, gone at idle; none at all with the setting off.
    void showsWhileBusyAndGoesAtIdle()
    {
        TMotion::setInstant(false);
        RecordingHUDController hud(nullptr);
        QVERIFY(!hud.panel());
        hud.apply(State::recording(0));
        QPointer<RecordingHUDPanel> first = hud.panel();
        QVERIFY(first && first->isVisible());
        hud.apply(State::recording(0.1));
        hud.apply(State::transcribing());
        hud.apply(State::cleaning());
        QCOMPARE(hud.panel(), first.data());
        QCOMPARE(first->rootView()->state(), State::cleaning());
        hud.apply(State::idle());
        QVERIFY(first.isNull());
        QVERIFY(!hud.panel());

        // The next showing builds its own panel, shown with the new state;
        // it is the only capsule there is.
        hud.apply(State::error(QStringLiteral("Ошибка")));
        QVERIFY(hud.panel());
        QVERIFY(hud.panel()->isVisible());
        QCOMPARE(hud.panel()->rootView()->state(), State::error(QStringLiteral("Ошибка")));
        int panels = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            panels += qobject_cast<RecordingHUDPanel *>(w) != nullptr;
        QCOMPARE(panels, 1);
        AppSettings::shared().setShowHUD(false);
        hud.apply(State::error(QStringLiteral("Ошибка")));
        QVERIFY(!hud.panel());
        hud.apply(State::recording(1));
        QVERIFY(!hud.panel());
    }

    // Nothing of the capsule keeps running once it is hidden: no animation,
    // no timer, and the live views are gone.
    void nothingRunsWhileHidden()
    {
        TMotion::setInstant(false);
        AppSettings::shared().setHudMinimal(false);
        FakeAudioCapture capture;
        capture.sourceList = { FakeAudioCapture::source(QStringLiteral("mic"), 48000, 1) };
        capture.defaultSource = QStringLiteral("mic");
        AudioRecorder recorder(&capture);
        RecordingHUDController hud(&recorder);
        QCOMPARE(liveMachinery(), 0);

        recorder.start();
        hud.apply(State::recording(0));
        QPointer<LiveDot> dot = hud.panel()->findChild<LiveDot *>();
        QPointer<LiveBars> bars = hud.panel()->findChild<LiveBars *>();
        QVERIFY(dot && bars);
        QTRY_VERIFY(dot->isAnimating());
        std::vector<float> loud(1024 * 4, 0.5f);
        capture.deliver(loud.data(), int(loud.size()));
        QTRY_VERIFY(bars->isAnimating());
        QVERIFY(liveMachinery() > 0);

        hud.apply(State::idle());
        QVERIFY(dot.isNull());
        QVERIFY(bars.isNull());
        QCOMPARE(liveMachinery(), 0);
        // Levels keep arriving while hidden: nothing starts.
        capture.deliver(loud.data(), int(loud.size()));
        QTest::qWait(50);
        QCOMPARE(liveMachinery(), 0);
        recorder.stop();
    }

    // On the X server: the panel is unmanaged (every workspace, above other
    // windows), sits where the settings say, and the window the user works
    // in keeps the keyboard focus while the capsule comes and goes.
    void neverTakesTheFocus()
    {
        if (!needX())
            QSKIP("needs an X display");
        m_desk = new Desk;
        m_desk->setGeometry(100, 100, 400, 200);
        m_desk->show();
        m_desk->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_desk));
        m_desk->edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), m_desk->edit);
        QTRY_VERIFY(TestSupport::x11FocusIsOn(m_desk->winId()));

        AppSettings::shared().setHudPosition(QStringLiteral("top"));
        AppSettings::shared().setHudSize(QStringLiteral("large"));
        RecordingHUDController hud(nullptr);
        const State states[] = { State::recording(0), State::recording(0.1), State::recording(0.2),
            State::transcribing(), State::cleaning(), State::error(QStringLiteral("Ошибка")) };
        for (const State &s : states) {
            hud.apply(s);
            QVERIFY(QTest::qWaitForWindowExposed(hud.panel()));
            QTest::qWait(30);
            QCOMPARE(QApplication::activeWindow(), m_desk);
            QCOMPARE(QApplication::focusWidget(), m_desk->edit);
            QVERIFY(TestSupport::x11FocusIsOn(m_desk->winId()));
            QVERIFY(!TestSupport::x11FocusIsOn(hud.panel()->winId()));
        }
        RecordingHUDPanel *panel = hud.panel();
        XWindowAttributes attrs;
        QVERIFY(XGetWindowAttributes(X11WindowInfo::display(), Window(panel->winId()), &attrs));
        QVERIFY(attrs.override_redirect);
        QCOMPARE(attrs.map_state, IsViewable);
        const QScreen *screen = panel->screen();
        const QRect expected = RecordingHUDPanel::placement(
            screen->geometry(), screen->availableGeometry(), QStringLiteral("large"), QStringLiteral("top"));
        QCOMPARE(serverGeometry(panel->winId()), expected);
        QVERIFY(panel->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(panel->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));

        // Typing still reaches the user's window.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ok"));
        QCOMPARE(m_desk->edit->text(), QStringLiteral("ok"));

        hud.apply(State::idle());
        QTest::qWait(30);
        QVERIFY(TestSupport::x11FocusIsOn(m_desk->winId()));
        QCOMPARE(QApplication::activeWindow(), m_desk);
    }

    // A real click on the capsule (through the X server) lands on the
    // window below it; the screen shows the dark pill over that window and
    // nothing black around it.
    void clicksPassThroughAndThePillShows()
    {
        if (!needX())
            QSKIP("needs an X display");
        QScreen *screen = QGuiApplication::primaryScreen();
        m_desk = new Desk;
        m_desk->setGeometry(screen->availableGeometry());
        m_desk->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_desk));

        AppSettings::shared().setHudPosition(QStringLiteral("bottom"));
        AppSettings::shared().setHudSize(QStringLiteral("medium"));
        AppSettings::shared().setHudMinimal(false);
        RecordingHUDController hud(nullptr);
        hud.apply(State::transcribing());
        RecordingHUDPanel *panel = hud.panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QTest::qWait(200);
        const QRect frame = serverGeometry(panel->winId());
        QCOMPARE(frame,
            RecordingHUDPanel::placement(
                screen->geometry(), screen->availableGeometry(), QStringLiteral("medium"), QStringLiteral("bottom")));
        const QRectF pill = panel->rootView()->pillRect().translated(frame.topLeft());

        const QImage shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
        shot.save(QStringLiteral(QT_TESTCASE_BUILDDIR "/capsule-on-screen.png"));
        const QPoint inPill = (pill.center() - frame.topLeft()).toPoint() - QPoint(0, int(pill.height() / 2) - 3);
        const QColor dark = shot.pixelColor(inPill);
        QVERIFY2(dark.lightness() < 60, qPrintable(dark.name()));
        const QColor corner = shot.pixelColor(2, 2);
        QVERIFY2(corner.lightness() > 100, qPrintable(corner.name()));

        Display *dpy = X11WindowInfo::display();
        const int presses = m_desk->presses;
        XTestFakeMotionEvent(dpy, -1, int(pill.center().x()), int(pill.center().y()), CurrentTime);
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XFlush(dpy);
        QTRY_COMPARE(m_desk->presses, presses + 1);
        hud.apply(State::idle());
    }
};

TALVONA_TEST_MAIN(PanelTest)
#include "PanelTest.moc"
