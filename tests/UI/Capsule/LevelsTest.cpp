#include "Core/Audio/AudioRecorder.h"
#include "DesignSystem/Theme/TMotion.h"
#include "FakeAudioCapture.h"
#include "TestSupport.h"
#include "UI/Capsule/BloomSpinner.h"
#include "UI/Capsule/LiveBars.h"
#include "UI/Capsule/LiveDot.h"
#include "UI/Capsule/WaveCurve.h"
#include "UI/Capsule/WaveDots.h"

#include <QPainter>
#include <QSignalSpy>

#include <cmath>

namespace {
const QColor kBack(0, 0, 0);
const QColor kInk(0x20, 0xE0, 0xC0);

QList<float> filled(int n, float v) { return QList<float>(n, v); }

// A window whose newest value is 1 and all others 0.
QList<float> newestLoud(int n)
{
    QList<float> l(n, 0.0f);
    l.last() = 1.0f;
    return l;
}

QImage renderOn(QWidget *w)
{
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(kBack);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Bounding box of the pixels that are clearly the ink colour.
QRect inkBox(const QImage &img)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGreen(img.pixel(x, y)) > 0x70)
                box |= QRect(x, y, 1, 1);
    return box;
}
// Height of the ink in the column through the middle of the first bar, with
// partly covered edge pixels counting by their coverage.
double firstBarHeight(const QImage &img)
{
    const QRect box = inkBox(img);
    if (!box.isValid())
        return 0;
    const int x = box.left() + 1;
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        sum += qGreen(img.pixel(x, y)) / double(kInk.green());
    return sum;
}

bool silentBars(const QImage &img) { return std::abs(firstBarHeight(img) - 3.0) < 0.35; }
} // namespace

class LevelsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { TMotion::setInstant(false); }

    // The capsule's widths give these bar counts; partial bars never count and
    // a short window gives one bar per level.
    void barCount_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("bars");
        QTest::newRow("small full") << 80.0 << 32 << 16;
        QTest::newRow("medium full") << 110.0 << 32 << 22;
        QTest::newRow("large full") << 140.0 << 32 << 28;
        QTest::newRow("small minimal") << 49.6 << 32 << 9;
        QTest::newRow("medium minimal") << 68.2 << 32 << 13;
        QTest::newRow("large minimal") << 86.8 << 32 << 17;
        QTest::newRow("short window") << 80.0 << 5 << 5;
        QTest::newRow("no levels") << 80.0 << 0 << 0;
        QTest::newRow("wider than the window") << 400.0 << 32 << 32;
    }
    void barCount()
    {
        QFETCH(double, width);
        QFETCH(int, levels);
        QFETCH(int, bars);
        QCOMPARE(LiveBars::barCount(width, 3, 2, levels), bars);
        QCOMPARE(LiveBars::barHeights(filled(levels, 0.5f), width, 14, 3, 2).size(), bars);
    }

    // Heights follow the envelope over the row: 0.7 at the first bar, near 1
    // in the middle; never below 3, never clipped to the drawing's height.
    void barHeights_data()
    {
        QTest::addColumn<QList<float>>("levels");
        QTest::addColumn<int>("bar");
        QTest::addColumn<double>("height");
        const double h = 20;
        QTest::newRow("silence, first") << filled(32, 0) << 0 << 3.0;
        QTest::newRow("silence, last") << filled(32, 0) << 21 << 3.0;
        QTest::newRow("full, first") << filled(32, 1) << 0 << 0.91 * h;
        QTest::newRow("full, middle") << filled(32, 1) << 11 << 1.3 * h;
        QTest::newRow("full, last") << filled(32, 1) << 21 << (0.7 + 0.3 * std::sin(M_PI / 22)) * 1.3 * h;
        QTest::newRow("quiet, clamped") << filled(32, 0.05f) << 0 << 3.0;
        // Only the newest 22 levels are drawn, the newest at the right.
        QTest::newRow("newest at the right")
            << newestLoud(32) << 21 << (0.7 + 0.3 * std::sin(M_PI * 21 / 22)) * 1.3 * h;
        QTest::newRow("newest only") << newestLoud(32) << 20 << 3.0;
    }
    void barHeights()
    {
        QFETCH(QList<float>, levels);
        QFETCH(int, bar);
        QFETCH(double, height);
        const QList<qreal> heights = LiveBars::barHeights(levels, 110, 20, 3, 2);
        QCOMPARE(heights.size(), 22);
        QVERIFY2(std::abs(heights[bar] - height) < 1e-6, qPrintable(QString::number(heights[bar])));
    }

    void dotDiameters_data()
    {
        QTest::addColumn<QList<float>>("levels");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("dot");
        QTest::addColumn<double>("diameter");
        QTest::newRow("silence") << filled(32, 0) << 12 << 0 << 3.0;
        QTest::newRow("full") << filled(32, 1) << 12 << 5 << 20.0;
        QTest::newRow("half") << filled(32, 0.5f) << 12 << 5 << (20.0 + 3) / 2;
        QTest::newRow("newest is the last dot") << newestLoud(32) << 12 << 11 << 20.0;
        QTest::newRow("twelve newest only") << newestLoud(32) << 12 << 10 << 3.0;
        QTest::newRow("short window: one dot per level") << filled(5, 1) << 5 << 4 << 20.0;
        QTest::newRow("thirteen: twelve dots") << newestLoud(13) << 12 << 11 << 20.0;
    }
    void dotDiameters()
    {
        QFETCH(QList<float>, levels);
        QFETCH(int, count);
        QFETCH(int, dot);
        QFETCH(double, diameter);
        const QList<qreal> ds = WaveDots::diameters(levels, 20);
        QCOMPARE(ds.size(), count);
        QCOMPARE(ds[dot], diameter);
    }

    void dotRowFollowsItsDots()
    {
        QCOMPARE(WaveDots::rowWidth(WaveDots::diameters(filled(32, 0), 20)), 12 * 3.0 + 11 * 4.0);
        QCOMPARE(WaveDots::rowWidth(WaveDots::diameters(filled(32, 1), 20)), 12 * 20.0 + 11 * 4.0);
        QCOMPARE(WaveDots::rowWidth({}), 0.0);

        WaveDots dots(nullptr, 20, kInk);
        dots.show();
        TMotion::setInstant(true);
        QSignalSpy moved(&dots, &WaveDots::frameWidthChanged);
        dots.setLevels(filled(32, 1));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(dots.frameSize().width(), 12 * 20.0 + 11 * 4.0);
        dots.setLevels(filled(32, 1));
        QCOMPARE(moved.count(), 1);
    }

    // The wave is mirrored about the middle line, 1.9 x mid x level thick.
    void waveOutline()
    {
        const QSizeF size(100, 20);
        QVERIFY(WaveCurve::outline({}, size).isEmpty());
        QVERIFY(WaveCurve::outline({ 1.0f }, size).isEmpty());
        QCOMPARE(WaveCurve::outline(filled(32, 0), size).boundingRect().height(), 0.0);

        const QRectF full = WaveCurve::outline(filled(32, 1), size).boundingRect();
        QVERIFY(std::abs(full.top() - (10 - 9.5)) < 1e-9);
        QVERIFY(std::abs(full.bottom() - (10 + 9.5)) < 1e-9);
        QCOMPARE(full.left(), 0.0);
        QCOMPARE(full.right(), 100.0);

        // A single loud sample at the right end: thick there, flat at the left.
        const QPainterPath spike = WaveCurve::outline(newestLoud(11), size);
        QVERIFY(spike.contains(QPointF(99.5, 5)));
        QVERIFY(spike.contains(QPointF(99.5, 15)));
        QVERIFY(!spike.contains(QPointF(50, 9)));
        QVERIFY(!spike.contains(QPointF(50, 11)));
    }

    // What a person sees: silent bars stand 3 px high; a loud sample makes a
    // bar taller than the drawing without being cut.
    void barsOnScreen()
    {
        TMotion::setInstant(true);
        LiveBars bars(nullptr, 80, 14, kInk, 3, 2);
        bars.setLevels(filled(32, 0));
        QImage img = renderOn(&bars);
        QRect ink = inkBox(img);
        QVERIFY(ink.isValid());
        QVERIFY2(silentBars(img), qPrintable(QString::number(firstBarHeight(img))));
        QCOMPARE(ink.width(), 16 * 3 + 15 * 2);
        const QColor sampled = img.pixelColor(ink.left() + 1, ink.center().y());
        QVERIFY2(std::abs(sampled.green() - kInk.green()) < 8, qPrintable(sampled.name()));

        bars.setLevels(filled(32, 1));
        img = renderOn(&bars);
        ink = inkBox(img);
        QVERIFY2(ink.height() >= int(1.3 * 14) - 1, qPrintable(QString::number(ink.height())));
        img.save(QStringLiteral(QT_TESTCASE_BUILDDIR "/capsule-bars-loud.png"));
    }

    void waveAndDotsOnScreen()
    {
        TMotion::setInstant(true);
        WaveCurve wave(nullptr, 110, 20, kInk);
        wave.setLevels(filled(32, 0));
        QVERIFY(!inkBox(renderOn(&wave)).isValid());
        wave.setLevels(filled(32, 1));
        const QRect waveInk = inkBox(renderOn(&wave));
        QVERIFY(waveInk.height() >= 18);
        QVERIFY(waveInk.width() >= 108);

        WaveDots dots(nullptr, 20, kInk);
        dots.setLevels(filled(32, 0.5f));
        const QRect dotsInk = inkBox(renderOn(&dots));
        QVERIFY(std::abs(dotsInk.height() - 11.5) <= 1.5);
        QVERIFY(std::abs(dotsInk.width() - (12 * 11.5 + 11 * 4)) <= 2);
    }

    // Each new window eases in while the drawing is seen, and lands exactly on
    // the new levels; a hidden drawing never animates.
    void levelsEaseOnlyWhileShown()
    {
        LiveBars bars(nullptr, 80, 14, kInk, 3, 2);
        bars.setLevels(filled(32, 0));
        bars.setLevels(filled(32, 1));
        QVERIFY(!bars.isAnimating());

        bars.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bars));
        bars.setLevels(filled(32, 0));
        QVERIFY(bars.isAnimating());
        QTRY_VERIFY_WITH_TIMEOUT(!bars.isAnimating(), 5000);
        QVERIFY2(silentBars(renderOn(&bars)), qPrintable(QString::number(firstBarHeight(renderOn(&bars)))));

        bars.setLevels(filled(32, 1));
        QVERIFY(bars.isAnimating());
        bars.hide();
        QVERIFY(!bars.isAnimating());
        QVERIFY(inkBox(renderOn(&bars)).height() >= 17);
    }

    // The drawings follow the recorder they are given: audio arriving at
    // the recorder moves the bars.
    void barsFollowTheRecorder()
    {
        TMotion::setInstant(true);
        FakeAudioCapture capture;
        capture.sourceList = { FakeAudioCapture::source(QStringLiteral("mic"), 48000, 1) };
        capture.defaultSource = QStringLiteral("mic");
        AudioRecorder recorder(&capture);
        LiveBars bars(&recorder, 80, 14, kInk, 3, 2);
        QVERIFY2(silentBars(renderOn(&bars)), qPrintable(QString::number(firstBarHeight(renderOn(&bars)))));

        recorder.start();
        std::vector<float> loud(1024 * 20);
        for (size_t i = 0; i < loud.size(); ++i)
            loud[i] = (i % 2) ? 0.9f : -0.9f;
        capture.deliver(loud.data(), int(loud.size()));
        QTRY_VERIFY(inkBox(renderOn(&bars)).height() > 10);

        recorder.stop(); // the recorder zeroes its window
        QVERIFY2(silentBars(renderOn(&bars)), qPrintable(QString::number(firstBarHeight(renderOn(&bars)))));
    }

    // The pulse and the turn run only while their view is on screen, and a
    // new showing starts them afresh.
    void marksAnimateOnlyWhileShown()
    {
        LiveDot dot(11);
        BloomSpinner spinner(18, kInk);
        QVERIFY(!dot.isAnimating());
        QVERIFY(!spinner.isAnimating());
        dot.show();
        spinner.show();
        QVERIFY(dot.isAnimating());
        QVERIFY(spinner.isAnimating());
        QCOMPARE(dot.scale(), 0.85);
        QTRY_VERIFY(dot.scale() > 1.0);
        QTRY_VERIFY(spinner.angle() > 90);

        dot.hide();
        spinner.hide();
        QVERIFY(!dot.isAnimating());
        QVERIFY(!spinner.isAnimating());
        dot.show();
        spinner.show();
        QCOMPARE(dot.scale(), 0.85);
        QCOMPARE(spinner.angle(), 0.0);
    }

    // The dot's colour and the spinner's two strokes, as seen.
    void marksOnScreen()
    {
        TMotion::setInstant(true);
        LiveDot dot(13);
        dot.show();
        QImage img = renderOn(&dot);
        const QColor centre = img.pixelColor(img.width() / 2, img.height() / 2);
        QCOMPARE(centre, QColor(0xFF, 0x52, 0x52));
        img.save(QStringLiteral(QT_TESTCASE_BUILDDIR "/capsule-livedot.png"));

        BloomSpinner spinner(28, kInk);
        spinner.show();
        img = renderOn(&spinner);
        img.save(QStringLiteral(QT_TESTCASE_BUILDDIR "/capsule-spinner.png"));
        const int cx = img.width() / 2, cy = img.height() / 2;
        // The arc runs from three o'clock to six o'clock; the ring elsewhere is faint white.
        const QColor arc = img.pixelColor(cx + int(14 * std::cos(M_PI / 4)), cy + int(14 * std::sin(M_PI / 4)));
        QVERIFY2(arc.green() > 0x90, qPrintable(arc.name()));
        const QColor ring = img.pixelColor(cx - 13, cy);
        QVERIFY2(ring.red() > 0x15 && ring.red() < 0x60, qPrintable(ring.name()));
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(LevelsTest)
#include "LevelsTest.moc"
