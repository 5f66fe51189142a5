/*
 * Renders the design system's display widgets offscreen and checks their size, layout and colours
 * pixel by pixel: cards, fields, chips, key caps, logo and wordmark, pill navigation, rows,
 * headings, hairlines, window dots and brand marks. Controls sit in a Host at (10, 10), sized to
 * their hint. Host::render paints the host over the appearance's background, optionally at a
 * device scale so sub-pixel geometry can be sampled. Expected colours are theme roles blended with
 * probe::over; layout tests instead put widgets in a QHBoxLayout and read their final geometry.
 * init() fixes instant motion and the lime accent, so every render shows a settled state in known
 * colours.
 */
#include "DesignSystem/Brand/AsanaMark.h"
#include "DesignSystem/Brand/Bitrix24Mark.h"
#include "DesignSystem/Brand/GoogleDriveMark.h"
#include "DesignSystem/Brand/SlackMark.h"
#include "DesignSystem/Brand/TBrandWordmark.h"
#include "DesignSystem/Brand/TLogo.h"
#include "DesignSystem/Controls/TCard.h"
#include "DesignSystem/Controls/TChip.h"
#include "DesignSystem/Controls/TField.h"
#include "DesignSystem/Controls/TH1.h"
#include "DesignSystem/Controls/THairline.h"
#include "DesignSystem/Controls/TKeyCap.h"
#include "DesignSystem/Controls/TPillNav.h"
#include "DesignSystem/Controls/TRow.h"
#include "DesignSystem/Controls/TToggle.h"
#include "DesignSystem/Controls/TTrafficLights.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TMotion.h"
#include "DesignSystem/Theme/TTheme.h"
#include "PixelProbe.h"
#include "Storage/Settings/AppSettings.h"
#include "TestSupport.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>

namespace {
// A plain block of one colour, to stand in for card content.
class Block : public QWidget
{
public:
    // Fixed-height content of one colour. Its horizontal policy can be set to Expanding to test
    // that a card grows with its content.
    Block(QSize size, QColor color, QSizePolicy::Policy h = QSizePolicy::Fixed)
        : m_size(size)
        , m_color(color)
    {
        setSizePolicy(h, QSizePolicy::Fixed);
    }
    // The hint is the only size source, so a card sized from it wraps exactly this content size.
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QSize m_size;
    QColor m_color;
};

struct Host
{
    // Parenting makes the host delete the control. The control sits at (10, 10) at its hint size,
    // leaving room around it for shadows and glows.
    explicit Host(QWidget *control, QSize size = QSize(300, 120))
    {
        widget.resize(size);
        control->setParent(&widget);
        control->move(10, 10);
        control->resize(control->sizeHint());
    }
    // A scale above 1 renders at that device scale, so a logical point p is sampled at pixel p ×
    // scale.
    QImage render(bool dark, qreal scale = 1.0) { return probe::render(&widget, probe::bgFor(dark), scale); }
    QWidget widget;
};

// Truncates each coordinate toward zero rather than rounding, which for positive coordinates picks
// the pixel containing the point.
QPoint at(QPointF p) { return QPoint(int(p.x()), int(p.y())); }
} // namespace

class ViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Instant motion and a lime accent before each test, so renders show settled states in known
    // colours.
    void init()
    {
        TMotion::setInstant(true);
        AppSettings::shared().setThemeColor(QStringLiteral("lime"));
    }

    void cardFramesItsContent_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("padding");
        QTest::newRow("dark 14") << true << 14;
        QTest::newRow("light 14") << false << 14;
        QTest::newRow("light 0") << false << 0;
    }
    // A card's size is its content plus the padding on each side: 100 × 40 with padding 14 gives
    // 128 × 68. With padding, the middle of the left padding band shows the card fill, and (11,
    // 11) lies outside the 14-radius corner. With no padding, the content's top-left pixel must be
    // exact red, so nothing clips it.
    void cardFramesItsContent()
    {
        QFETCH(bool, dark);
        QFETCH(int, padding);
        const QColor red(200, 30, 30);
        auto *card = new TCard(dark, padding, new Block(QSize(100, 40), red));
        Host host(card);
        QCOMPARE(card->size(), QSize(100 + 2 * padding, 40 + 2 * padding));
        const QImage img = host.render(dark);
        if (padding > 0) {
            COMPARE_COLOR(img.pixelColor(10 + padding / 2, 10 + card->height() / 2),
                probe::over(TTheme(dark).cardBg(), probe::bgFor(dark)), 2);
            QVERIFY(probe::distance(img.pixelColor(11, 11), probe::bgFor(dark)) <= 2); // rounded by 14
        } else {
            COMPARE_COLOR(img.pixelColor(10, 10), red, 0); // content right at the edge, not clipped
        }
    }

    // In a 600-wide row, the card around fixed 80-wide content stays 100 wide (80 plus 10 on each
    // side), while the card around Expanding content takes the spare width.
    void cardGrowsOnlyWithItsContent()
    {
        QWidget host;
        auto *layout = new QHBoxLayout(&host);
        auto *fixed = new TCard(false, 10, new Block(QSize(80, 20), Qt::red));
        auto *stretchy = new TCard(false, 10, new Block(QSize(80, 20), Qt::blue, QSizePolicy::Expanding));
        layout->addWidget(fixed);
        layout->addWidget(stretchy);
        host.resize(600, 100);
        host.show();
        layout->activate();
        QCOMPARE(fixed->width(), 100);
        QVERIFY(stretchy->width() > 400);
    }

    // One bullet per user-perceived character, capped at 28. Forty letters give 28. An emoji with
    // its skin-tone modifier counts once, and e with a combining accent counts once.
    void fieldMasksPerCharacter_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("bullets");
        QTest::newRow("40 letters") << QString(40, QLatin1Char('k')) << 28;
        QTest::newRow("3 letters") << "abc" << 3;
        QTest::newRow("Cyrillic") << "Привет" << 6;
        QTest::newRow("emoji with skin tone") << QString::fromUtf8("👍🏽👍") << 2;
        QTest::newRow("combining accent") << QString::fromUtf8("e\u0301t") << 2;
        QTest::newRow("exactly 28") << QString(28, QLatin1Char('x')) << 28;
    }
    void fieldMasksPerCharacter()
    {
        QFETCH(QString, value);
        QFETCH(int, bullets);
        const TField field({ .value = value, .placeholder = "пусто", .secure = true });
        QCOMPARE(field.shownText(), QString(bullets, QChar(0x2022)));
    }

    void fieldColoursAndPlaceholder_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("secure");
        QTest::newRow("dark value") << true << "user@talvona.ru" << false;
        QTest::newRow("light value") << false << "user@talvona.ru" << false;
        QTest::newRow("light empty secure shows placeholder") << false << "" << true;
        QTest::newRow("dark empty") << true << "" << false;
    }
    // The field is 36 high. An empty value shows the placeholder, even when secure, in the dim
    // colour; a non-empty value is drawn in the text colour. x 230 of the 240-wide field, at mid
    // height, shows the input fill.
    void fieldColoursAndPlaceholder()
    {
        QFETCH(bool, dark);
        QFETCH(QString, value);
        QFETCH(bool, secure);
        auto *field = new TField({ .value = value, .placeholder = "Не задано", .secure = secure, .dark = dark });
        field->setFixedWidth(240);
        Host host(field);
        QCOMPARE(field->height(), 36);
        QCOMPARE(field->shownText(), value.isEmpty() ? QStringLiteral("Не задано") : value);
        const TTheme t(dark);
        const QColor fill = probe::over(t.inputBg(), probe::bgFor(dark));
        const QImage img = host.render(dark);
        COMPARE_COLOR(img.pixelColor(10 + 230, 10 + 18), fill, 2);
        // The sampled text area starts 12 in from the left and 8 down from the top.
        const QImage text = img.copy(10 + 12, 10 + 8, 200, 20);
        const int strong = probe::countNear(text, probe::over(t.text(), fill), 30);
        if (value.isEmpty()) {
            QCOMPARE(strong, 0); // dim, never the full text colour
            QVERIFY(probe::countNear(text, probe::over(t.textDim(), fill), 20) > 10);
        } else {
            QVERIFY(strong > 20);
        }
    }

    // A field given width 240 keeps it in a 900-wide row and stays 36 high; a field without a
    // width expands. Long text is cut to one line that ends before the 12-pixel right padding.
    void fieldKeepsToItsWidthAndOneLine()
    {
        QWidget host;
        auto *layout = new QHBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *field
            = new TField({ .value = QStringLiteral("Очень длинное значение, которое не помещается в поле шириной 240"),
                .dark = false,
                .width = 240 });
        auto *empty = new TField({ .dark = false });
        layout->addWidget(field);
        layout->addWidget(empty);
        host.resize(900, 60);
        host.show();
        layout->activate();
        QCOMPARE(field->width(), 240);
        QCOMPARE(field->height(), 36);
        QCOMPARE(empty->height(), 36);
        QVERIFY(empty->width() > 300); // without a width it takes what it is offered
        const QColor fill = probe::over(TTheme(false).inputBg(), probe::kLightBg);
        const QImage img = probe::render(field, probe::kLightBg);
        // Ink is measured inside the 1-pixel border so the edge is not counted as text.
        const QRect ink = probe::inkBounds(img.copy(1, 1, 238, 34), fill, 40);
        QVERIFY2(ink.right() + 1 <= 240 - 12, "cut with an ellipsis inside the padding");
        QVERIFY(ink.height() < 20); // one line
        // A field with neither a value nor a placeholder draws no ink.
        QCOMPARE(probe::inkBounds(probe::render(empty, probe::kLightBg).copy(1, 1, empty->width() - 2, 34),
                     probe::over(TTheme(false).inputBg(), probe::kLightBg), 40),
            QRect());
    }

    void chipDotColour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("ok"); // -1 none, 0 false, 1 true
        QTest::addColumn<bool>("tinted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ok wins over tint") << true << 1 << true << "green";
        QTest::newRow("bad wins over tint") << false << 0 << true << "red";
        QTest::newRow("neutral tinted") << true << -1 << true << "tint";
        QTest::newRow("neutral plain") << false << -1 << false << "accent";
    }
    // The dot is green or red whenever ok is set, whatever the tint; otherwise it is the tint,
    // else the accent. The dot is sampled 13 in from the chip's left at mid height. The chip's
    // right end shows its back: 5% white in dark, or ink (10, 18, 19) at alpha 10 in light.
    void chipDotColour()
    {
        QFETCH(bool, dark);
        QFETCH(int, ok);
        QFETCH(bool, tinted);
        QFETCH(QString, expected);
        const QColor tint(0x33, 0x66, 0xFF);
        auto *chip = new TChip("Статус", dark, ok < 0 ? std::nullopt : std::optional<bool>(ok == 1),
            tinted ? std::optional<QColor>(tint) : std::nullopt);
        Host host(chip);
        const TTheme t(dark);
        const QColor want = expected == "green" ? t.green()
            : expected == "red"                 ? t.red()
            : expected == "tint"                ? tint
                                                : t.accent();
        QCOMPARE(chip->dotColor(), want);
        const QImage img = host.render(dark);
        COMPARE_COLOR(img.pixelColor(10 + 13, 10 + chip->height() / 2), want, 10);
        const QColor back
            = probe::over(dark ? probe::alpha(probe::kWhite, 0.05) : QColor(10, 18, 19, 10), probe::bgFor(dark));
        COMPARE_COLOR(img.pixelColor(10 + chip->width() - 6, 10 + chip->height() / 2), back, 2);
        // The label is always in the text colour, whatever the dot.
        QVERIFY(
            probe::countNear(img.copy(10 + 22, 10, chip->width() - 30, chip->height()), probe::over(t.text(), back), 30)
            > 15);
    }

    void keyCapLooks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("gradient");
        QTest::newRow("dark neutral") << true << false;
        QTest::newRow("light neutral") << false << false;
        QTest::newRow("dark accent") << true << true;
        QTest::newRow("light accent") << false << true;
    }
    // The fill is sampled 3 in from the left at mid height. It is the accent when gradient is set,
    // 10% white over the dark background in dark, or opaque white in light. Labels are black on
    // the accent.
    void keyCapLooks()
    {
        QFETCH(bool, dark);
        QFETCH(bool, gradient);
        auto *cap = new TKeyCap("Ctrl", dark, gradient);
        Host host(cap);
        const TTheme t(dark);
        const QColor fill = gradient ? t.accent()
            : dark                   ? probe::over(probe::alpha(probe::kWhite, 0.1), probe::kDarkBg)
                                     : probe::kWhite;
        const QImage img = host.render(dark);
        COMPARE_COLOR(img.pixelColor(10 + 3, 10 + cap->height() / 2), fill, 2);
        const QColor fg = gradient ? probe::kBlack : probe::over(t.text(), fill);
        QVERIFY(probe::countNear(img.copy(10 + 8, 10 + 2, cap->width() - 16, cap->height() - 4), fg, 40) > 15);
        if (!gradient)
            QVERIFY(probe::distance(img.pixelColor(10 + cap->width() / 2, 10), fill) >= 2); // the hairline border
        // This pixel is 2 below the cap's bottom edge. The comparison of booleans requires a tint
        // here when gradient is set and none when it is not.
        const QColor below = img.pixelColor(10 + cap->width() / 2, 10 + cap->height() + 2);
        QCOMPARE(probe::distance(below, probe::bgFor(dark)) > 2, gradient); // glow only on the accent cap
    }

    // Content is laid out left to right: an 11-unit icon, a text label, then the caller's own
    // label. The first child sits at x 8 with a gap of 4 to the text. The added text gets a
    // fixed-pitch 11.5 px DemiBold font, and the cap is the own label's height plus 4.
    void keyCapContentAndFonts()
    {
        auto *cap = new TKeyCap(false);
        cap->addIcon(TIcon::command, 11);
        cap->addText("Super");
        auto *own = new QLabel("X");
        own->setFont(TFont::display(20, QFont::Bold));
        cap->addWidget(own);
        Host host(cap);
        cap->adjustSize();
        // Direct children only, taken in the order they were added.
        const QList<QWidget *> children = cap->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(children.size(), 3);
        QCOMPARE(children[1]->x() - (children[0]->x() + children[0]->width()), 4);
        QCOMPARE(children[0]->x(), 8);
        auto *text = qobject_cast<QLabel *>(children[1]);
        QVERIFY(QFontInfo(text->font()).fixedPitch());
        QVERIFY(qAbs(QFontInfo(text->font()).pixelSize() - 11.5) <= 0.5);
        QCOMPARE(text->font().weight(), QFont::DemiBold);
        QCOMPARE(QFontInfo(own->font()).pixelSize(), 20); // a child's own font wins
        QCOMPARE(cap->height(), own->height() + 4);
    }

    void logoGeometry_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("radius"); // -1: none given
        QTest::addColumn<qreal>("expectedRadius");
        QTest::addColumn<QRectF>("bar4");
        QTest::newRow("72") << 72.0 << -1.0 << 17.28 << QRectF(34, 16, 3.5, 40);
        QTest::newRow("36") << 36.0 << -1.0 << 8.64 << QRectF(17, 8, 1.75, 20);
        QTest::newRow("square corners") << 72.0 << 0.0 << 0.0 << QRectF(34, 16, 3.5, 40);
    }
    // The default corner radius is 0.24 of the size (72 → 17.28, 36 → 8.64), and an explicit 0
    // gives square corners. barRect(3, size) is the fourth bar: (34, 16, 3.5, 40) on the 72 grid,
    // halved at size 36.
    void logoGeometry()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, radius);
        QFETCH(qreal, expectedRadius);
        QFETCH(QRectF, bar4);
        auto *logo = new TLogo(size, radius < 0 ? std::nullopt : std::optional<qreal>(radius));
        QVERIFY(qAbs(logo->cornerRadius() - expectedRadius) < 1e-9);
        QCOMPARE(TLogo::barRect(3, size), bar4);
        Host host(logo);
        QCOMPARE(logo->size(), QSize(int(size), int(size)));
        // Rendered at 4× so that points 0.3 outside a bar edge land in pixels of their own.
        const qreal scale = 4;
        const QImage img = host.render(false, scale);
        const QColor accent = TTheme(false).accent();
        const QPointF origin(10, 10);
        auto px = [&](qreal x, qreal y) { return img.pixelColor(at((origin + QPointF(x, y)) * scale)); };
        // Bars are 85% black over the accent; just outside each bar edge is plain accent.
        COMPARE_COLOR(
            px(bar4.center().x(), bar4.center().y()), probe::over(probe::alpha(probe::kBlack, 0.85), accent), 3);
        COMPARE_COLOR(px(bar4.left() - 0.3, bar4.center().y()), accent, 3);
        COMPARE_COLOR(px(bar4.center().x(), bar4.top() - 0.3), accent, 3);
        COMPARE_COLOR(px(bar4.center().x(), bar4.bottom() + 0.3), accent, 3);
        // A point 0.2 of the radius in from each edge lies 0.8r × √2 ≈ 1.13r from the corner's
        // centre, outside the rounded corner, so the background shows there.
        if (expectedRadius > 0)
            COMPARE_COLOR(px(expectedRadius * 0.2, expectedRadius * 0.2), probe::kLightBg, 2);
        else
            COMPARE_COLOR(px(0.3, 0.3), accent, 2);
        // The bars span x = 16 to 55.5 of the 72 grid.
        const qreal s = size / 72;
        // s rescales coordinates on the 72 grid. 16.4 and 55.2 fall just inside the outer bars,
        // and 56 falls just past the last bar.
        COMPARE_COLOR(px(16.4 * s, 36 * s), probe::over(probe::alpha(probe::kBlack, 0.85), accent), 12);
        COMPARE_COLOR(px(55.2 * s, 36 * s), probe::over(probe::alpha(probe::kBlack, 0.85), accent), 12);
        COMPARE_COLOR(px(56 * s, 36 * s), accent, 12);
    }

    // At size 20 the box is 16.4 square (0.82 of the size) and the letter font is 14.4 px (0.72)
    // at ExtraBold weight; the name font has a spacing of -0.6.
    void boxedWordmarkMetrics()
    {
        auto *mark = new TBrandWordmark(20, true, true);
        Host host(mark);
        const QRectF box = mark->boxRect();
        QCOMPARE(box.size(), QSizeF(16.4, 16.4));
        QVERIFY(qAbs(QFontInfo(mark->letterFont()).pixelSize() - 14.4) <= 0.5);
        QCOMPARE(mark->letterFont().weight(), QFont::ExtraBold);
        QVERIFY(qAbs(mark->nameFont().letterSpacing() + 0.6) < 1.0 / 64);
        const qreal scale = 4;
        const QImage img = host.render(true, scale);
        const QColor accent = TTheme(true).accent();
        const QPointF boxAt = QPointF(10, 10) + box.topLeft();
        // Accent across the box's middle row, black letter strokes inside it.
        const int row = int((boxAt.y() + 3) * scale);
        // The accent must run for more than 15 of the box's 16.4 units along a row 3 below its
        // top.
        QCOMPARE(probe::runRight(img, int((boxAt.x() + 0.25) * scale), row, accent, 6) > int(15 * scale), true);
        QVERIFY(probe::countNear(img.copy(QRectF(boxAt * scale, box.size() * scale).toRect()), probe::kBlack, 30) > 40);
        // Its glow shows just below it.
        const QColor below = img.pixelColor(at((boxAt + QPointF(box.width() / 2, box.height() + 1.5)) * scale));
        QVERIFY(probe::distance(below, probe::kDarkBg) >= 4);
        // The box sits on the name's line: its middle is above the baseline.
        QVERIFY(box.center().y() < mark->baseline());
        // The box's bottom comes to within 2 of the baseline or lies below it.
        QVERIFY(box.bottom() > mark->baseline() - 2);
    }

    // Without the box there is no accent paint at all, only text-coloured pixels.
    void plainWordmarkHasNoBox()
    {
        auto *mark = new TBrandWordmark(20, false, false);
        Host host(mark);
        QVERIFY(mark->boxRect().isEmpty());
        QCOMPARE(probe::countNear(host.render(false), TTheme(false).accent(), 10), 0);
        QVERIFY(probe::countNear(host.render(false), TTheme(false).text(), 30) > 40);
    }

    void pillSelection_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("active");
        QTest::addColumn<int>("expected"); // -1: no pill raised
        QTest::newRow("dark second") << true << "record" << 1;
        QTest::newRow("light first") << false << "general" << 0;
        QTest::newRow("empty selection") << true << "" << -1;
        QTest::newRow("differs in case") << false << "Record" << -1;
    }
    // active must equal an id exactly, so an empty value or a case difference raises no pill. The
    // raised pill's right end shows the card fill, and its tile shows the accent with a black
    // glyph. Other pills show the background, a surface tile and a muted glyph.
    void pillSelection()
    {
        QFETCH(bool, dark);
        QFETCH(QString, active);
        QFETCH(int, expected);
        auto *nav = new TPillNav({ { .id = "general", .label = "Основные", .icon = TIcon::gear },
                                     { .id = "record", .label = "Запись", .icon = TIcon::mic },
                                     { .id = "about", .label = "О программе", .icon = TIcon::info } },
            active, dark);
        Host host(nav, QSize(300, 200));
        const TTheme t(dark);
        const QColor bg = probe::bgFor(dark);
        const QImage img = host.render(dark);
        for (int i = 0; i < 3; ++i) {
            const QRectF pill = nav->pillRect(i).translated(10, 10);
            const QRectF tile = nav->tileRect(i).translated(10, 10);
            const bool on = i == expected;
            const QColor back = on ? probe::over(t.cardBg(), bg) : bg;
            COMPARE_COLOR(img.pixelColor(int(pill.right()) - 4, int(pill.center().y())), back, 2);
            COMPARE_COLOR(img.pixelColor(int(tile.left()) + 2, int(tile.center().y())),
                on ? t.accent() : probe::over(t.surface(), back), 2);
            const QImage glyph = img.copy(tile.adjusted(5, 5, -5, -5).toRect());
            if (on)
                QVERIFY(probe::countNear(glyph, probe::kBlack, 40) > 8);
            else
                QVERIFY(probe::countNear(glyph, probe::over(t.textMuted(), probe::over(t.surface(), back)), 40) > 8);
        }
        // Pills hug their own labels.
        QVERIFY(nav->pillRect(2).width() > nav->pillRect(1).width());
    }

    // A tap 2 inside pill b's bottom-right corner selects it. A tap 2 past pill a's right edge,
    // still inside the widget, selects nothing. Tapping the active pill calls onChange again but
    // emits no signal, so taps holds "b" twice against one signal. setActive emits the signal
    // without calling onChange.
    void pillTapsAndOwnerChanges()
    {
        TPillNav nav({ { .id = "a", .label = "Первый", .icon = TIcon::gear },
                         { .id = "b", .label = "Второй пункт", .icon = TIcon::mic } },
            "a", false);
        nav.resize(nav.sizeHint());
        QStringList taps;
        nav.onChange = [&](const QString &id) { taps << id; };
        QSignalSpy spy(&nav, &TPillNav::activeChanged);
        // The far right of the pill's padding counts; beyond the pill does not.
        const QRectF b = nav.pillRect(1);
        QTest::mouseClick(&nav, Qt::LeftButton, {}, QPoint(int(b.right()) - 2, int(b.bottom()) - 2));
        QCOMPARE(nav.active(), QStringLiteral("b"));
        const QRectF a = nav.pillRect(0);
        QVERIFY(a.right() + 3 < nav.width());
        QTest::mouseClick(&nav, Qt::LeftButton, {}, QPoint(int(a.right()) + 2, int(a.center().y())));
        QCOMPARE(nav.active(), QStringLiteral("b"));
        QTest::mouseClick(&nav, Qt::LeftButton, {}, b.center().toPoint()); // already active
        QCOMPARE(taps, (QStringList { "b", "b" }));
        QCOMPARE(spy.count(), 1);
        nav.setActive("a"); // by the owner
        QCOMPARE(spy.count(), 2);
        QCOMPARE(taps.size(), 2);
    }

    void pillBadgeSitsOnTheTileCorner_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("inactive") << false;
        QTest::newRow("active") << true;
    }
    // The badge centre is 12 right of and 12 above the tile centre, and its radius is 3.5.
    // Sampling 2.75 out lands in the 1.5-wide ring (2 to 3.5). Sampling 3.9 out lands past the
    // badge: on the raised pill when active, on the window background when not.
    void pillBadgeSitsOnTheTileCorner()
    {
        QFETCH(bool, active);
        auto *nav = new TPillNav(
            { { .id = "x", .label = "Доступы", .icon = TIcon::lock, .showBadge = true } }, active ? "x" : "", true);
        Host host(nav);
        const qreal scale = 4;
        const QImage img = host.render(true, scale);
        const QPointF c = nav->tileRect(0).translated(10, 10).center() + QPointF(12, -12);
        const TTheme t(true);
        COMPARE_COLOR(img.pixelColor(at(c * scale)), t.red(), 3);
        // The ring (1.5 wide, card coloured) is drawn inside the badge's edge,
        // over its red; nothing of the badge beyond its 3.5 radius.
        COMPARE_COLOR(img.pixelColor(at((c + QPointF(0, 2.75)) * scale)), probe::over(t.cardBg(), t.red()), 6);
        const QColor base = active ? probe::over(t.cardBg(), probe::kDarkBg) : probe::kDarkBg;
        COMPARE_COLOR(img.pixelColor(at((c + QPointF(0, -3.9)) * scale)), base, 2);
    }

    // In light mode an inactive tile is 3% black over the background.
    void pillLightTiles()
    {
        auto *nav = new TPillNav(
            { { .id = "a", .label = "Один", .icon = TIcon::gear }, { .id = "b", .label = "Два", .icon = TIcon::mic } },
            "b", false);
        Host host(nav);
        const QImage img = host.render(false);
        const QRectF inactive = nav->tileRect(0).translated(10, 10);
        COMPARE_COLOR(img.pixelColor(int(inactive.left()) + 2, int(inactive.center().y())),
            probe::over(probe::alpha(probe::kBlack, 0.03), probe::kLightBg), 2);
    }

    // The row takes the full 500 width with an inset of 4 on each side: the title at x 4 and the
    // toggle ending at 496. Its height is the taller of title and toggle plus 24, and the two are
    // centred within a pixel of each other. The hint label is hidden when no hint is given.
    void rowLayout()
    {
        QWidget host;
        auto *layout = new QHBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *toggle = new TToggle(true, false);
        auto *row = new TRow("Звук готовности", std::nullopt, false, toggle);
        layout->addWidget(row);
        host.resize(500, 80);
        host.show();
        layout->activate();
        QCOMPARE(row->width(), 500);
        QVERIFY(row->hintLabel()->isHidden());
        QCOMPARE(row->titleLabel()->x(), 4);
        QCOMPARE(toggle->geometry().right() + 1, 500 - 4);
        QCOMPARE(row->height(), std::max(row->titleLabel()->height(), toggle->height()) + 24);
        QVERIFY(qAbs(row->titleLabel()->geometry().center().y() - toggle->geometry().center().y()) <= 1);
        QCOMPARE(QFontInfo(row->titleLabel()->font()).pixelSize(), 14); // 13.5 rounds up
        QCOMPARE(row->titleLabel()->font().weight(), QFont::Medium);
    }

    // A row with a hint reports height-for-width and is taller when narrower. The hint keeps its
    // full text, wraps, and uses the dark muted colour.
    void rowHintWrapsWhenNarrow()
    {
        const QString hint
            = QStringLiteral("Удерживайте клавишу, чтобы говорить, или нажмите дважды для длинной записи.");
        TRow row("Режим", hint, true, new TToggle(false, true));
        QVERIFY(row.hasHeightForWidth());
        QVERIFY(row.heightForWidth(300) > row.heightForWidth(900));
        QCOMPARE(row.hintLabel()->text(), hint); // never cut
        QVERIFY(row.hintLabel()->wordWrap());
        const QPalette pal = row.hintLabel()->palette();
        QCOMPARE(pal.color(QPalette::WindowText), TTheme(true).textMuted());
    }

    void headingEyebrow_data()
    {
        QTest::addColumn<QString>("eyebrow"); // "-": none
        QTest::addColumn<QString>("shown");
        QTest::newRow("lower case") << "Настройки"
                                    << "НАСТРОЙКИ";
        QTest::newRow("already upper") << "ЗАПИСЬ"
                                       << "ЗАПИСЬ";
        QTest::newRow("full mapping") << "straße"
                                      << "STRASSE";
        QTest::newRow("empty keeps its line") << ""
                                              << "";
        QTest::newRow("none") << "-"
                              << "-";
    }
    // The eyebrow is upper-cased with full case mapping, so ß becomes SS and the text can grow
    // longer. An empty eyebrow keeps its label, while "-" in the data means no eyebrow at all.
    // Without one, the height is the title's plus 18; with one it is at least 14 more (4 plus 10).
    // The title is 28 px.
    void headingEyebrow()
    {
        QFETCH(QString, eyebrow);
        QFETCH(QString, shown);
        TH1 heading("Запись", eyebrow == "-" ? std::nullopt : std::optional<QString>(eyebrow), false);
        heading.adjustSize();
        const int titleHeight = heading.titleLabel()->sizeHint().height();
        if (eyebrow == "-") {
            QVERIFY(!heading.eyebrowLabel());
            QCOMPARE(heading.sizeHint().height(), titleHeight + 18);
        } else {
            QCOMPARE(heading.eyebrowLabel()->text(), shown);
            QVERIFY(heading.sizeHint().height() >= titleHeight + 18 + 4 + 10);
        }
        QCOMPARE(QFontInfo(heading.titleLabel()->font()).pixelSize(), 28);
    }

    void hairlineAndDots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    // The hairline stretches to the full 400 width at 1 high. Its drawn colour must differ from
    // the background yet be no stronger than the full hairline colour over it.
    void hairlineAndDots()
    {
        QFETCH(bool, dark);
        QWidget host;
        auto *layout = new QHBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *line = new THairline(dark);
        layout->addWidget(line);
        host.resize(400, 20);
        host.show();
        layout->activate();
        QCOMPARE(line->width(), 400);
        QCOMPARE(line->height(), 1);
        const QColor drawn = probe::render(line, probe::bgFor(dark)).pixelColor(200, 0);
        const QColor full = probe::over(TTheme(dark).hairline(), probe::bgFor(dark));
        QVERIFY(probe::distance(drawn, probe::bgFor(dark)) >= 1);
        QVERIFY(probe::distance(drawn, probe::bgFor(dark)) <= probe::distance(full, probe::bgFor(dark)));

        // The dots give a 52 × 12 control. Centres at x 6, 26 and 46 carry fixed colours in both
        // appearances, and x 16, between the first two, shows the background.
        auto *dots = new TTrafficLights;
        Host dotsHost(dots);
        QCOMPARE(dots->size(), QSize(52, 12));
        const QImage img = dotsHost.render(dark);
        COMPARE_COLOR(img.pixelColor(10 + 6, 10 + 6), QColor(0xFF, 0x5F, 0x57), 1);
        COMPARE_COLOR(img.pixelColor(10 + 26, 10 + 6), QColor(0xFE, 0xBC, 0x2E), 1);
        COMPARE_COLOR(img.pixelColor(10 + 46, 10 + 6), QColor(0x28, 0xC8, 0x40), 1);
        COMPARE_COLOR(img.pixelColor(10 + 16, 10 + 6), probe::bgFor(dark), 1);
    }

    // Points are fractions of the 64 size. An invalid colour means the background must show there,
    // checked within 1; painted colours allow a difference of 10.
    void brandMarks_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QList<QPointF>>("points"); // in fractions of the size
        QTest::addColumn<QList<QColor>>("colours"); // invalid: the background shows
        const QColor none;
        const QColor coral = QColor::fromRgbF(0.941f, 0.416f, 0.416f);
        const QColor aubergine = QColor::fromRgbF(0.29f, 0.082f, 0.294f);
        QTest::newRow("asana") << "asana"
                               << QList<QPointF> { { 0.5, 0.23 }, { 0.21, 0.7 }, { 0.79, 0.7 }, { 0.5, 0.5 },
                                      { 0.04, 0.04 }, { 0.96, 0.96 } }
                               << QList<QColor> { coral, coral, coral, none, none, none };
        QTest::newRow("bitrix24") << "bitrix24"
                                  << QList<QPointF> { { 0.5, 0.03 }, { 0.5, 0.97 }, { 0.02, 0.02 }, { 0.12, 0.5 } }
                                  << QList<QColor> { QColor(0x2F, 0xC7, 0xF7), QColor(0x0C, 0x9A, 0xE5), none,
                                         QColor(0x1E, 0xB0, 0xEE) };
        QTest::newRow("slack") << "slack"
                               << QList<QPointF> { { 0.12, 0.88 }, { 0.585, 0.405 }, { 0.595, 0.585 }, { 0.415, 0.595 },
                                      { 0.405, 0.415 }, { 0.02, 0.02 } }
                               << QList<QColor> { aubergine, Qt::white, Qt::white, Qt::white, Qt::white, none };
        QTest::newRow("google drive") << "drive"
                                      << QList<QPointF> { { 0.5, 0.3 }, { 0.3, 0.75 }, { 0.7, 0.75 }, { 0.1, 0.2 },
                                             { 0.9, 0.2 }, { 0.5, 0.95 } }
                                      << QList<QColor> { QColor::fromRgbF(1, 0.769f, 0.176f),
                                             QColor::fromRgbF(0.102f, 0.459f, 0.949f),
                                             QColor::fromRgbF(0, 0.659f, 0.42f), none, none, none };
    }
    void brandMarks()
    {
        QFETCH(QString, mark);
        QFETCH(QList<QPointF>, points);
        QFETCH(QList<QColor>, colours);
        auto make = [&](qreal size) -> QWidget * {
            if (mark == "asana")
                return new AsanaMark(size);
            if (mark == "bitrix24")
                return new Bitrix24Mark(size);
            if (mark == "slack")
                return new SlackMark(size);
            return new GoogleDriveMark(size);
        };
        const qreal s = 64;
        QImage images[2];
        for (bool dark : { true, false }) {
            QWidget *w = make(s);
            Host host(w, QSize(100, 100));
            QCOMPARE(w->size(), QSize(64, 64));
            // images is indexed by the bool, so images[1] is the dark render and images[0] the
            // light. Each appearance gets a fresh mark and host, and both are destroyed at the end
            // of the iteration.
            images[dark] = host.render(dark).copy(10, 10, 64, 64);
            for (int i = 0; i < points.size(); ++i) {
                const QColor px = images[dark].pixelColor(at(points[i] * s));
                COMPARE_COLOR(
                    px, colours[i].isValid() ? colours[i] : probe::bgFor(dark), colours[i].isValid() ? 10 : 1);
            }
        }
        // Drawn the same in both appearances wherever the mark has paint.
        for (int i = 0; i < points.size(); ++i) {
            if (colours[i].isValid())
                QCOMPARE(images[0].pixelColor(at(points[i] * s)), images[1].pixelColor(at(points[i] * s)));
        }
        // Nothing at size 0: no room taken, nothing drawn.
        QWidget *none = make(0);
        QCOMPARE(none->sizeHint(), QSize(0, 0));
        QCOMPARE(none->minimumSize(), QSize(0, 0));
        // The size-0 mark has no parent, so it is deleted by hand.
        delete none;
    }

    void marksScaleWithSize()
    {
        // At 16 the Asana dots are 6.4 across.
        auto *asana = new AsanaMark(16);
        Host host(asana, QSize(40, 40));
        const qreal scale = 8;
        const QImage img = host.render(false, scale);
        const QColor coral = QColor::fromRgbF(0.941f, 0.416f, 0.416f);
        // The sample row lies 0.27 of the size above the centre: (10 + 8 − 4.32) × 8 = 109.44,
        // taken as row 109. That row passes through the upper dot, whose centre is at 0.23 of the
        // size.
        const int row = int((10 + 8 - 0.27 * 16) * scale);
        int left = 0;
        while (left < img.width() && probe::distance(img.pixelColor(left, row), coral) > 40)
            ++left;
        // The scan from the left stops at the first coral pixel. The run from there must be within
        // 2 of 6.4 × 8 = 51.2 pixels.
        const int width = probe::runRight(img, left, row, coral, 60);
        QVERIFY2(qAbs(width - 6.4 * scale) <= 2, qPrintable(QString::number(width)));
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(ViewsTest)
#include "ViewsTest.moc"
