// The tray icon in a real X11 tray (trayer): its look while idle and while
// recording, and the pop-up opened by pressing it, without taking the focus
// from the window the user types in.

#include "Core/Hotkeys/HotkeyMonitor.h"
#include "Core/Probes/PermissionManager.h"
#include "DesignSystem/Theme/TMotion.h"
#include "FakeKeyEventSource.h"
#include "FakePermissionProbe.h"
#include "FakeSystemAppearance.h"
#include "PixelProbe.h"
#include "Platform/Windows/X11WindowInfo.h"
#include "TestSupport.h"
#include "UI/Tray/MenuBarController.h"
#include "UI/Tray/MenuBarIconView.h"
#include "UI/Tray/MenuBarPopupPanel.h"
#include "UI/Tray/MenuItemRow.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

namespace {
void xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
}

void pressAt(QPoint pos, int button = 1)
{
    xdotool({ QStringLiteral("mousemove"), QString::number(pos.x()), QString::number(pos.y()), QStringLiteral("click"),
        QString::number(button) });
}

QImage grabScreen(const QRect &r)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}
} // namespace

class TrayX11Test : public QObject
{
    Q_OBJECT

    QProcess m_trayer;
    FakeKeyEventSource m_keys;
    QLineEdit *m_typing = nullptr;

private slots:
    void initTestCase()
    {
        if (!testsupport::haveDisplay() || QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display");
        SystemAppearance::install(std::make_unique<FakeSystemAppearance>(false));
        PermissionProbe::install(std::make_unique<FakePermissionProbe>());
        TMotion::setInstant(true);
        m_trayer.start(QStringLiteral("trayer"),
            { "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--SetDockType",
                "true" });
        QVERIFY(m_trayer.waitForStarted(20000));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);

        // The window the user types in; it must keep the focus throughout.
        m_typing = new QLineEdit;
        m_typing->setWindowTitle(QStringLiteral("typing"));
        m_typing->setGeometry(200, 300, 400, 40);
        m_typing->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_typing));
        m_typing->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(X11WindowInfo::activeWindow(), (unsigned long)m_typing->winId(), 20000);
    }

    void cleanupTestCase()
    {
        delete m_typing;
        if (m_trayer.state() != QProcess::NotRunning) {
            m_trayer.terminate();
            m_trayer.waitForFinished(5000);
        }
    }

    void iconAndPopup()
    {
        HotkeyMonitor hotkey(QString(), &m_keys);
        PermissionManager perms;
        MenuBarController controller(hotkey, perms);
        QString calls;
        controller.onShowHistory = [&] { calls += QStringLiteral("history;"); };
        // The icon sits in the tray at the top right of the screen.
        const QRect screenRect = QGuiApplication::primaryScreen()->geometry();
        QTRY_VERIFY_WITH_TIMEOUT(controller.iconRect().x() > screenRect.width() / 2
                && screenRect.contains(controller.iconRect()) && controller.iconRect().width() >= 16,
            20000);
        const QRect icon = controller.iconRect();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY2(screen.contains(icon),
            qPrintable(QStringLiteral("%1,%2 %3x%4").arg(icon.x()).arg(icon.y()).arg(icon.width()).arg(icon.height())));

        // Idle versus a dictation that records: the icon's pixels differ.
        QTest::qWait(500);
        const QImage idle = grabScreen(icon);
        idle.save(QStringLiteral("tray-x11-idle.png"));
        controller.icon().setDictation(MenuBarIconView::Dictation::recording);
        controller.icon().setLevels({ 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f });
        QImage recording;
        QTRY_VERIFY_WITH_TIMEOUT((recording = grabScreen(icon)) != idle, 10000);
        recording.save(QStringLiteral("tray-x11-recording.png"));
        QVERIFY(probe::recordingDotPixels(recording) > 0);
        QVERIFY(!controller.icon().frameTimerActive());
        controller.icon().setDictation(MenuBarIconView::Dictation::idle);

        // A press on the icon opens the pop-up under it; the focus stays.
        pressAt(icon.center());
        QTRY_VERIFY_WITH_TIMEOUT(controller.popupPanel() && controller.popupPanel()->isVisible(), 20000);
        MenuBarPopupPanel *panel = controller.popupPanel();
        QTRY_COMPARE_WITH_TIMEOUT(panel->frameGeometry().top(), icon.bottom() + 1 + 4, 10000);
        const QRect popup = panel->frameGeometry();
        QCOMPARE(popup.width(), 320);
        QVERIFY(popup.left() >= screen.left() + 8);
        QVERIFY(popup.right() <= screen.right() - 8);
        QTest::qWait(300);
        const QImage shot = grabScreen(popup);
        shot.save(QStringLiteral("tray-x11-popup.png"));
        QVERIFY(shot.pixelColor(shot.width() / 2, shot.height() - 4).lightness() > 230);
        QCOMPARE(X11WindowInfo::activeWindow(), (unsigned long)m_typing->winId());

        // A row click runs its action, closes the pop-up and leaves the focus.
        MenuItemRow *history = nullptr;
        for (auto *row : panel->findChildren<MenuItemRow *>())
            if (row->isVisible() && row->options().label == QStringLiteral("История"))
                history = row;
        QVERIFY(history);
        pressAt(history->mapToGlobal(history->rect().center()));
        QTRY_COMPARE_WITH_TIMEOUT(calls, QStringLiteral("history;"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.popupPanel(), 10000);
        QCOMPARE(X11WindowInfo::activeWindow(), (unsigned long)m_typing->winId());

        // The right button opens it too; a press elsewhere on the desktop closes it.
        pressAt(icon.center(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(controller.popupPanel(), 20000);
        QTest::qWait(300);
        pressAt(QPoint(100, screen.height() - 100));
        QTRY_VERIFY_WITH_TIMEOUT(!controller.popupPanel(), 20000);

        // A second press on the icon closes it.
        pressAt(icon.center());
        QTRY_VERIFY_WITH_TIMEOUT(controller.popupPanel(), 20000);
        QTest::qWait(600); // keep the two presses from making a double click
        pressAt(icon.center());
        QTRY_VERIFY_WITH_TIMEOUT(!controller.popupPanel(), 20000);
        QVERIFY(!controller.icon().frameTimerActive());
    }
};

TALVONA_TEST_MAIN(TrayX11Test)
#include "TrayX11Test.moc"
