// Cost of one capsule frame during a recording: a state tick (relayout) plus
// a new level window, painted into an image the panel's size, for each level
// style in the full layout. Runs offscreen.
//   bench_capsule_frame [frames]
#include "DesignSystem/Theme/TMotion.h"
#include "Storage/Settings/AppSettings.h"
#include "UI/Capsule/LiveBars.h"
#include "UI/Capsule/RecordingHUD.h"
#include "UI/Capsule/WaveCurve.h"
#include "UI/Capsule/WaveDots.h"

#include <QApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

// Each style gets a fresh HUD, built after its style setting is written, and its own timings.
int main(int argc, char *argv[])
{
    // The temporary config directory keeps the settings written below out of the user's own
    // settings; it must be set before QApplication and AppSettings first read it.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // The platform plugin is chosen when QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A non-numeric or small argument gives at least 10 frames; with no argument, 300.
    const int frames = argc > 1 ? std::max(10, atoi(argv[1])) : 300;
    TMotion::setInstant(true);
    AppSettings::shared().setHudMinimal(false);
    AppSettings::shared().setHudSize(QStringLiteral("large"));

    for (const char *style : { "bars", "wave", "dots" }) {
        AppSettings::shared().setHudStyle(QString::fromLatin1(style));
        RecordingHUD hud(nullptr);
        hud.resize(480, 76);
        QImage target(hud.size(), QImage::Format_ARGB32_Premultiplied);
        // A 32-sample sliding window: each frame drops the oldest level and appends a random one
        // in [0, 1).
        QList<float> levels(32, 0.0f);
        std::vector<double> ms;
        for (int i = 0; i < frames; ++i) {
            levels.removeFirst();
            levels.append(float(QRandomGenerator::global()->bounded(1.0)));
            // The random level is made before the clock starts; only the state tick, the level
            // update and the render are timed.
            const auto t0 = std::chrono::steady_clock::now();
            hud.setState(RecordingHUDState::recording(i * 0.1));
            // All three level widget types are searched, so the loop works whichever widgets the
            // current style's HUD contains.
            for (auto *w : hud.findChildren<LiveBars *>())
                w->setLevels(levels);
            for (auto *w : hud.findChildren<WaveCurve *>())
                w->setLevels(levels);
            for (auto *w : hud.findChildren<WaveDots *>())
                w->setLevels(levels);
            // Cleared each frame so every render starts from the same transparent image.
            target.fill(Qt::transparent);
            hud.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        // Sorted, so an index gives a percentile: with 300 frames the median is ms[150] and p95 is
        // ms[285].
        std::sort(ms.begin(), ms.end());
        std::printf("style=%s median_ms=%.3f p95_ms=%.3f frames=%d cores=%d\n", style, ms[ms.size() / 2],
            ms[ms.size() * 95 / 100], frames, QThread::idealThreadCount());
    }
    return 0;
}
