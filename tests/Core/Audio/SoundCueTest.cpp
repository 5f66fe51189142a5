/*
 * Checks which cues play, and at what volume, for each value of the ready-sound setting. A fake
 * player is installed once for the whole run and records every play as name@volume, joined by
 * semicolons. Each test sets the setting, clears that log, plays cues and compares the log.
 */
#include "Core/Audio/SoundCue.h"
#include "FakeSoundPlayer.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"

#include <QtTest>

namespace {
FakeSoundPlayer *g_player = nullptr;
}

class SoundCueTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        auto player = std::make_unique<FakeSoundPlayer>();
        // Taken before the move, since install takes ownership of the player; the tests reach the
        // fake only through this pointer.
        g_player = player.get();
        SoundPlayer::install(std::move(player));
    }

    // One setting governs both cues; the comparison is exact, so anything but
    // the two known words (other case, padding, the "Нет" choice) is silent.
    void volumeFollowsReadySound_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("played");
        QTest::newRow("quiet") << QStringLiteral("Тихий") << QStringLiteral("Tink@0.35;Pop@0.35");
        QTest::newRow("system") << QStringLiteral("Системный") << QStringLiteral("Tink@1;Pop@1");
        QTest::newRow("none") << QStringLiteral("Нет") << QString();
        QTest::newRow("other case") << QStringLiteral("тихий") << QString();
        QTest::newRow("trailing space") << QStringLiteral("Системный ") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void volumeFollowsReadySound()
    {
        QFETCH(QString, setting);
        QFETCH(QString, played);
        AppSettings::shared().setReadySound(setting);
        // Cleared after the setting changes, so only the two plays below are compared.
        g_player->clear();
        SoundCue::playRecordStart();
        SoundCue::playTranscriptionReady();
        QCOMPARE(g_player->log(), played);
    }

    void defaultSettingIsQuiet()
    {
        // With the key removed the cue falls back to the default, which must be the quiet 0.35
        // volume.
        UserDefaults::remove(QStringLiteral("readySound"));
        g_player->clear();
        SoundCue::playRecordStart();
        QCOMPARE(g_player->log(), QStringLiteral("Tink@0.35"));
    }
};

TALVONA_TEST_MAIN(SoundCueTest)
#include "SoundCueTest.moc"
