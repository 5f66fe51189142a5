/*
 * Checks the theme layer: hex-to-colour conversion, how the accent choice is read from user
 * defaults, the colour of each theme role in dark and light, the accent-derived gradients, and the
 * fonts. The accent is stored under the "themeColor" key. init() clears it before every test, and
 * TTheme objects and static helpers built afterwards see whatever was stored last. Role colours
 * are reached by name through a table of getters, so one data-driven test covers them all. Font
 * tests check resolved metrics through QFontInfo and QRawFont rather than the requested values.
 */
#include "DesignSystem/Theme/AccentTheme.h"
#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <functional>

namespace {
// Sentinel for storeAccent meaning "remove the key" rather than "store this text", so data rows
// can tell an absent setting from an empty string.
const QString kAbsent = QStringLiteral("<absent>");

// Writes or removes the stored accent name directly, bypassing AppSettings, so the theme is tested
// against raw stored text, malformed values included.
void storeAccent(const QString &raw)
{
    if (raw == kAbsent)
        UserDefaults::remove(QStringLiteral("themeColor"));
    else
        UserDefaults::setValue(QStringLiteral("themeColor"), raw);
}

using Role = std::function<QColor(const TTheme &)>;
// Maps each role name used in the themeRoles rows to its TTheme getter; built once, on first use,
// as a function-local static.
const QMap<QString, Role> &roles()
{
    static const QMap<QString, Role> map = {
        { "windowBg", &TTheme::windowBg },
        { "surface", &TTheme::surface },
        { "cardBg", &TTheme::cardBg },
        { "inputBg", &TTheme::inputBg },
        { "text", &TTheme::text },
        { "textMuted", &TTheme::textMuted },
        { "textDim", &TTheme::textDim },
        { "hairline", &TTheme::hairline },
        { "hairlineStrong", &TTheme::hairlineStrong },
        { "red", &TTheme::red },
        { "green", &TTheme::green },
        { "amber", &TTheme::amber },
    };
    return map;
}

// Builds a colour from 8-bit channels and a fractional alpha for expected values with opacity;
// rgba(255, 255, 255, 0.03) is white at 3%.
QColor rgba(int r, int g, int b, qreal a)
{
    QColor c(r, g, b);
    c.setAlphaF(float(a));
    return c;
}
} // namespace

class ThemeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test begins with no accent stored, so the Lime default applies unless the test stores
    // something.
    void init() { storeAccent(kAbsent); }

    // Only the low 24 bits carry colour: 0xFFA8CC5A must give the same channels as 0xA8CC5A, and
    // 0x0180CBC4 the same as 0x80CBC4.
    void hexColours_data()
    {
        QTest::addColumn<quint32>("hex");
        QTest::addColumn<qreal>("alpha");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("lime") << 0xA8CC5Au << 1.0 << QColor(0xA8, 0xCC, 0x5A);
        QTest::newRow("top bits ignored") << 0xFFA8CC5Au << 1.0 << QColor(0xA8, 0xCC, 0x5A);
        QTest::newRow("some top bits") << 0x0180CBC4u << 1.0 << QColor(0x80, 0xCB, 0xC4);
        QTest::newRow("with opacity") << 0x0E1214u << 0.85 << rgba(0x0E, 0x12, 0x14, 0.85);
        QTest::newRow("black") << 0u << 1.0 << QColor(0, 0, 0);
    }
    void hexColours()
    {
        QFETCH(quint32, hex);
        QFETCH(qreal, alpha);
        QFETCH(QColor, expected);
        const QColor c = ::colorFromHex(hex, alpha);
        // rgb() and alphaF() are compared separately because rgb() drops the fractional alpha; the
        // result must also be an RGB-spec colour, not another spec.
        QCOMPARE(c.rgb(), expected.rgb());
        QCOMPARE(c.alphaF(), expected.alphaF());
        QCOMPARE(c.spec(), QColor::Rgb);
    }

    // Matching is exact and case-sensitive, with no trimming. Only "teal" selects Teal; every
    // other value, including empty and absent, falls back to Lime.
    void currentAccentReadsTheStoreEveryTime_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("absent") << kAbsent << int(AccentTheme::Lime);
        QTest::newRow("teal") << "teal" << int(AccentTheme::Teal);
        QTest::newRow("capital") << "Teal" << int(AccentTheme::Lime);
        QTest::newRow("leading blank") << " teal" << int(AccentTheme::Lime);
        QTest::newRow("trailing blank") << "teal " << int(AccentTheme::Lime);
        QTest::newRow("lime") << "lime" << int(AccentTheme::Lime);
        QTest::newRow("empty") << "" << int(AccentTheme::Lime);
        QTest::newRow("other") << "violet" << int(AccentTheme::Lime);
    }
    void currentAccentReadsTheStoreEveryTime()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        // Read once in the opposite state first: the value must not be cached.
        storeAccent(expected == AccentTheme::Teal ? QStringLiteral("lime") : QStringLiteral("teal"));
        QVERIFY(int(AccentTheme::current().value()) != expected);
        storeAccent(stored);
        QCOMPARE(int(AccentTheme::current().value()), expected);
        // Teal maps to 0x80CBC4 and Lime to 0xA8CC5A, and both appearances must use the same
        // accent.
        const quint32 hex = expected == AccentTheme::Teal ? 0x80CBC4u : 0xA8CC5Au;
        QCOMPARE(TTheme(true).accent().rgb(), ::colorFromHex(hex).rgb());
        QCOMPARE(TTheme(false).accent().rgb(), ::colorFromHex(hex).rgb());
    }

    // There are exactly two cases, with Teal first. Each raw value round-trips through
    // fromRawValue, which rejects a capitalised name and a null string.
    void rawValues()
    {
        QCOMPARE(AccentTheme::allCases().size(), 2);
        QCOMPARE(AccentTheme::allCases().first(), AccentTheme(AccentTheme::Teal));
        for (AccentTheme a : AccentTheme::allCases())
            QCOMPARE(AccentTheme::fromRawValue(a.rawValue()), a);
        QCOMPARE(AccentTheme(AccentTheme::Teal).hex(), 0x80CBC4u);
        QCOMPARE(AccentTheme(AccentTheme::Lime).hex(), 0xA8CC5Au);
        QVERIFY(!AccentTheme::fromRawValue(QStringLiteral("Teal")));
        QVERIFY(!AccentTheme::fromRawValue(QString()));
    }

    // Writes through AppSettings and checks that the next TTheme and gradient pick up the change.
    // In dark, accentSoft is the accent at 16% alpha; in light it keeps the accent's rgb.
    void settingsWriteChangesTheNextAccent()
    {
        AppSettings::shared().setThemeColor(QStringLiteral("teal"));
        QCOMPARE(TTheme(true).accent().rgb(), QColor(0x80, 0xCB, 0xC4).rgb());
        QVERIFY(qAbs(TTheme(true).accentSoft().alphaF() - 0.16) < 0.001);
        QCOMPARE(TTheme::brandGradient135(QRectF(0, 0, 10, 10)).stops().first().second.rgb(),
            QColor(0x80, 0xCB, 0xC4).rgb());
        AppSettings::shared().setThemeColor(QStringLiteral("lime"));
        QCOMPARE(TTheme(false).accent().rgb(), QColor(0xA8, 0xCC, 0x5A).rgb());
        QCOMPARE(TTheme(false).accentSoft().rgb(), QColor(0xA8, 0xCC, 0x5A).rgb());
    }

    // In dark, most roles are white at low alpha. In light, most are the ink 0x0A1213 at the same
    // alpha. Red, green and amber are opaque and differ per appearance.
    void themeRoles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("expected");
        const int w = 255;
        QTest::newRow("windowBg dark") << "windowBg" << true << rgba(0x0E, 0x12, 0x14, 0.85);
        QTest::newRow("windowBg light") << "windowBg" << false << rgba(w, w, w, 0.85);
        QTest::newRow("surface dark is white") << "surface" << true << rgba(w, w, w, 0.03);
        QTest::newRow("surface light is black") << "surface" << false << rgba(0, 0, 0, 0.03);
        QTest::newRow("cardBg dark") << "cardBg" << true << rgba(w, w, w, 0.04);
        QTest::newRow("cardBg light") << "cardBg" << false << rgba(w, w, w, 0.92);
        QTest::newRow("inputBg dark") << "inputBg" << true << rgba(w, w, w, 0.05);
        QTest::newRow("inputBg light") << "inputBg" << false << rgba(w, w, w, 0.95);
        QTest::newRow("text dark") << "text" << true << rgba(w, w, w, 0.94);
        QTest::newRow("text light opaque") << "text" << false << rgba(0x0A, 0x12, 0x13, 1.0);
        QTest::newRow("textMuted dark") << "textMuted" << true << rgba(w, w, w, 0.58);
        QTest::newRow("textMuted light") << "textMuted" << false << rgba(0x0A, 0x12, 0x13, 0.58);
        QTest::newRow("textDim dark") << "textDim" << true << rgba(w, w, w, 0.34);
        QTest::newRow("textDim light") << "textDim" << false << rgba(0x0A, 0x12, 0x13, 0.34);
        QTest::newRow("hairline dark") << "hairline" << true << rgba(w, w, w, 0.07);
        QTest::newRow("hairline light") << "hairline" << false << rgba(0x0A, 0x12, 0x13, 0.07);
        QTest::newRow("hairlineStrong dark") << "hairlineStrong" << true << rgba(w, w, w, 0.12);
        QTest::newRow("hairlineStrong light") << "hairlineStrong" << false << rgba(0x0A, 0x12, 0x13, 0.12);
        QTest::newRow("red dark") << "red" << true << QColor(0xFF, 0x6B, 0x6B);
        QTest::newRow("red light") << "red" << false << QColor(0xE5, 0x48, 0x4D);
        QTest::newRow("green dark") << "green" << true << QColor(0x66, 0xD9, 0xC0);
        QTest::newRow("green light") << "green" << false << QColor(0x10, 0xB9, 0x81);
        QTest::newRow("amber dark") << "amber" << true << QColor(0xF3, 0xC9, 0x69);
        QTest::newRow("amber light") << "amber" << false << QColor(0xD9, 0x77, 0x06);
    }
    void themeRoles()
    {
        QFETCH(QString, role);
        QFETCH(bool, dark);
        QFETCH(QColor, expected);
        const QColor c = roles().value(role)(TTheme(dark));
        QCOMPARE(c.rgb(), expected.rgb());
        // Alpha is compared within 0.002 rather than exactly, to allow for rounding when the
        // fraction is stored. The failure message prints the actual alpha.
        QVERIFY2(qAbs(c.alphaF() - expected.alphaF()) < 0.002, qPrintable(QString::number(c.alphaF())));
    }

    // Each expected lightenedAccent channel is the accent channel plus 0.1. For lime, red 0xA8 is
    // 168/255 ≈ 0.6588, giving 0.7588. For teal, red 0x80 is ≈ 0.5020, giving 0.6020.
    void gradients_data()
    {
        QTest::addColumn<QString>("accent");
        QTest::addColumn<qreal>("r");
        QTest::addColumn<qreal>("g");
        QTest::addColumn<qreal>("b");
        QTest::newRow("lime") << "lime" << 0.7588 << 0.9000 << 0.4529;
        QTest::newRow("teal") << "teal" << 0.6020 << 0.8961 << 0.8686;
    }
    void gradients()
    {
        QFETCH(QString, accent);
        QFETCH(qreal, r);
        QFETCH(qreal, g);
        QFETCH(qreal, b);
        storeAccent(accent);
        const QColor light = TTheme::lightenedAccent();
        QVERIFY(qAbs(light.redF() - r) < 0.0005);
        QVERIFY(qAbs(light.greenF() - g) < 0.0005);
        QVERIFY(qAbs(light.blueF() - b) < 0.0005);
        QCOMPARE(light.alphaF(), 1.0f);

        // brandGradientStrong runs from the box's top-left to its bottom-right with two stops, the
        // second being the opaque accent.
        const QRectF box(10, 20, 30, 40);
        const QLinearGradient strong = TTheme::brandGradientStrong(box);
        QCOMPARE(strong.start(), box.topLeft());
        QCOMPARE(strong.finalStop(), box.bottomRight());
        QCOMPARE(strong.stops().size(), 2);
        QCOMPARE(strong.stops().at(1).second.rgb(), TTheme::accentColor().rgb());

        // brandGradient135 starts at the exact accent, alpha included, and ends at the accent's
        // rgb with alpha 0.78.
        const QLinearGradient soft = TTheme::brandGradient135(box);
        QCOMPARE(soft.stops().at(0).second, TTheme::accentColor());
        QCOMPARE(soft.stops().at(1).second.rgb(), TTheme::accentColor().rgb());
        QVERIFY(qAbs(soft.stops().at(1).second.alphaF() - 0.78) < 0.002);
        // Content drawn on the accent is black.
        QCOMPARE(TTheme::onAccent(), QColor(Qt::black));
    }

    // Sizes are logical pixels: a 13-point font must be 13 pixels, not 13/72 inch.
    void fontSizesAreLogicalPixels_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<bool>("mono");
        QTest::newRow("display 13") << 13.0 << false;
        QTest::newRow("display 28") << 28.0 << false;
        QTest::newRow("display 11") << 11.0 << false;
        QTest::newRow("mono 11.5") << 11.5 << true;
        QTest::newRow("mono 13") << 13.0 << true;
    }
    void fontSizesAreLogicalPixels()
    {
        // A requested size is in pixels: QFontInfo must resolve to within half a pixel of it. Mono
        // fonts must be fixed-pitch and display fonts must not be.
        QFETCH(qreal, size);
        QFETCH(bool, mono);
        const QFont f = mono ? TFont::mono(size) : TFont::display(size);
        QVERIFY2(qAbs(QFontInfo(f).pixelSize() - size) <= 0.5, qPrintable(QString::number(QFontInfo(f).pixelSize())));
        QCOMPARE(QFontInfo(f).fixedPitch(), mono);
    }

    // The default weight is DemiBold for display and Medium for mono, and an explicit weight
    // overrides it. kerned sets an absolute spacing of -0.8, checked within 1/64 to allow for
    // rounding in storage.
    void fontWeights()
    {
        QCOMPARE(TFont::display(13).weight(), QFont::DemiBold);
        QCOMPARE(TFont::display(13, QFont::Bold).weight(), QFont::Bold);
        QCOMPARE(TFont::mono(13).weight(), QFont::Medium);
        QCOMPARE(TFont::mono(13, QFont::DemiBold).weight(), QFont::DemiBold);
        const QFont kerned = TFont::kerned(TFont::display(28, QFont::Bold), -0.8);
        QVERIFY(qAbs(kerned.letterSpacing() + 0.8) < 1.0 / 64);
        QCOMPARE(kerned.letterSpacingType(), QFont::AbsoluteSpacing);
    }

    // The interface is Russian: the resolved fonts must carry Cyrillic glyphs.
    void fontsRenderCyrillic()
    {
        const QString text = QStringLiteral("Скопировано! Доступна новая версия ЁЖЩЪЫЭЮЯ ёжщъыэюя");
        // Each font is resolved for the Cyrillic writing system, and every letter of the sample
        // needs a glyph; spaces and punctuation are skipped.
        for (const QFont &f : { TFont::display(13), TFont::mono(11.5), TFont::display(28, QFont::Bold) }) {
            const QRawFont raw = QRawFont::fromFont(f, QFontDatabase::Cyrillic);
            QVERIFY2(raw.isValid(), qPrintable(f.family()));
            for (const QChar ch : text) {
                if (ch.isLetter())
                    QVERIFY2(
                        raw.supportsCharacter(ch), qPrintable(QStringLiteral("%1 lacks %2").arg(raw.familyName(), ch)));
            }
        }
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(ThemeTest)
#include "ThemeTest.moc"
