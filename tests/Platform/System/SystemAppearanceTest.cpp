/*
 * Tests the shared system appearance and PortalSystemAppearance, which decide whether the desktop
 * is dark from the portal's colour scheme when it states one, and otherwise from the application
 * palette's window colour. The Portal helper runs the program at FAKE_PORTAL_PATH, which takes the
 * portal's name on the session bus. It is driven by lines on its standard input and answers
 * "ready" once started and "ok" after each command. Tests that need the bus skip when the session
 * bus is not connected. cleanup puts the light palette back after every test, and
 * installedFakeIsTheSharedInstance must run before anything asks for shared().
 */
#include "FakeSystemAppearance.h"
#include "Platform/System/PortalSystemAppearance.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPalette>
#include <QProcess>
#include <QSignalSpy>

namespace {
// Copies the application's current palette and changes only the Window role, so a test steers
// palette-based detection through the window colour alone.
QPalette paletteWithWindow(const QColor &window)
{
    QPalette p = QGuiApplication::palette();
    p.setColor(QPalette::Window, window);
    return p;
}

// The tests expect the first colour to read as dark and the second as light.
const QColor kDarkWindow(0x24, 0x24, 0x24);
const QColor kLightWindow(0xF6, 0xF5, 0xF4);

// The stand-in portal process on the session bus.
class Portal
{
public:
    // The scheme is the program's only argument. Start returns false if the process has not
    // started within 10 s or its first line is anything but "ready".
    bool start(uint scheme)
    {
        m_process.start(QStringLiteral(FAKE_PORTAL_PATH), { QString::number(scheme) });
        if (!m_process.waitForStarted(10000) || readLine() != "ready")
            return false;
        // Let this process's bus connection see the new owner before anyone
        // subscribes: a stale owner cache drops the portal's signals.
        return waitForOwner(true);
    }
    // Sends a command and waits until the portal has acted on it.
    bool send(const QByteArray &command)
    {
        m_process.write(command + '\n');
        // The reply comes only after the portal has acted, so a later wait sees the effects of
        // this command in order.
        return readLine() == "ok";
    }
    // Waiting until the name is gone keeps the next test's portal from meeting a bus that still
    // lists this one as owner.
    ~Portal()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
        waitForOwner(false);
    }

private:
    // Polls up to 500 times, 10 ms apart, until the name's registration matches; returns false if
    // it never does, including when the bus interface is null.
    static bool waitForOwner(bool registered)
    {
        const QString name = QStringLiteral("org.freedesktop.portal.Desktop");
        auto *bus = QDBusConnection::sessionBus().interface();
        for (int i = 0; i < 500; ++i) {
            if (bus && bus->isServiceRegistered(name).value() == registered) {
                // Deliver the NameOwnerChanged signal to the connection's cache.
                QTest::qWait(50);
                return true;
            }
            QTest::qWait(10);
        }
        return false;
    }

    // Returns an empty line if 10 s pass with no data, which makes start and send fail; trimmed
    // drops the newline.
    QByteArray readLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return QByteArray();
        }
        return m_process.readLine().trimmed();
    }
    QProcess m_process;
};

bool haveBus() { return QDBusConnection::sessionBus().isConnected(); }
} // namespace

class SystemAppearanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs first: nothing has asked for the shared instance yet.
    void installedFakeIsTheSharedInstance()
    {
        // The raw pointer is taken before ownership moves into install, so the test can check the
        // shared instance's identity afterwards.
        auto owned = std::make_unique<FakeSystemAppearance>(true);
        FakeSystemAppearance *fake = owned.get();
        SystemAppearance::install(std::move(owned));
        QCOMPARE(&SystemAppearance::shared(), fake);
        QVERIFY(SystemAppearance::shared().isDark());
        QSignalSpy spy(fake, &SystemAppearance::darkChanged);
        fake->setDark(false);
        // The second setDark with an unchanged value must not emit darkChanged again.
        fake->setDark(false);
        QCOMPARE(spy.count(), 1);
        // The log should hold only the one isDark query made above.
        QCOMPARE(fake->calls(), QStringLiteral("isDark"));
    }

    void cleanup() { QGuiApplication::setPalette(paletteWithWindow(kLightWindow)); }

    void withoutPortalFollowsThePalette()
    {
        QGuiApplication::setPalette(paletteWithWindow(kLightWindow));
        // A private bus connection that is not connected stands for "no bus".
        PortalSystemAppearance appearance(QDBusConnection(QStringLiteral("no-such-bus")));
        // With no bus there is no colour scheme, and the source names the palette.
        QVERIFY(!appearance.colorScheme());
        QVERIFY(appearance.source().startsWith(QLatin1String("palette")));
        QVERIFY(!appearance.isDark());
        QSignalSpy spy(&appearance, &SystemAppearance::darkChanged);
        QGuiApplication::setPalette(paletteWithWindow(kDarkWindow));
        // QTRY_COMPARE keeps the event loop running until the palette change has been delivered
        // and turned into a signal carrying true.
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.last().first().toBool(), true);
        QVERIFY(appearance.isDark());
        QGuiApplication::setPalette(paletteWithWindow(kLightWindow));
        QTRY_COMPARE(spy.count(), 2);
        QVERIFY(!appearance.isDark());
    }

    void busWithoutPortalSaysWhy()
    {
        if (!haveBus())
            QSKIP("no D-Bus session bus");
        // A dark palette makes isDark true only through the palette fallback, since no portal
        // answers.
        QGuiApplication::setPalette(paletteWithWindow(kDarkWindow));
        PortalSystemAppearance appearance;
        QVERIFY(!appearance.colorScheme());
        QVERIFY2(appearance.source().contains(QLatin1String("no appearance portal")), qPrintable(appearance.source()));
        QVERIFY(appearance.isDark());
    }

    void portalDecidesOverThePalette_data()
    {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<bool>("darkPalette");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("source");
        // Schemes 1 and 2 override the palette; 0 and the unrecognised 7 leave it to the palette,
        // although colorScheme still reports the raw value.
        QTest::newRow("prefers dark, light palette") << 1u << false << true << "portal";
        QTest::newRow("prefers light, dark palette") << 2u << true << false << "portal";
        QTest::newRow("no preference, dark palette") << 0u << true << true << "palette";
        QTest::newRow("no preference, light palette") << 0u << false << false << "palette";
        QTest::newRow("unknown value, dark palette") << 7u << true << true << "palette";
    }
    void portalDecidesOverThePalette()
    {
        if (!haveBus())
            QSKIP("no D-Bus session bus");
        QFETCH(uint, scheme);
        QFETCH(bool, darkPalette);
        QFETCH(bool, dark);
        QFETCH(QString, source);
        QGuiApplication::setPalette(paletteWithWindow(darkPalette ? kDarkWindow : kLightWindow));
        // The portal is started before the appearance is constructed, so the appearance's first
        // reading finds it.
        Portal portal;
        QVERIFY(portal.start(scheme));
        PortalSystemAppearance appearance;
        QCOMPARE(appearance.colorScheme(), std::optional<uint>(scheme));
        QCOMPARE(appearance.isDark(), dark);
        QVERIFY2(appearance.source().startsWith(source), qPrintable(appearance.source()));
    }

    void portalChangesArriveAsSignals()
    {
        if (!haveBus())
            QSKIP("no D-Bus session bus");
        QGuiApplication::setPalette(paletteWithWindow(kLightWindow));
        Portal portal;
        QVERIFY(portal.start(2));
        PortalSystemAppearance appearance;
        QVERIFY(!appearance.isDark());
        QSignalSpy spy(&appearance, &SystemAppearance::darkChanged);

        // send returns once the portal has acted; spy.wait then allows up to 10 s for the signal.
        QVERIFY(portal.send("set 1"));
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy.count(), 1);
        QVERIFY(appearance.isDark());

        // An unrelated setting changes nothing; signals arrive in order, so
        // once the next real change is seen, the unrelated one has been too.
        QVERIFY(portal.send("other"));
        QVERIFY(portal.send("set 2"));
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy.count(), 2);
        QVERIFY(!appearance.isDark());

        // Back to no preference: the palette decides again.
        QGuiApplication::setPalette(paletteWithWindow(kDarkWindow));
        QCOMPARE(spy.count(), 2); // the portal still says light
        // Scheme 0 hands the decision back to the palette, which is now dark, so a third signal
        // comes and isDark turns true.
        QVERIFY(portal.send("set 0"));
        QVERIFY(spy.wait(10000));
        QVERIFY(appearance.isDark());
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(SystemAppearanceTest)
#include "SystemAppearanceTest.moc"
