/*
 * Qt Test suite that renders the Gallery offscreen and checks its pixels. It checks that every
 * control leaves ink in both appearances, that theme-dependent controls differ between them, and
 * that changing the accent setting repaints and recolours accented controls and their glow
 * effects. initTestCase sets instant motion and a manual clock once for the whole suite, as
 * showTransientStates requires. init resets the accent to lime before each test. panel builds,
 * sizes, shows and renders one gallery, and writeGallery combines those renders into PNG sheets in
 * the build directory.
 */
#include "Gallery.h"
#include "DesignSystem/Theme/TClock.h"
#include "DesignSystem/Theme/TMotion.h"
#include "PixelProbe.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"

#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QSet>

namespace {
// Accent colours expected in painted pixels for the "lime" and "teal" settings; countNear matches
// them with a tolerance of 2.
const QColor kLime(0xA8, 0xCC, 0x5A);
const QColor kTeal(0x80, 0xCB, 0xC4);

// Controls that carry the accent somewhere in their paint.
const QStringList kAccented = { "logo72", "logo36", "wordmarkBoxed", "toggleOn", "slider", "segmentedAccent",
    "buttonPrimary", "keycapAccent", "chipAccent", "pillNav", "banner" };
// Also drawn from the accent, but only translucent (a border at 0.6).
const QStringList kTinted = { "bitrixButton" };
// Controls whose glow is a graphics effect in the accent colour.
const QStringList kGlowing = { "toggleOn", "buttonPrimary", "keycapAccent" };

// Counts paint events per widget.
class PaintCounter : public QObject
{
public:
    // Objects that received at least one Paint event since the set was last cleared.
    QSet<QObject *> painted;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted.insert(o);
        // Returning false lets each paint go through normally; the filter only observes.
        return false;
    }
};
} // namespace

class GalleryTest : public QObject
{
    Q_OBJECT

private:
    QImage panel(bool dark, const QString &accent, qreal scale = 1.0)
    {
        // The accent is set before the gallery exists, so every control paints with it from the
        // first frame.
        AppSettings::shared().setThemeColor(accent);
        Gallery gallery(dark);
        // First fixes the width at 760, then asks for the height that width needs. A layout
        // without height-for-width returns a value of 0 or less, so the size hint's height is used
        // instead.
        gallery.resize(760, 10);
        gallery.resize(
            760, gallery.heightForWidth(760) > 0 ? gallery.heightForWidth(760) : gallery.sizeHint().height());
        gallery.show();
        // The gallery is a local and is destroyed on return; only the rendered image leaves the
        // function. A scale of 2.0 doubles its pixel dimensions.
        gallery.showTransientStates();
        return probe::render(&gallery, Gallery::background(dark), scale);
    }

private Q_SLOTS:
    void initTestCase()
    {
        TMotion::setInstant(true);
        TClock::setManual(true);
    }

    // Runs before each test, so the teal accent set in one test does not carry over into the next.
    void init() { AppSettings::shared().setThemeColor(QStringLiteral("lime")); }

    // Every control shows something in both appearances; those drawn from
    // theme roles look different in each.
    void everyControlDrawsInBothAppearances()
    {
        Gallery dark(true);
        Gallery light(false);
        QImage images[2];
        // Both galleries are shown and put into their transient states before rendering, so
        // feedback and hover looks are checked too.
        for (Gallery *g : { &dark, &light }) {
            g->resize(760, g->sizeHint().height());
            g->show();
            g->showTransientStates();
        }
        images[0] = probe::render(&dark, Gallery::background(true));
        images[1] = probe::render(&light, Gallery::background(false));
        // These controls are built without a dark flag, so they are exempt from the must-differ
        // check.
        const QStringList sameInBoth = { "logo72", "logo36", "trafficLights", "asana16", "bitrix16", "slack16",
            "drive16", "asana32", "bitrix32", "slack32", "drive32" };
        // QMap keys come back sorted, so equal lists mean both galleries registered the same
        // names.
        QCOMPARE(dark.controls.keys(), light.controls.keys());
        for (const QString &name : dark.controls.keys()) {
            const QRect rd(dark.controls[name]->mapTo(&dark, QPoint(0, 0)), dark.controls[name]->size());
            const QRect rl(light.controls[name]->mapTo(&light, QPoint(0, 0)), light.controls[name]->size());
            QCOMPARE(rd.size(), rl.size());
            const QImage d = images[0].copy(rd);
            const QImage l = images[1].copy(rl);
            // Tolerance 0 for the hairline counts any pixel that differs from the background at
            // all; other controls need a difference above 8.
            const int tol = name == "hairline" ? 0 : 8;
            QVERIFY2(
                probe::inkBounds(d, Gallery::background(true), tol).isValid(), qPrintable(name + " blank in dark"));
            QVERIFY2(
                probe::inkBounds(l, Gallery::background(false), tol).isValid(), qPrintable(name + " blank in light"));
            if (!sameInBoth.contains(name)) {
                QVERIFY2(d != l, qPrintable(name + " ignores the appearance"));
            }
        }
    }

