/*
 * Renders the toggle, slider and segmented control offscreen and checks their geometry, colours
 * and input handling pixel by pixel. Each control is parented to a host at (10, 10) and sized to
 * its hint, so expected coordinates are the control's own plus 10. Expected colours come from
 * TTheme, blended over the probe background with probe::over as translucent fills appear on
 * screen. init() makes motion instant and the accent lime, so renders show settled states; the one
 * animation test turns motion back on. The tests tell the onChange callback, fired on user input,
 * apart from the change signal, which owner changes also emit.
 */
#include "DesignSystem/Controls/TSegmented.h"
#include "DesignSystem/Controls/TSlider.h"
#include "DesignSystem/Controls/TToggle.h"
#include "DesignSystem/Theme/TMotion.h"
#include "DesignSystem/Theme/TTheme.h"
#include "PixelProbe.h"
#include "Storage/Settings/AppSettings.h"
#include "TestSupport.h"

#include <QHBoxLayout>
#include <QSignalSpy>

namespace {
// A host with the control at (10, 10), so shadows around it are on the image.
struct Host
{
    // Parenting hands the control to the host, so tests create controls with new and the host
    // deletes them.
    explicit Host(QWidget *control, QSize size = QSize(80, 50))
    {
        widget.resize(size);
        control->setParent(&widget);
        control->move(10, 10);
        control->resize(control->sizeHint());
    }
    QWidget widget;
};
} // namespace

class ValueControlsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // With instant motion, knobs and pills sit at their end positions at once, so a render
        // right after construction or a click shows the settled look.
        TMotion::setInstant(true);
        AppSettings::shared().setThemeColor(QStringLiteral("lime"));
    }

    void toggleLooks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("on");
        QTest::newRow("dark off") << true << false;
        QTest::newRow("dark on") << true << true;
        QTest::newRow("light off") << false << false;
        QTest::newRow("light on") << false << true;
    }
    // The toggle is 38 × 22 with an 18-across knob inset by 2, so the knob centre is at x 11 when
    // off and 27 when on. The free sample lies on the opposite side (x 6 when on, 31 when off).
    // All samples are on row 21, the vertical middle.
    void toggleLooks()
    {
        QFETCH(bool, dark);
        QFETCH(bool, on);
        auto *toggle = new TToggle(on, dark);
        Host host(toggle);
        QCOMPARE(toggle->size(), QSize(38, 22));
        const QColor bg = probe::bgFor(dark);
        const QImage img = probe::render(&host.widget, bg);
        const QColor accent = TTheme(dark).accent();
        // The off track is 10% white in dark or 8% black in light, blended over the background.
        // The on track is the opaque accent.
        const QColor offTrack
            = probe::over(dark ? probe::alpha(probe::kWhite, 0.10) : probe::alpha(probe::kBlack, 0.08), bg);
        const QColor track = on ? accent : offTrack;

        // The knob rests 2 inside the side it is on; the free part shows the track.
        const int freeX = 10 + (on ? 6 : 31);
        COMPARE_COLOR(img.pixelColor(freeX, 21), track, 3);
        COMPARE_COLOR(img.pixelColor(10 + (on ? 27 : 11), 21), on ? probe::kBlack : probe::kWhite, 3);
        // Full 22 high away from the corners, and rounded at them.
        QCOMPARE(probe::runDown(img, 10 + (on ? 14 : 24), 10, track, 4), 22);
        // Pixel (11, 11) is one in from the corner and outside the rounded end, so it must clearly
        // differ from the track.
        QVERIFY(probe::distance(img.pixelColor(11, 11), track) > 12);
        // A soft accent glow below the track when on; nothing when off.
        const QColor below = img.pixelColor(29, 34);
        if (on)
            QVERIFY2(probe::distance(below, bg) >= 4, qPrintable(probe::describe(below)));
        else
            COMPARE_COLOR(below, bg, 1);
    }

    // Clicks at (1, 1), the centre and (36, 20) flip the state off → on → off → on. Each tap fires
    // both the callback and onChanged.
    void toggleTapFlipsAndCallsBack()
    {
        auto *toggle = new TToggle(false, true);
        Host host(toggle);
        QSignalSpy changed(toggle, &TToggle::onChanged);
        QList<bool> calls;
        toggle->onChange = [&](bool v) { calls << v; };
        // Anywhere in the 38 x 22 rectangle counts, corners included.
        for (const QPoint pt : { QPoint(1, 1), QPoint(19, 11), QPoint(36, 20) })
            QTest::mouseClick(toggle, Qt::LeftButton, {}, pt);
        QCOMPARE(calls, (QList<bool> { true, false, true }));
        QCOMPARE(changed.count(), 3);
        QVERIFY(toggle->isOn());

        // The owner's change is published but is not a tap.
        toggle->setOn(false);
        QCOMPARE(changed.count(), 4);
        QCOMPARE(calls.size(), 3);
        // With instant motion the knob is already at 0 after setOn(false).
        QCOMPARE(toggle->knobPosition(), 0.0);
    }

    // With real motion, setOn animates from the knob's current position. A tap after the knob
    // settles at 1 reverses from there, so just after the click the knob is still past halfway.
    void toggleAnimatesOwnerChangesLikeTaps()
    {
        TMotion::setInstant(false);
        TToggle toggle(false, false);
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        toggle.setOn(true);
        QCOMPARE(toggle.knobPosition(), 0.0); // starts from where it was
        QTRY_COMPARE_WITH_TIMEOUT(toggle.knobPosition(), 1.0, 5000);
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(toggle.knobPosition() > 0.5);
        QTRY_COMPARE_WITH_TIMEOUT(toggle.knobPosition(), 0.0, 5000);
    }

    // The thumb offsets equal the value, clamped to 1, times (width − 18): 0.5 × 182 = 91, and
    // both 1.0 and 1.5 give 182. A 12-wide slider leaves no travel, so its offset is 0. The fill
    // is value × width, clamped to the width: 1.5 gives 200, and 0.9 × 12 = 10.8 gives 11.
    void sliderGeometry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("fill");
        QTest::addColumn<int>("thumb");
        QTest::newRow("half") << 200 << 0.5 << 100 << 91;
        QTest::newRow("zero") << 200 << 0.0 << 0 << 0;
        QTest::newRow("one") << 200 << 1.0 << 200 << 182;
        QTest::newRow("above one") << 200 << 1.5 << 200 << 182;
        QTest::newRow("narrower than the thumb") << 12 << 0.9 << 11 << 0;
    }
    void sliderGeometry()
    {
        QFETCH(int, width);
        QFETCH(double, value);
        QFETCH(int, fill);
        QFETCH(int, thumb);
        // thumbOffset is static and is checked before any widget exists.
        QCOMPARE(TSlider::thumbOffset(value, width), qreal(thumb));
        QWidget host;
        host.resize(width + 20, 40);
        auto *slider = new TSlider(value, false, false, &host);
        slider->setGeometry(10, 10, width, 18);
        const QImage img = probe::render(&host, probe::kLightBg);
        const QColor accent = TTheme(false).accent();
        const int row = 10 + 9 + 3; // inside the 8-high track, below the thumb's centre line
        // Fill colour is sampled only when the filled part is wide enough that both x 6 and the
        // midpoint of the fill or thumb lie on accent.
        if (fill > 30) {
            COMPARE_COLOR(img.pixelColor(10 + 6, row), accent, 3);
            COMPARE_COLOR(img.pixelColor(10 + std::min(fill, thumb) / 2, row), accent, 3);
        }
        // The white thumb starts at its offset (give or take its soft edge).
        int firstWhite = -1;
        // Scans row 19, the thumb's centre line, for the first near-white pixel and converts it to
        // slider coordinates; firstWhite stays -1 if no pixel qualifies.
        for (int x = 0; x < img.width() && firstWhite < 0; ++x) {
            if (probe::distance(img.pixelColor(x, 19), probe::kWhite) <= 12)
                firstWhite = x - 10;
        }
        QVERIFY2(qAbs(firstWhite - thumb) <= 1, qPrintable(QString::number(firstWhite)));
        // On wide sliders whose thumb is well left of x 170, that point is unfilled track: ink
        // (10, 18, 19) at 8% over the light background.
        if (width >= 200 && value < 0.9)
            COMPARE_COLOR(
                img.pixelColor(10 + 170, row), probe::over(QColor(10, 18, 19, int(0.08 * 255)), probe::kLightBg), 3);
    }

    // Each row is a press followed by moves across a 200-wide slider. Each x gives x / 200,
    // clamped to 0..1: 150 → 0.75, -40 → 0.0, 260 → 1.0.
    void sliderTouchWritesPosition_data()
    {
        QTest::addColumn<QList<int>>("xs"); // press, then moves
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("touch without moving") << QList<int> { 150 } << QList<double> { 0.75 };
        QTest::newRow("drag left past the edge") << QList<int> { 100, 50, -40 } << QList<double> { 0.5, 0.25, 0.0 };
        QTest::newRow("drag right past the edge") << QList<int> { 20, 260 } << QList<double> { 0.1, 1.0 };
    }
    void sliderTouchWritesPosition()
    {
        QFETCH(QList<int>, xs);
        QFETCH(QList<double>, expected);
        TSlider slider(2.0, true, true);
        slider.resize(200, 18);
        QList<double> calls;
        slider.onChange = [&](double v) { calls << v; };
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(xs.first(), 9));
        for (int i = 1; i < xs.size(); ++i) {
            // The move event is built by hand so that it reports the left button as held.
            QMouseEvent move(QEvent::MouseMove, QPointF(xs[i], 9), slider.mapToGlobal(QPointF(xs[i], 9)), Qt::NoButton,
                Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&slider, &move);
        }
        // The release position is bounded into the widget. The call list must still hold exactly
        // one value per x, so the release adds no call of its own.
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(qBound(0, xs.last(), 199), 9));
        QCOMPARE(calls, expected);
        QCOMPARE(slider.value(), expected.last());
        // A zero-wide slider maps any position to 0.
        QCOMPARE(TSlider::valueForPosition(5, 0), 0.0);
    }

    void segmentedLooks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("gradient");
        QTest::newRow("dark raised") << true << false;
        QTest::newRow("light raised") << false << false;
        QTest::newRow("dark accent") << true << true;
        QTest::newRow("light accent") << false << true;
    }
    void segmentedLooks()
    {
        QFETCH(bool, dark);
        QFETCH(bool, gradient);
        auto *seg = new TSegmented({ "День", "Неделя", "Месяц" }, "Неделя", dark, gradient);
        Host host(seg, QSize(320, 60));
        const QColor bg = probe::bgFor(dark);
        const QImage img = probe::render(&host.widget, bg);
        // The track back is 5% white in dark, or ink (10, 18, 19) at 0.05 × 255 + 0.5 → 13 in
        // light. With gradient set the selected pill is the accent; otherwise it is 10% white over
        // the back in dark, or opaque white in light.
        const QColor back
            = probe::over(dark ? probe::alpha(probe::kWhite, 0.05) : QColor(10, 18, 19, int(0.05 * 255 + 0.5)), bg);
        const QColor pill = gradient ? TTheme(dark).accent()
                                     : probe::over(dark ? probe::alpha(probe::kWhite, 0.1) : probe::kWhite, back);

        // Segment rects are in control coordinates and are shifted by the host offset. The track
        // inset is 3, so the first segment's top is at y 13, and the segments touch with no gap.
        // "Неделя" (segment 1) is selected.
        const QRect s0 = seg->segmentRect(0).toRect().translated(10, 10);
        const QRect s1 = seg->segmentRect(1).toRect().translated(10, 10);
        QCOMPARE(s0.top(), 10 + 3);
        QCOMPARE(s1.left(), s0.right() + 1); // no gap between segments
        COMPARE_COLOR(img.pixelColor(s1.left() + 5, s1.center().y()), pill, 3);
        COMPARE_COLOR(img.pixelColor(s0.left() + 5, s0.center().y()), back, 3);
        // Black text on the accent pill; the theme's text colour otherwise.
        const QImage selected = img.copy(s1.adjusted(8, 4, -8, -4));
        const QColor textColor = gradient ? probe::kBlack : probe::over(TTheme(dark).text(), pill);
        QVERIFY(probe::countNear(selected, textColor, 40) > 20);
        const QImage other = img.copy(s0.adjusted(8, 4, -8, -4));
        QVERIFY(probe::countNear(other, probe::over(TTheme(dark).text(), back), 40) > 20);
        // In dark, unselected text must contain no near-black pixels. In light, dark ink is
        // expected, so the check passes there.
        QVERIFY(probe::countNear(other, probe::kBlack, 10) == 0 || dark == false);
    }

    // The options repeat "Все", and the selected value matches none of them. In a 600-wide row the
    // control keeps its hint width: the sum of the four segment widths plus 6, that is 3 of
    // padding on each side.
    void segmentedKeepsItsWidthAndSelectsOnTap()
    {
        QWidget host;
        auto *layout = new QHBoxLayout(&host);
        auto *seg = new TSegmented({ "Все", "Диктовки", "Заметки", "Все" }, "нет такого", false, true);
        layout->addWidget(seg);
        host.resize(600, 80);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(seg->width(), seg->sizeHint().width());
        const int segWidth = int(seg->segmentRect(1).width());
        QVERIFY(segWidth > 28);
        QCOMPARE(seg->sizeHint().width(),
            int(seg->segmentRect(0).width() + seg->segmentRect(1).width() + seg->segmentRect(2).width()
                + seg->segmentRect(3).width() + 6));

        // A value that is no option: nothing is raised.
        const QColor back = probe::over(QColor(10, 18, 19, 13), probe::kLightBg);
        QImage img = probe::render(seg, probe::kLightBg);
        for (int i = 0; i < 4; ++i)
            COMPARE_COLOR(img.pixelColor(int(seg->segmentRect(i).left()) + 4, img.height() / 2), back, 3);

        QStringList calls;
        seg->onChange = [&](const QString &v) { calls << v; };
        QSignalSpy spy(seg, &TSegmented::selectedChanged);
        // A tap on segment 2 selects it. A tap at (1, 1) falls in the padding and changes nothing.
        // A tap on segment 0 selects "Все". The callback and signal fire once for each of the two
        // real changes.
        QTest::mouseClick(seg, Qt::LeftButton, {}, seg->segmentRect(2).center().toPoint());
        QCOMPARE(seg->selected(), QStringLiteral("Заметки"));
        QTest::mouseClick(seg, Qt::LeftButton, {}, QPoint(1, 1)); // the outer padding is no segment
        QTest::mouseClick(seg, Qt::LeftButton, {}, seg->segmentRect(0).center().toPoint());
        QCOMPARE(calls, (QStringList { "Заметки", "Все" }));
        QCOMPARE(spy.count(), 2);

        // A repeated option is two segments, and both show as selected.
        img = probe::render(seg, probe::kLightBg);
        const QColor accent = TTheme(false).accent();
        COMPARE_COLOR(img.pixelColor(int(seg->segmentRect(0).left()) + 4, img.height() / 2), accent, 3);
        COMPARE_COLOR(img.pixelColor(int(seg->segmentRect(3).left()) + 4, img.height() / 2), accent, 3);
        COMPARE_COLOR(img.pixelColor(int(seg->segmentRect(1).left()) + 4, img.height() / 2), back, 3);
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(ValueControlsTest)
#include "ValueControlsTest.moc"
