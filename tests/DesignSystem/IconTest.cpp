/*
 * Tests the icon set. Raw string names must map one-to-one to the enum, a few known names must
 * parse and malformed ones must not, and every theme name must resolve. Every icon, taken from the
 * installed theme or from the built-in drawings, must land centred, in its tint and at the
 * requested size. drawIcon paints one icon on a white 40-unit square at a chosen device pixel
 * ratio for the probe checks. init re-enables theme icons before each test because several tests
 * turn off this global switch. writeIconSheet renders all icons into a PNG for viewing.
 */
#include "DesignSystem/Icons/TIcon.h"
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Icons/TIconView.h"
#include "PixelProbe.h"
#include "TestSupport.h"

#include <QDir>
#include <QPainter>
#include <QSet>

namespace {
const QColor kBackground(255, 255, 255);
const QColor kTint(0xE5, 0x48, 0x4D);

// The image has 40 × scale pixels per side, and its device pixel ratio lets the painter keep
// working in 40-unit coordinates with the icon centred at (20, 20). Resetting the ratio to 1
// afterwards makes checks work in physical pixels; with scale 4 the image is 160 × 160.
QImage drawIcon(TIcon icon, qreal size, const QColor &color = kTint, qreal scale = 1.0)
{
    const int side = 40;
    QImage img(int(side * scale), int(side * scale), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(kBackground);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    TIconPainter::paint(p, icon, size, QPointF(side / 2.0, side / 2.0), color);
    p.end();
    img.setDevicePixelRatio(1);
    return img.convertToFormat(QImage::Format_ARGB32);
}

// Every drawn pixel must be a blend of the background and the tint: an icon
// left in the theme's own grey, or drawn in another colour, fails here.
QString offTintPixel(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Coverage is estimated from green because it has the widest gap between white and the
            // tint (255 against 72; red's is only 26). For example, green 163 gives t = 92 / 183 ≈
            // 0.50, so the expected pixel is the tint at alpha about 128 over white, and a
            // distance above 12 reports this pixel.
            const qreal t = (255.0 - c.green()) / (255.0 - kTint.green());
            const QColor expected = probe::over(
                QColor(kTint.red(), kTint.green(), kTint.blue(), int(qBound(0.0, t, 1.0) * 255)), kBackground);
            if (probe::distance(c, expected) > 12)
                return QStringLiteral("(%1,%2) %3").arg(x).arg(y).arg(probe::describe(c));
        }
    }
    // An empty string means every pixel matched a tint blend.
    return QString();
}
} // namespace

class IconTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { TIconPainter::setThemeIconsEnabled(true); }

    void rawValuesRoundTrip()
    {
        // There must be exactly 32 icons, each raw value must be unique and parse back to the same
        // icon, and an icon must hash the same as its raw string.
        QCOMPARE(TIcons::all().size(), 32);
        QSet<QString> seen;
        for (TIcon icon : TIcons::all()) {
            const QString raw = TIcons::rawValue(icon);
            QVERIFY2(!seen.contains(raw), qPrintable(raw));
            seen.insert(raw);
            QCOMPARE(TIcons::fromRawValue(raw), icon);
            QCOMPARE(qHash(icon), qHash(raw));
        }
    }

    void fromRawValue_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("expected"); // -1: no icon
        // These rows show that matching is exact and case-sensitive with no trimming. Enum case
        // names are not raw values, and some icons answer only to a ".fill" name.
        QTest::newRow("sparkles") << "sparkles" << int(TIcon::sparkle);
        QTest::newRow("case name sparkle") << "sparkle" << -1;
        QTest::newRow("case name xMark") << "xMark" << -1;
        QTest::newRow("mic outline") << "mic" << int(TIcon::mic);
        QTest::newRow("mic filled") << "mic.fill" << int(TIcon::micFill);
        QTest::newRow("video is filled") << "video.fill" << int(TIcon::video);
        QTest::newRow("bare video") << "video" << -1;
        QTest::newRow("bolt is filled") << "bolt.fill" << int(TIcon::bolt);
        QTest::newRow("up-down chevron") << "chevron.up.chevron.down" << int(TIcon::chevUpDown);
        QTest::newRow("input monitoring") << "rectangle.dashed.and.paperclip" << int(TIcon::inputMon);
        QTest::newRow("upper case") << "MIC" << -1;
        QTest::newRow("blank") << " mic" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void fromRawValue()
    {
        QFETCH(QString, raw);
        QFETCH(int, expected);
        const auto icon = TIcons::fromRawValue(raw);
        // has_value must agree with the expected column; the enum value is compared only when one
        // is returned.
        QCOMPARE(icon.has_value(), expected >= 0);
        if (icon)
            QCOMPARE(int(*icon), expected);
    }

    // A typo in a theme name would silently fall back to our drawing.
    void themeNamesResolveInTheInstalledTheme()
    {
        for (TIcon icon : TIcons::all()) {
            // Icons without a theme name always use the built-in drawing and are skipped here.
            if (TIcons::themeName(icon).isEmpty())
                continue;
            QVERIFY2(TIconPainter::usesThemeIcon(icon), qPrintable(TIcons::themeName(icon)));
        }
        TIconPainter::setThemeIconsEnabled(false);
        QVERIFY(!TIconPainter::usesThemeIcon(TIcon::copy));
    }

    void everyIconDrawsInItsTint_data()
    {
        QTest::addColumn<bool>("theme");
        QTest::addColumn<int>("icon");
        // 2 × 32 = 64 rows, named "theme <raw>" or "drawn <raw>".
        for (bool theme : { true, false }) {
            for (TIcon icon : TIcons::all()) {
                const QString name
                    = (theme ? QStringLiteral("theme ") : QStringLiteral("drawn ")) + TIcons::rawValue(icon);
                QTest::newRow(qPrintable(name)) << theme << int(icon);
            }
        }
    }
    void everyIconDrawsInItsTint()
    {
        QFETCH(bool, theme);
        QFETCH(int, icon);
        TIconPainter::setThemeIconsEnabled(theme);
        const QImage img = drawIcon(TIcon(icon), 13);
        // Ink is any pixel that differs from white by more than 60; fainter antialiased edges are
        // ignored.
        const QRect ink = probe::inkBounds(img, kBackground, 60);
        // Visible, and inside the 15.6-point square around the centre.
        QVERIFY2(ink.width() >= 6 && ink.height() >= 3,
            qPrintable(QStringLiteral("ink %1x%2").arg(ink.width()).arg(ink.height())));
        // The rectangle spans 12 to 27 around the centre at 20: 16 pixels, just above the 15.6
        // (1.2 × 13) named in the comment.
        QVERIFY(QRect(12, 12, 16, 16).contains(ink));
        const QString bad = offTintPixel(img);
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
    }

    void pointSizeScalesTheSymbol_data()
    {
        QTest::addColumn<bool>("theme");
        QTest::newRow("theme") << true;
        QTest::newRow("drawn") << false;
    }
    void pointSizeScalesTheSymbol()
    {
        QFETCH(bool, theme);
        TIconPainter::setThemeIconsEnabled(theme);
        // Scale 4 gives the ink widths enough pixels for the ratio check: it must lie within 0.08
        // of 11 / 13 ≈ 0.846, that is between about 0.77 and 0.93.
        const QRect small = probe::inkBounds(drawIcon(TIcon::plus, 11, kTint, 4), kBackground, 60);
        const QRect large = probe::inkBounds(drawIcon(TIcon::plus, 13, kTint, 4), kBackground, 60);
        QVERIFY(large.width() > small.width());
        const qreal ratio = qreal(small.width()) / large.width();
        QVERIFY2(qAbs(ratio - 11.0 / 13.0) < 0.08, qPrintable(QString::number(ratio)));

        TIconView view11(TIcon::plus, 11, kTint);
        TIconView view13(TIcon::plus, 13, kTint);
        // Both hints equal size × 1.2 rounded up: 13.2 becomes 14 and 15.6 becomes 16.
        QCOMPARE(view11.sizeHint(), QSize(14, 14));
        QCOMPARE(view13.sizeHint(), QSize(16, 16));
    }

    // Our drawings are what users see when the theme lacks an icon: each must
    // be its own picture (a copy-paste slip would show two roles alike).
    void drawnIconsAreAllDistinct()
    {
        TIconPainter::setThemeIconsEnabled(false);
        QHash<QByteArray, TIcon> seen;
        for (TIcon icon : TIcons::all()) {
            const QImage img = drawIcon(icon, 13, Qt::black, 2);
            // The key is the image's raw bytes, so two icons collide only if their renders match
            // pixel for pixel.
            const QByteArray key(reinterpret_cast<const char *>(img.constBits()), int(img.sizeInBytes()));
            QVERIFY2(!seen.contains(key),
                qPrintable(TIcons::rawValue(icon) + " looks like " + TIcons::rawValue(seen.value(key))));
            seen.insert(key, icon);
        }
    }

    void viewWithoutColourFollowsItsPalette()
    {
        TIconPainter::setThemeIconsEnabled(false);
        QWidget host;
        host.resize(40, 40);
        QPalette pal = host.palette();
        pal.setColor(QPalette::WindowText, kTint);
        host.setPalette(pal);
        // The invalid QColor gives no colour, so the view must take its colour from the host's
        // WindowText. More than 20 pixels within 8 of the tint show that it did.
        auto *view = new TIconView(TIcon::bolt, 20, QColor(), &host);
        view->move(8, 8);
        view->resize(view->sizeHint());
        const QImage img = probe::render(&host, kBackground);
        QVERIFY(probe::countNear(img, kTint, 8) > 20);
    }

    // For looking at: every icon, theme and drawn, at 13 and 26 points.
    void writeIconSheet()
    {
        // Eight by eight cells of 64 pixels hold 64 slots: two passes of 32 icons. Theme icons
        // fill rows 0–3 and drawn icons fill rows 4–7.
        const int cell = 64;
        QImage sheet(cell * 8, cell * 8, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        int i = 0;
        for (bool theme : { true, false }) {
            TIconPainter::setThemeIconsEnabled(theme);
            for (TIcon icon : TIcons::all()) {
                const QPointF origin((i % 8) * cell, (i / 8) * cell);
                // The 13-point icon sits near the cell's top left and the 26-point one lower
                // right. The label below them uses an 8-pixel font and is cut to 14 characters so
                // it fits the cell.
                TIconPainter::paint(p, icon, 13, origin + QPointF(14, 14), QColor(0x0A, 0x12, 0x13));
                TIconPainter::paint(p, icon, 26, origin + QPointF(40, 36), QColor(0x0A, 0x12, 0x13));
                p.setPen(Qt::gray);
                QFont f;
                f.setPixelSize(8);
                p.setFont(f);
                p.drawText(
                    QRectF(origin.x(), origin.y() + 52, cell, 12), Qt::AlignCenter, TIcons::rawValue(icon).left(14));
                ++i;
            }
        }
        p.end();
        const QString path = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("icon-sheet.png"));
        QVERIFY(sheet.save(path));
        qInfo("icon sheet: %s", qPrintable(path));
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(IconTest)
#include "IconTest.moc"
