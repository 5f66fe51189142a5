// Opens the settings sheet and switches through its pages; prints the median
// time to open the sheet (build, show, first frame) and to switch a page
// (old page gone, new page built and painted). The system services behind
// the pages are stand-ins, so only our own interface thread work is timed.
#include "Core/Probes/PermissionManager.h"
#include "DesignSystem/Theme/TMotion.h"
#include "FakeAudioCapture.h"
#include "FakeKeyEventSource.h"
#include "FakePermissionProbe.h"
#include "FakeSecretStore.h"
#include "Platform/Audio/AudioCapture.h"
#include "Platform/Input/KeyEventSource.h"
#include "Platform/System/PermissionProbe.h"
#include "Platform/System/SecretStore.h"
#include "UI/Settings/SettingsSheet.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Shell/AppNavigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
// The number of openings per starting tab, and the number of rounds through all the pages.
constexpr int kRuns = 25;

// With an odd count the middle element is the median. For example, the open timings are 3 tabs ×
// 25 = 75 samples, so the median is v[37]. With an even count the two middle values are averaged.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Dereferences the result of max_element, so the vector must not be empty.
double maxOf(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// processEvents() first delivers the pending show and layout events. grab() then paints the whole
// widget, and the pixmap is thrown away because only the time matters.
void paintNow(QWidget *w)
{
    QApplication::processEvents();
    const QPixmap frame = w->grab();
    Q_UNUSED(frame);
}

void print(const char *what, const std::vector<double> &v)
{
    std::printf("%s: median_ms=%.2f, max_ms=%.2f, runs=%zu, target_ms=50, cores=%d\n", what, median(v), maxOf(v),
        v.size(), QThread::idealThreadCount());
}
} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    // The config and data homes point inside the temporary directory. The sheet then reads empty
    // settings, and nothing is written outside that directory.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("TalvonBackendURL", "http://127.0.0.1:9");
    // With no X display the offscreen platform is used. This must also be set before QApplication
    // is constructed.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TMotion::setInstant(true);
    // Every fake is installed before the first sheet is built, so each page finds them when it
    // queries these services.
    SecretStore::install(std::make_unique<FakeSecretStore>());
    PermissionProbe::install(std::make_unique<FakePermissionProbe>());
    auto capture = std::make_unique<FakeAudioCapture>();
    // Gives the capture fake a single source and makes it the default.
    capture->sourceList = { FakeAudioCapture::source(QStringLiteral("alsa_input.pci")) };
    capture->defaultSource = QStringLiteral("alsa_input.pci");
    AudioCapture::install(std::move(capture));
    KeyEventSource::install(std::make_unique<FakeKeyEventSource>());

    AppNavigator nav;
    PermissionManager perms;
    std::vector<double> open;
    // Each starting tab is timed 25 times. The tab is set before construction, so the sheet opens
    // on it.
    for (const QString &tab :
        { QStringLiteral("general"), QStringLiteral("recording"), QStringLiteral("permissions") }) {
        nav.setSettingsTab(tab);
        for (int i = 0; i < kRuns; ++i) {
            QElapsedTimer t;
            t.start();
            // The third argument alternates between true and false, so both values end up in the
            // sample.
            auto sheet = std::make_unique<SettingsSheet>(nav, &perms, i % 2 == 0, [] {});
            sheet->resize(SettingsSheet::sheetWidth, SettingsSheet::sheetHeight);
            sheet->show();
            paintNow(sheet.get());
            // The timing is read before the sheet goes out of scope, so destroying the sheet is
            // not counted.
            open.push_back(ms(t));
        }
    }
    print("open settings sheet", open);

    // One sheet stays open for all the switches, and pages change only through the navigator.
    SettingsSheet sheet(nav, &perms, true, [] {});
    sheet.resize(SettingsSheet::sheetWidth, SettingsSheet::sheetHeight);
    sheet.show();
    paintNow(&sheet);
    std::vector<double> switching;
    for (int i = 0; i < kRuns; ++i) {
        // Each round visits every page in order, which gives 25 samples per page.
        for (const SettingsView::Page &page : SettingsView::pages()) {
            QElapsedTimer t;
            t.start();
            // The measured span covers the tab change and the paint that follows it.
            nav.setSettingsTab(page.id);
            paintNow(&sheet);
            switching.push_back(ms(t));
        }
    }
    print("switch settings page", switching);
    return 0;
}
