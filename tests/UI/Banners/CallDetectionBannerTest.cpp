/*
 * Tests CallDetectionBannerView offscreen: its texts when the detection is sure and when it only
 * guesses, that each of its three buttons runs its own callback, its layout at fixed measures for
 * short and long names, and screenshots in light and dark. initTestCase installs a
 * FakeSystemAppearance once and keeps a raw pointer, so screenshot can switch it per row before
 * building a view. Screenshots are rendered at scale 2 over a flat desktop colour with PixelProbe,
 * saved beside the test binary and sampled at doubled coordinates.
 */
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TMotion.h"
#include "DesignSystem/Theme/TTheme.h"
#include "FakeSystemAppearance.h"
#include "PixelProbe.h"
#include "TestSupport.h"
#include "UI/Banners/CallDetectionBannerView.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>

namespace {
// The unique_ptr is moved into SystemAppearance::install; this raw pointer is kept only to switch
// between light and dark.
FakeSystemAppearance *g_appearance = nullptr;

// Screenshots are written beside the test executable.
QString pngPath(const QString &name) { return QDir(QCoreApplication::applicationDirPath()).filePath(name); }

// A child's rectangle in the banner's coordinates, for comparing against cardRect().
QRect inBanner(QWidget *w, QWidget *banner) { return QRect(w->mapTo(banner, QPoint()), w->size()); }
} // namespace

