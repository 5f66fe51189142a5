#include "Platform/Windows/X11RunningApps.h"
#include "Platform/Windows/X11WindowInfo.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QWidget>

// The desktop's windows as the window manager lists them: a window of a new
// application is reported launched, the window brought forward activated,
// and the lists follow.
class RunningAppsX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsWindowsAndTheOneInFront()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !X11WindowInfo::display())
            QSKIP("needs an X display");
        X11RunningApps apps;
        QSignalSpy launched(&apps, &RunningApps::launched);
        QSignalSpy activated(&apps, &RunningApps::activated);
        apps.start();
        // Time for the watcher's first reading of the desktop, which reports
        // nothing as launched; windows that come later are.
        QTest::qWait(500);

        QWidget first;
        first.setGeometry(50, 50, 200, 100);
        first.show();
        first.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&first));
        const auto cls = X11WindowInfo::windowClass(first.winId());
        QVERIFY(cls);
        const AppWindowClass mine { cls->instance, cls->className };
        QTRY_VERIFY(!launched.isEmpty());
        QCOMPARE(launched.first().first().value<AppWindowClass>(), mine);
        QTRY_VERIFY(apps.current().running.contains(mine));
        QTRY_COMPARE(apps.current().frontmost, std::optional<AppWindowClass>(mine));

        // A second window of the same application: brought forward, not launched.
        const int launches = launched.count();
        activated.clear();
        QWidget second;
        second.setGeometry(300, 50, 200, 100);
        second.show();
        second.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&second));
        QTRY_VERIFY(!activated.isEmpty());
        QCOMPARE(activated.last().first().value<AppWindowClass>(), mine);
        QCOMPARE(launched.count(), launches);
        QCOMPARE(apps.current().running.count(mine), 1);
    }
};

TALVONA_TEST_MAIN(RunningAppsX11Test)
#include "RunningAppsX11Test.moc"
