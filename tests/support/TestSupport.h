#pragma once

#include <QApplication>
#include <QString>
#include <QTest>

// Shared set-up for test executables.
namespace testsupport {

// Points XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and TMPDIR at a fresh
// folder of this process, so that settings, data files and temporary files of
// one test executable never meet another's or the developer's own.
// Must run before QApplication and before any settings are read.
void isolateUserDirs();

// Root of the folder made by isolateUserDirs().
QString isolatedRoot();

// True when an X display is reachable (tests that need one skip otherwise).
bool haveDisplay();

} // namespace testsupport

// Like QTEST_MAIN, with private user folders. Without a display the
// application runs on the offscreen platform.
#define TALVONA_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        testsupport::isolateUserDirs();                                                                                \
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                  \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

// For tests that draw: always offscreen, whatever display exists.
#define TALVONA_TEST_MAIN_OFFSCREEN(TestObject)                                                                        \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        testsupport::isolateUserDirs();                                                                                \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                       \
        QApplication app(argc, argv);                                                                                  \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
