#include "App/Startup/AppDelegate.h"
#include "FakeAudioCapture.h"
#include "FakeBackend.h"
#include "FakePermissionProbe.h"
#include "FakeSecretStore.h"
#include "Platform/System/SecretStore.h"
#include "Storage/Settings/AppSettings.h"
#include "TestSupport.h"

// The recorder is made ready whenever the microphone becomes usable, not only
// at launch: a press after the grant must not wait for the sound server.
class AppDelegatePrewarmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TalvonBackendURL", m_fake.baseUrl().toUtf8());
        qputenv("TalvonLandingURL", m_fake.baseUrl().toUtf8());
        SecretStore::install(std::make_unique<FakeSecretStore>());
        auto probe = std::make_unique<FakePermissionProbe>();
        m_probe = probe.get();
        PermissionProbe::install(std::move(probe));
        auto capture = std::make_unique<FakeAudioCapture>();
        m_capture = capture.get();
        AudioCapture::install(std::move(capture));
        AppSettings::shared().setHasOnboarded(true);
    }

    void grantingTheMicrophoneLaterPrewarms()
    {
        AppDelegate delegate;
        QVERIFY(delegate.applicationDidFinishLaunching());
        // Windows opening at launch make the application active; let that pass.
        QTest::qWait(300);
        QVERIFY(!delegate.permissions().micGranted());
        QCOMPARE(m_capture->log().count(QLatin1String("prewarm")), 0);

        m_probe->setMicrophone(true);
        Q_EMIT m_probe->changed();
        QTRY_VERIFY(delegate.permissions().micGranted());
        QTRY_VERIFY(m_capture->log().count(QLatin1String("prewarm")) >= 1);

        // Lost and granted again: made ready again.
        m_probe->setMicrophone(false);
        delegate.permissions().refresh();
        m_capture->clearLog();
        m_probe->setMicrophone(true);
        delegate.permissions().refresh();
        QVERIFY(m_capture->log().count(QLatin1String("prewarm")) >= 1);
    }

private:
    fake::FakeBackend m_fake;
    FakePermissionProbe *m_probe = nullptr;
    FakeAudioCapture *m_capture = nullptr;
};

TALVONA_TEST_MAIN(AppDelegatePrewarmTest)
#include "AppDelegatePrewarmTest.moc"