// The offer to record a call: its texts for each kind of detection, its
// three actions, its measures and how it looks in both appearances.
class CallDetectionBannerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        auto appearance = std::make_unique<FakeSystemAppearance>(false);
        g_appearance = appearance.get();
        SystemAppearance::install(std::move(appearance));
        TMotion::setInstant(true);
        TIconPainter::setThemeIconsEnabled(false);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<bool>("high");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("mute");
        // With high true the title names the app; with false the title is generic, and the app is
        // still named in the mute link.
        QTest::newRow("call application") << "Zoom" << true << "Идёт созвон в Zoom"
                                          << "Не предлагать для Zoom";
        QTest::newRow("browser in front") << "Firefox" << false << "Похоже, идёт звонок"
                                          << "Не предлагать для Firefox";
        // The name is carried unchanged, tags included, into both the title and the mute text.
        QTest::newRow("markup stays text") << "<i>X</i>" << true << "Идёт созвон в <i>X</i>"
                                           << "Не предлагать для <i>X</i>";
    }

    void texts()
    {
        QFETCH(QString, app);
        QFETCH(bool, high);
        QFETCH(QString, title);
        QFETCH(QString, mute);
        // Empty callbacks are enough, as only texts are read.
        CallDetectionBannerView view(app, high, {}, {}, {});
        view.resize(view.sizeHint());
        view.show();
        QCOMPARE(view.titleLabel()->text(), title);
        // shownTitle is the text actually drawn after any elision; these names are short enough to
        // equal the full title.
        QCOMPARE(view.shownTitle(), title);
        QCOMPARE(view.subtitleLabel()->text(), QStringLiteral("Записать встречу?"));
        QCOMPARE(view.muteButton()->text(), mute);
        QCOMPARE(view.recordButton()->text(), QStringLiteral("Записать"));
        QCOMPARE(view.dismissButton()->text(), QStringLiteral("Скрыть"));
    }

    void eachButtonRunsItsAction()
    {
        QStringList calls;
        CallDetectionBannerView view(
            "Zoom", true, [&] { calls << "record"; }, [&] { calls << "dismiss"; }, [&] { calls << "mute"; });
        view.resize(view.sizeHint());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::mouseClick(view.recordButton(), Qt::LeftButton);
        QTest::mouseClick(view.dismissButton(), Qt::LeftButton);
        QTest::mouseClick(view.muteButton(), Qt::LeftButton);
        // The list keeps the order of the calls, so two swapped callbacks would fail here.
        QCOMPARE(calls.join(';'), QStringLiteral("record;dismiss;mute"));
    }

    // 380 points of card inside an 8-point margin; nothing overlaps or leaves
    // the card, however long the application's name.
    void geometry_data()
    {
        QTest::addColumn<QString>("app");
        QTest::newRow("short") << "Zoom";
        QTest::newRow("long") << "Cisco Webex Meetings Enterprise Edition for Large Organisations";
    }

    void geometry()
    {
        QFETCH(QString, app);
        CallDetectionBannerView view(app, true, {}, {}, {});
        view.resize(view.sizeHint());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // 396 = 380 of card + 8 of margin on each side; the height is likewise the card's height +
        // 16.
        QCOMPARE(view.width(), 396);
        QCOMPARE(view.cardRect().width(), 380);
        QCOMPARE(view.cardRect().topLeft(), QPoint(8, 8));
        QCOMPARE(view.height(), view.cardRect().height() + 16);
        QCOMPARE(view.recordButton()->height(), 30);
        QCOMPARE(view.dismissButton()->height(), 26);

        const QRect card = view.cardRect();
        QList<QWidget *> parts { view.titleLabel(), view.subtitleLabel(), view.muteButton(), view.recordButton(),
            view.dismissButton() };
        for (QWidget *w : parts)
            QVERIFY2(card.contains(inBanner(w, &view)), w->metaObject()->className());
        const int textRight = std::max({ inBanner(view.titleLabel(), &view).right(),
            inBanner(view.subtitleLabel(), &view).right(), inBanner(view.muteButton(), &view).right() });
        // At least 8 points separate the widest text from the record button's left edge.
        QVERIFY2(textRight + 8 <= inBanner(view.recordButton(), &view).left(), "texts run into the buttons");
        // The subtitle and the record button are never narrower than their size hints.
        QVERIFY(view.subtitleLabel()->width() >= view.subtitleLabel()->sizeHint().width());
        QVERIFY(view.recordButton()->width() >= view.recordButton()->sizeHint().width());

        // The title keeps to one line, cut short when needed; the mute link
        // shows the whole name, on more lines when needed.
        QCOMPARE(view.titleLabel()->height(), view.titleLabel()->sizeHint().height());
        const QFontMetrics fm(view.titleLabel()->font());
        QVERIFY(fm.horizontalAdvance(view.shownTitle()) <= view.titleLabel()->width());
        // tooLong is measured on the full text; exactly when it is true, the drawn title must end
        // in an ellipsis, U+2026.
        const bool tooLong = fm.horizontalAdvance(view.titleLabel()->text()) > view.titleLabel()->width();
        QCOMPARE(view.shownTitle().endsWith(QChar(0x2026)), tooLong);
        // Ties the cut to this data: the four-letter name fits and the long name, over 20
        // characters, is cut.
        QCOMPARE(tooLong, app.size() > 20);
        const QFontMetrics mm(view.muteButton()->font());
        // The height word wrap needs at the button's width, measured in a box 10000 tall so the
        // height never limits it.
        const QRect needed = mm.boundingRect(
            QRect(0, 0, view.muteButton()->width(), 10000), Qt::TextWordWrap, view.muteButton()->text());
        QVERIFY(view.muteButton()->height() >= needed.height());
    }

    void screenshot_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("high");
        QTest::newRow("light") << false << true;
        QTest::newRow("dark") << true << true;
        QTest::newRow("light browser") << false << false;
        QTest::newRow("dark browser") << true << false;
    }

    void screenshot()
    {
        QFETCH(bool, dark);
        QFETCH(bool, high);
        g_appearance->setDark(dark);
        CallDetectionBannerView view(high ? "Zoom" : "Firefox", high, {}, {}, {});
        // A view built after setDark reports that appearance.
        QCOMPARE(view.dark(), dark);
        view.resize(view.sizeHint());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // A flat desktop colour shows through the translucent margin, darker for the dark rows.
        const QColor desktop = dark ? QColor(40, 44, 52) : QColor(214, 218, 224);
        // Rendered at 2x, so every logical point below is doubled before a pixel is read.
        const QImage img = probe::render(&view, desktop, 2.0);
        const QString name
            = QStringLiteral("call-banner-%1%2@2x.png").arg(dark ? "dark" : "light", high ? "" : "-browser");
        QVERIFY(img.save(pngPath(name)));

        const TTheme t(dark);
        // The card's ground, the accent tile and the accent "Записать".
        const QRect card = view.cardRect();
        COMPARE_COLOR(
            img.pixelColor((card.topLeft() + QPoint(card.width() / 2, 3)) * 2), probe::over(t.windowBg(), desktop), 12);
        // A point 12 + 17 in from the card's left at mid-height; the pixel read is 10 logical
        // points up and left of it, 20 at 2x.
        const QPoint tile(card.left() + 12 + 17, card.center().y());
        COMPARE_COLOR(img.pixelColor(tile * 2 + QPoint(-20, -20)), t.accent(), 12);
        const QRect record = inBanner(view.recordButton(), &view);
        // 6 points into the record button, at its vertical centre.
        COMPARE_COLOR(img.pixelColor(QPoint(record.left() + 6, record.center().y()) * 2), t.accent(), 12);
        // The shadow margin around the card lets the desktop through.
        COMPARE_COLOR(img.pixelColor(1, 1), desktop, 16);
        // Each text has ink where it is drawn.
        for (QWidget *w : QList<QWidget *> { view.titleLabel(), view.subtitleLabel(), view.muteButton() }) {
            const QRect r = inBanner(w, &view);
            const QImage part = img.copy(QRect(r.topLeft() * 2, r.size() * 2));
            // Each label's area, cut from the 2x image, must give non-empty ink bounds against the
            // window colour, or the text was not drawn.
            QVERIFY2(!probe::inkBounds(part, t.windowBg(), 40).isEmpty(), w->metaObject()->className());
        }
        // Back to light, so the next row and any later test start from the installed appearance.
        g_appearance->setDark(false);
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(CallDetectionBannerTest)
#include "CallDetectionBannerTest.moc"
