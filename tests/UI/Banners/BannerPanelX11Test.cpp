/*
 * Runs on a real X server and checks that two banner panels, the call-detection offer and the
 * meeting heartbeat card, float above an ordinary window without taking its keyboard focus, also
 * when their buttons are pressed by clicks sent through XTest. init opens a Desk window, activates
 * it and puts focus in its line edit, waiting until both Qt and the X server agree. Each test then
 * shows a panel, checks that it is override-redirect and does not accept focus, clicks its
 * buttons, and calls checkFocusKept after every step. Every test is skipped when the platform is
 * not xcb or there is no display.
 */
#include "DesignSystem/Theme/TMotion.h"
#include "Features/Meetings/Capture/MeetingHeartbeatMonitor.h"
#include "Platform/Windows/X11WindowInfo.h"
#include "TestSupport.h"
#include "UI/Banners/CallDetectionBannerPanel.h"
#include "UI/Banners/CallDetectionBannerView.h"
#include "UI/Banners/MeetingHeartbeatBanner.h"
#include "UI/Banners/MeetingHeartbeatCountdown.h"
#include "UI/Banners/MeetingHeartbeatPanel.h"
#include "X11Focus.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// The window the user works in, with the keyboard focus in its text field.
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
    QLineEdit *edit;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::white); }
};

// A click through the X server, as a user's.
void realClick(QWidget *w)
{
    // The events go through the X server rather than Qt's event queue, so focus handling on the
    // server sees them as a user's clicks.
    Display *dpy = X11WindowInfo::display();
    const QPoint at = w->mapToGlobal(w->rect().center());
    // Screen -1 means the screen the pointer is on; moving first puts the press at the widget's
    // centre in global coordinates.
    XTestFakeMotionEvent(dpy, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    // Flushes so the events leave now; callers then wait for their effect with QTRY.
    XFlush(dpy);
}

bool overrideRedirect(QWidget *w)
{
    XWindowAttributes attrs;
    // Returns false when the attributes cannot be read, otherwise whether the window is
    // override-redirect, which the window manager does not manage.
    return XGetWindowAttributes(X11WindowInfo::display(), Window(w->winId()), &attrs) && attrs.override_redirect;
}

} // namespace

// On the X server: both banners float above the user's window without ever
// taking the keyboard focus from it, also when their buttons are clicked.
class BannerPanelX11Test : public QObject
{
    Q_OBJECT

private:
    Desk *m_desk = nullptr;

    void checkFocusKept()
    {
        // A short wait lets any focus change caused by a panel arrive before checking Qt's active
        // window, Qt's focus widget and the X server's input focus.
        QTest::qWait(50);
        QCOMPARE(QApplication::activeWindow(), m_desk);
        QCOMPARE(QApplication::focusWidget(), m_desk->edit);
        QVERIFY(TestSupport::x11FocusIsOn(m_desk->winId()));
    }

private Q_SLOTS:
    void initTestCase() { TMotion::setInstant(true); }

    void init()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !X11WindowInfo::display())
            QSKIP("needs an X display");
        m_desk = new Desk;
        m_desk->setGeometry(100, 300, 400, 200);
        m_desk->show();
        m_desk->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_desk));
        m_desk->edit->setFocus();
        // QTRY retries until focus settles, since activation arrives asynchronously; both Qt and X
        // must agree before a test begins.
        QTRY_COMPARE(QApplication::focusWidget(), m_desk->edit);
        QTRY_VERIFY(TestSupport::x11FocusIsOn(m_desk->winId()));
    }

    void cleanup()
    {
        delete m_desk;
        m_desk = nullptr;
    }

    void callBannerLeavesTheFocusAlone()
    {
        QStringList calls;
        auto *view = new CallDetectionBannerView(
            "Zoom", true, [&] { calls << "record"; }, [&] { calls << "dismiss"; }, [&] { calls << "mute"; });
        // The panel is given the view's size hint.
        CallDetectionBannerPanel panel(view, view->sizeHint());
        panel.move(600, 40);
        panel.orderFront();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(overrideRedirect(&panel));
        QVERIFY(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        // The width is the 396 that CallDetectionBannerTest also checks for the view; the height
        // follows the hint.
        QCOMPARE(panel.size(), QSize(396, view->sizeHint().height()));
        checkFocusKept();

        realClick(view->dismissButton());
        // QTRY waits because a synthesised click reaches Qt only after a round trip through the
        // server.
        QTRY_COMPARE(calls.join(';'), QStringLiteral("dismiss"));
        checkFocusKept();
        realClick(view->recordButton());
        QTRY_COMPARE(calls.join(';'), QStringLiteral("dismiss;record"));
        checkFocusKept();

        // Typing still reaches the user's window.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ok"));
        // keyClicks types into whatever Qt reports as the focus widget, so the text landing in the
        // desk's edit proves focus stayed there.
        QCOMPARE(m_desk->edit->text(), QStringLiteral("ok"));
    }

    // The heartbeat card: top right of the free area, a countdown that
    // ticks only while it is on screen, and answers by real clicks.
    void heartbeatCardLeavesTheFocusAlone()
    {
        MeetingHeartbeatMonitor monitor;
        monitor.recordingStarted();
        monitor.presentPrompt();
        QVERIFY(monitor.prompt());
        auto *banner = new MeetingHeartbeatBanner(monitor);
        MeetingHeartbeatPanel panel(banner, banner->sizeHint());
        panel.repositionTopRight();
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        // 12 points in from the free area's right and top edges; the -1 is because QRect's right
        // edge is x + width - 1.
        QCOMPARE(panel.geometry().topRight(), QPoint(free.x() + free.width() - 12 - 1, free.y() + 12));
        // Before the panel is shown the countdown does not tick.
        QVERIFY(!banner->countdown()->ticking());
        panel.orderFront();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(overrideRedirect(&panel));
        QCOMPARE(panel.width(), 356);
        QVERIFY(banner->countdown()->ticking());
        checkFocusKept();

        realClick(banner->confirmButton());
        // Confirming closes the prompt but keeps recording, and stops the countdown.
        QTRY_VERIFY(!monitor.prompt());
        QVERIFY(monitor.isRecording());
        QVERIFY(!banner->countdown()->ticking());
        checkFocusKept();

        monitor.presentPrompt();
        // A new prompt starts the countdown again on the panel that is already shown.
        QTRY_VERIFY(banner->countdown()->ticking());
        panel.hide();
        // Hiding the panel stops the countdown, and showing it again restarts it.
        QVERIFY(!banner->countdown()->ticking());
        panel.orderFront();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(banner->countdown()->ticking());
        realClick(banner->endButton());
        // Ending stops the recording and closes the prompt.
        QTRY_VERIFY(!monitor.isRecording());
        QVERIFY(!monitor.prompt());
        checkFocusKept();
    }
};

TALVONA_TEST_MAIN(BannerPanelX11Test)
#include "BannerPanelX11Test.moc"