    // A changed accent shows on the next paint without rebuilding anything;
    // a write through the settings store also repaints by itself.
    void accentFollowsTheChoiceOnTheNextPaint()
    {
        Gallery gallery(true);
        gallery.resize(760, gallery.sizeHint().height());
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        // Renders the whole gallery on every call, crops to the named control's rectangle and
        // counts pixels within distance 2 of the colour.
        auto count = [&](const QString &name, const QColor &c) {
            QWidget *w = gallery.controls.value(name);
            return probe::countNear(probe::render(&gallery, Gallery::background(true))
                                        .copy(QRect(w->mapTo(&gallery, QPoint(0, 0)), w->size())),
                c, 2);
        };
        for (const QString &name : kAccented) {
            QVERIFY2(count(name, kLime) > 0, qPrintable(name));
            QCOMPARE(count(name, kTeal), 0);
        }

        // processEvents flushes pending paints before the set is cleared, so only paints caused by
        // the accent change are counted.
        PaintCounter counter;
        for (const QString &name : kAccented + kTinted)
            gallery.controls.value(name)->installEventFilter(&counter);
        QCoreApplication::processEvents();
        counter.painted.clear();
        AppSettings::shared().setThemeColor(QStringLiteral("teal"));
        for (const QString &name : kAccented + kTinted)
            QTRY_VERIFY2(counter.painted.contains(gallery.controls.value(name)), qPrintable(name + " did not repaint"));
        // kTinted controls are skipped here because their translucent border blends the accent, so
        // it would not match teal within 2.
        for (const QString &name : kAccented) {
            QVERIFY2(count(name, kTeal) > 0, qPrintable(name));
            QCOMPARE(count(name, kLime), 0);
        }
        for (const QString &name : kGlowing) {
            auto *glow = qobject_cast<QGraphicsDropShadowEffect *>(gallery.controls.value(name)->graphicsEffect());
            QVERIFY2(glow, qPrintable(name));
            // Comparing rgb() ignores alpha, so only the glow's hue has to follow the accent.
            QCOMPARE(glow->color().rgb(), kTeal.rgb());
        }

        // Written straight into the store: no signal, yet the next paint follows.
        UserDefaults::setValue(QStringLiteral("themeColor"), QStringLiteral("lime"));
        // count renders again, so this shows that a paint reads the stored value even though no
        // change signal was sent.
        QVERIFY(count("logo72", kLime) > 0);
        QCOMPARE(count("logo72", kTeal), 0);
    }

    void writeGallery()
    {
        // The panel order is lime dark, lime light, teal dark, teal light, so the sheet for accent
        // a uses entries 2a and 2a+1.
        QList<QImage> panels;
        for (const QString &accent : { QStringLiteral("lime"), QStringLiteral("teal") }) {
            for (bool dark : { true, false })
                panels << panel(dark, accent);
        }
        const int w = panels[0].width();
        // The height comes from the lime pair and serves both sheets; white fill shows wherever a
        // panel is shorter.
        const int h = std::max(panels[0].height(), panels[1].height());
        for (int a = 0; a < 2; ++a) {
            QImage sheet(2 * w, h, QImage::Format_ARGB32);
            sheet.fill(Qt::white);
            QPainter p(&sheet);
            p.drawImage(0, 0, panels[2 * a]);
            p.drawImage(w, 0, panels[2 * a + 1]);
            p.end();
            const QString name = a == 0 ? QStringLiteral("gallery-lime.png") : QStringLiteral("gallery-teal.png");
            // QT_TESTCASE_BUILDDIR is Qt Test's build-directory macro, so the sheets land next to
            // the test binary.
            const QString path = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(name);
            QVERIFY(sheet.save(path));
            qInfo("gallery: %s", qPrintable(path));
        }
        // Twice the size, for a close look at the details.
        for (bool dark : { true, false }) {
            const QString path
                = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR))
                      .filePath(dark ? QStringLiteral("gallery-dark@2x.png") : QStringLiteral("gallery-light@2x.png"));
            QVERIFY(panel(dark, QStringLiteral("lime"), 2.0).save(path));
        }
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(GalleryTest)
#include "GalleryTest.moc"
