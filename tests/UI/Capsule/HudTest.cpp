/*
 * Tests RecordingHUD, the pill-shaped capsule shown while recording and processing. It covers its
 * timer text, the child views it builds for each state and layout setting, its pill geometry per
 * size class, how it reacts to settings changed while shown, and screenshots checked by colour.
 * The HUD follows hudSize, hudStyle, hudMinimal and themeColor in AppSettings::shared(), reshaping
 * or recolouring when they change, so init removes those keys to start every test from the
 * defaults. Screenshots render the widget over a mid-grey desk and are saved in capsule-shots
 * under the build folder.
 */
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Icons/TIconView.h"
#include "DesignSystem/Theme/AccentTheme.h"
#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TMotion.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"
#include "UI/Capsule/BloomSpinner.h"
#include "UI/Capsule/LiveBars.h"
#include "UI/Capsule/LiveDot.h"
#include "UI/Capsule/RecordingHUD.h"
#include "UI/Capsule/RecordingHUDPanel.h"
#include "UI/Capsule/WaveCurve.h"
#include "UI/Capsule/WaveDots.h"

#include <QDir>
#include <QPainter>
#include <QSettings>

#include <cmath>

// Lets RecordingHUDState travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(RecordingHUDState)

namespace {
using State = RecordingHUDState;
// Mid-grey, so both the darker pill and a tinted glow differ from it.
const QColor kDesk(0x80, 0x80, 0x80);

QImage shot(QWidget *w)
{
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(kDesk);
    // Draws the children but not the widget's own background, so translucent parts show the grey
    // desk beneath.
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// The pill's fill over the grey desk: rgb(14,18,20) at 0.86.
QColor pillOverDesk()
{
    const qreal a = 0.86;
    // Source-over by hand: each channel is fill × 0.86 + desk × 0.14, rounded; red is 14 × 0.86 +
    // 128 × 0.14 = 12.04 + 17.92 = 29.96, so 30.
    return QColor(int(std::lround(14 * a + 0x80 * (1 - a))), int(std::lround(18 * a + 0x80 * (1 - a))),
        int(std::lround(20 * a + 0x80 * (1 - a))));
}

int dist(const QColor &a, const QColor &b)
{
    // The largest difference on any one channel, ignoring alpha.
    return std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
}

// Which views the pill holds, left to right.
QString items(const RecordingHUD &hud)
{
    // Only direct children, so parts inside a child view are not listed.
    QList<QWidget *> kids = hud.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Sorted by centre x to read left to right.
    std::sort(kids.begin(), kids.end(),
        [](QWidget *a, QWidget *b) { return a->geometry().center().x() < b->geometry().center().x(); });
    QStringList names;
    for (QWidget *w : kids)
        names << QString::fromLatin1(w->metaObject()->className());
    // The text is taken from shownText and always listed last, whatever its place.
    if (!hud.shownText().isEmpty())
        names << QStringLiteral("text");
    return names.join(QLatin1Char(','));
}

int whitePixels(const QImage &img, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // A pixel counts as white when all three channels are above 200.
            n += c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }
    return n;
}

void resetSettings()
{
    // Removes the keys rather than writing values, so the HUD sees defaults from the table.
    for (const char *key : { "hudSize", "hudStyle", "hudPosition", "hudMinimal", "showHUD", "themeColor" })
        UserDefaults::remove(QString::fromLatin1(key));
}
} // namespace

class HudTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TMotion::setInstant(true);
        TIconPainter::setThemeIconsEnabled(false);
        // The folder for the screenshots is created once, under the build folder.
        QDir().mkpath(QStringLiteral(QT_TESTCASE_BUILDDIR "/capsule-shots"));
    }
    void init() { resetSettings(); }

    void formatTimer_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0 << QStringLiteral("00:00");
        QTest::newRow("truncated, not rounded") << 9.99 << QStringLiteral("00:09");
        // Seconds are truncated, so 65.9 s is 65 s, 01:05; hours are never shown, so 6000 s gives
        // 100:00, and a negative time shows 00:00.
        QTest::newRow("past a minute") << 65.9 << QStringLiteral("01:05");
        QTest::newRow("an hour stays minutes") << 3600.0 << QStringLiteral("60:00");
        QTest::newRow("three digits of minutes") << 6000.0 << QStringLiteral("100:00");
        QTest::newRow("negative clock") << -1.0 << QStringLiteral("00:00");
    }
    void formatTimer()
    {
        QFETCH(double, elapsed);
        QFETCH(QString, text);
        QCOMPARE(RecordingHUD::formatTimer(elapsed), text);
    }

    // What the pill holds in each state and layout.
    void content_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("minimal");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("text");
        QTest::newRow("recording full bars") << State::recording(65.9) << false << "bars"
                                             << "LiveDot,LiveBars,text"
                                             << "01:05";
        QTest::newRow("recording full wave") << State::recording(3) << false << "wave"
                                             << "LiveDot,WaveCurve,text"
                                             << "00:03";
        QTest::newRow("recording full dots") << State::recording(3) << false << "dots"
                                             << "LiveDot,WaveDots,text"
                                             << "00:03";
        // In the minimal layout only the live view remains, with no dot and no text.
        QTest::newRow("recording minimal") << State::recording(3) << true << "bars"
                                           << "LiveBars"
                                           << "";
        // An unknown style falls back to bars.
        QTest::newRow("recording, unknown style") << State::recording(3) << true << "fancy"
                                                  << "LiveBars"
                                                  << "";
        QTest::newRow("transcribing full") << State::transcribing() << false << "bars"
                                           << "BloomSpinner,text"
                                           << "Транскрибируем…";
        QTest::newRow("cleaning full") << State::cleaning() << false << "bars"
                                       << "BloomSpinner,text"
                                       << "Подготавливаем…";
        QTest::newRow("transcribing minimal") << State::transcribing() << true << "bars"
                                              << "BloomSpinner"
                                              << "";
        // An error shows an icon view and the message itself.
        QTest::newRow("error full") << State::error(QStringLiteral("Нет сети")) << false << "bars"
                                    << "TIconView,text"
                                    << "Нет сети";
        QTest::newRow("error minimal") << State::error(QStringLiteral("Нет сети")) << true << "bars"
                                       << "TIconView"
                                       << "";
        // Idle builds no child, and its pill rect is empty (checked below).
        QTest::newRow("idle") << State::idle() << false << "bars"
                              << ""
                              << "";
    }
    void content()
    {
        QFETCH(State, state);
        QFETCH(bool, minimal);
        QFETCH(QString, style);
        QFETCH(QString, expected);
        QFETCH(QString, text);
        // Both settings are written before the HUD is built.
        AppSettings::shared().setHudMinimal(minimal);
        AppSettings::shared().setHudStyle(style);
        RecordingHUD hud(nullptr);
        hud.setState(state);
        QCOMPARE(items(hud), expected);
        QCOMPARE(hud.shownText(), text);
        // Only the idle state gives an empty pill.
        QCOMPARE(hud.pillRect().isEmpty(), state.kind == State::Kind::Idle);
    }

    // The pill's size per size class, and where the views sit in it.
    void geometry_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("minimal");
        QTest::addColumn<double>("pillHeight");
        QTest::addColumn<double>("pillWidth"); // 0: not checked
        // Minimal widths are a fixed width per size class plus height/3 on each side; small: 49.6
        // + 2 × 28 / 3 ≈ 68.27.
        QTest::newRow("small minimal bars") << "small" << true << 28.0 << 49.6 + 2 * 28 / 3.0;
        QTest::newRow("medium minimal bars") << "medium" << true << 34.0 << 68.2 + 2 * 34 / 3.0;
        QTest::newRow("large minimal bars") << "large" << true << 44.0 << 86.8 + 2 * 44 / 3.0;
        // An unrecognised size gives the medium numbers.
        QTest::newRow("unknown size is medium") << "huge" << true << 34.0 << 68.2 + 2 * 34 / 3.0;
        QTest::newRow("small full") << "small" << false << 28.0 << 0.0;
        QTest::newRow("large full") << "large" << false << 44.0 << 0.0;
    }
    void geometry()
    {
        QFETCH(QString, size);
        QFETCH(bool, minimal);
        QFETCH(double, pillHeight);
        QFETCH(double, pillWidth);
        AppSettings::shared().setHudSize(size);
        AppSettings::shared().setHudMinimal(minimal);
        RecordingHUD hud(nullptr);
        // A 480 × 76 frame, so the pill must be centred at (240, 38).
        hud.resize(480, 76);
        hud.setState(State::recording(12));
        const QRectF pill = hud.pillRect();
        QCOMPARE(pill.height(), pillHeight);
        QCOMPARE(pill.center(), QPointF(240, 38));
        if (pillWidth > 0)
            QVERIFY2(std::abs(pill.width() - pillWidth) < 0.01, qPrintable(QString::number(pill.width())));
        // Every item lies inside the pill, left to right, the padding kept.
        for (QWidget *w : hud.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const qreal cx = w->geometry().center().x();
            // Each child's centre lies inside the pill less the height/3 padding on both sides,
            // and within a point of the pill's vertical centre.
            QVERIFY(cx > pill.left() + pillHeight / 3 && cx < pill.right() - pillHeight / 3);
            QVERIFY(std::abs(w->geometry().center().y() - pill.center().y()) <= 1);
        }
    }

    // A long message stays on one line, cut at the end, and the pill never
    // outgrows the capsule.
    void longErrorIsCut()
    {
        AppSettings::shared().setHudMinimal(false);
        AppSettings::shared().setHudSize(QStringLiteral("large"));
        RecordingHUD hud(nullptr);
        // Repeated four times, the message is far wider than the 480-point frame.
        const QString message = QStringLiteral("Не удалось распознать запись: сервер вернул ошибку. ").repeated(4);
        hud.setState(State::error(message));
        // Cut with U+2026, and the visible part must be a prefix of the message.
        QVERIFY(hud.shownText().endsWith(QChar(0x2026)));
        QVERIFY(message.startsWith(hud.shownText().chopped(1)));
        // The pill grows with the long text, to over 400, but never past the 480 frame.
        QVERIFY2(hud.pillRect().width() <= 480, qPrintable(QString::number(hud.pillRect().width())));
        QVERIFY(hud.pillRect().width() > 400);
    }

    // Changing a setting while the capsule is shown reshapes it at once; the
    // accent recolours the live views.
    void settingsReshapeAShownCapsule()
    {
        RecordingHUD hud(nullptr);
        hud.setState(State::recording(1));
        // Default size gives a pill 28 high, with a LiveBars view.
        QCOMPARE(hud.pillRect().height(), 28.0);
        QVERIFY(hud.findChild<LiveBars *>());
        AppSettings::shared().setHudSize(QStringLiteral("large"));
        // The same shown HUD reshapes at once to the large height.
        QCOMPARE(hud.pillRect().height(), 44.0);
        AppSettings::shared().setHudStyle(QStringLiteral("wave"));
        // A new style replaces the LiveBars with a WaveCurve.
        QVERIFY(!hud.findChild<LiveBars *>());
        QVERIFY(hud.findChild<WaveCurve *>());
        AppSettings::shared().setHudMinimal(false);
        QCOMPARE(hud.shownText(), QStringLiteral("00:01"));

        AppSettings::shared().setThemeColor(QStringLiteral("teal"));
        // The accent follows themeColor, compared with the hex colour of the matching AccentTheme.
        const QColor teal = colorFromHex(AccentTheme(AccentTheme::Teal).hex());
        QCOMPARE(hud.accent(), teal);
        // Back to lime, so the tests after this one see the default accent.
        AppSettings::shared().setThemeColor(QStringLiteral("lime"));
        QCOMPARE(hud.accent(), colorFromHex(AccentTheme(AccentTheme::Lime).hex()));
    }

    // A tick of the clock keeps the live views (their animations run on); a
    // new phase builds new ones.
    void ticksKeepTheViewsPhasesReplaceThem()
    {
        AppSettings::shared().setHudMinimal(false);
        RecordingHUD hud(nullptr);
        hud.setState(State::recording(0.1));
        // A QPointer turns null when its view is deleted, which is how a replaced view shows.
        QPointer<LiveDot> dot = hud.findChild<LiveDot *>();
        hud.setState(State::recording(0.2));
        // A new time within the same recording keeps the same LiveDot.
        QCOMPARE(hud.findChild<LiveDot *>(), dot.data());
        hud.setState(State::transcribing());
        QVERIFY(dot.isNull());
        QPointer<BloomSpinner> spinner = hud.findChild<BloomSpinner *>();
        hud.setState(State::cleaning());
        // Even from transcribing to cleaning, both spinner states, a fresh spinner is built.
        QVERIFY(spinner.isNull());
        QVERIFY(hud.findChild<BloomSpinner *>());
    }

    // With nothing ever written, the view and the panel take their size and
    // position from the one table of defaults: small, at the bottom.
    void freshSettingsAgree()
    {
        // No size has been stored, so the HUD and the panel must both use the defaults table.
        QVERIFY(!QSettings().contains(QStringLiteral("hudSize")));
        RecordingHUD hud(nullptr);
        hud.setState(State::recording(1));
        QCOMPARE(hud.pillRect().height(), 28.0);
        // Placement on a 1280 × 800 screen whose free area is 1280 × 760, with the default size
        // and position.
        const QRect panel = RecordingHUDPanel::placement(QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 760),
            AppSettings::shared().hudSize(), AppSettings::shared().hudPosition());
        // 480 wide and centred, (1280 - 480) / 2 = 400; 60 high, with its bottom 6 above the free
        // area's bottom, so y = 760 - 6 - 60 = 694.
        QCOMPARE(panel, QRect(400, 760 - 6 - 60, 480, 60));
    }

    // Screenshots of every state and style, checked for what a person sees:
    // the dark pill, white text or marks in it, the accent in the live view
    // and a glow of the accent around the pill.
    void screenshots_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("minimal");
        QTest::addColumn<bool>("whiteInPill");
        QTest::addColumn<bool>("accentInPill");
        // 18 recording rows, 3 sizes × 3 styles × minimal or full; white is expected only in the
        // full layout, and the accent always.
        for (const char *size : { "small", "medium", "large" })
            for (const char *style : { "bars", "wave", "dots" })
                for (bool minimal : { true, false })
                    QTest::addRow("recording-%s-%s-%s", size, style, minimal ? "minimal" : "full")
                        << State::recording(65.9) << size << style << minimal << !minimal << true;
        for (bool minimal : { true, false }) {
            const char *layout = minimal ? "minimal" : "full";
            QTest::addRow("transcribing-%s", layout) << State::transcribing() << "medium"
                                                     << "bars" << minimal << !minimal << true;
            QTest::addRow("cleaning-%s", layout) << State::cleaning() << "medium"
                                                 << "bars" << minimal << !minimal << true;
            // Error rows expect white in both layouts and no accent.
            QTest::addRow("error-%s", layout)
                << State::error(QStringLiteral("Нет доступа к микрофону. Разрешите его в настройках системы."))
                << "medium"
                << "bars" << minimal << true << false;
        }
    }
    void screenshots()
    {
        QFETCH(State, state);
        QFETCH(QString, size);
        QFETCH(QString, style);
        QFETCH(bool, minimal);
        QFETCH(bool, whiteInPill);
        QFETCH(bool, accentInPill);
        AppSettings::shared().setHudSize(size);
        AppSettings::shared().setHudStyle(style);
        AppSettings::shared().setHudMinimal(minimal);
        RecordingHUD hud(nullptr);
        // The frame height comes from the size class, as the image height check below requires.
        hud.resize(480, int(HUDStyle::sizeClass(size).frameHeight));
        hud.setState(state);
        // Fixed levels of 0.6 across 32 values make every live view draw the same marks in each
        // shot.
        for (auto *w : hud.findChildren<LiveBars *>())
            w->setLevels(QList<float>(32, 0.6f));
        for (auto *w : hud.findChildren<WaveCurve *>())
            w->setLevels(QList<float>(32, 0.6f));
        for (auto *w : hud.findChildren<WaveDots *>())
            w->setLevels(QList<float>(32, 0.6f));
        const QImage img = shot(&hud);
        img.save(QStringLiteral(QT_TESTCASE_BUILDDIR "/capsule-shots/%1.png")
                     .arg(QString::fromLatin1(QTest::currentDataTag())));

        const QRect pill = hud.pillRect().toAlignedRect();
        QCOMPARE(img.height(), int(HUDStyle::sizeClass(size).frameHeight));
        // Pill fill near its top, clear of the views inside.
        const QColor fill = img.pixelColor(pill.center().x(), pill.top() + 2);
        // Within 6 per channel of the hand-blended pill colour.
        QVERIFY2(dist(fill, pillOverDesk()) <= 6, qPrintable(fill.name()));
        // Above the pill the accent glow tints the desk towards the accent.
        const QColor accent = colorFromHex(AccentTheme::current().hex());
        // Pixel (240, 1) is at the top centre of the frame, above the pill.
        const QColor glow = img.pixelColor(240, 1);
        // The glow must shift the desk by at least 4 but less than 60 on its most changed channel.
        QVERIFY2(dist(glow, kDesk) >= 4 && dist(glow, kDesk) < 60, qPrintable(glow.name()));
        // Where the accent differs from the desk by more than 40 on a channel, the glow must lie
        // on the same side of the desk as the accent; an accent red above 128 needs a glow red
        // above 128.
        const int channels[3][3] = { { accent.red(), glow.red(), kDesk.red() },
            { accent.green(), glow.green(), kDesk.green() }, { accent.blue(), glow.blue(), kDesk.blue() } };
        for (const auto &c : channels)
            if (std::abs(c[0] - c[2]) > 40)
                QVERIFY2((c[1] > c[2]) == (c[0] > c[2]), qPrintable(glow.name()));
        // The far corners of the capsule frame stay nearly clear.
        QVERIFY(dist(img.pixelColor(0, 0), kDesk) < 12);

        // Inset by the side padding of height/3 and by 2 points top and bottom, so only content
        // inside the pill is counted.
        const QRect inner = pill.adjusted(int(pill.height() / 3), 2, -int(pill.height() / 3), -2);
        // More than 6 nearly white pixels means text or white marks are shown.
        QCOMPARE(whitePixels(img, inner) > 6, whiteInPill);
        int accentPixels = 0;
        for (int y = inner.top(); y <= inner.bottom(); ++y)
            for (int x = inner.left(); x <= inner.right(); ++x)
                accentPixels += dist(img.pixelColor(x, y), accent) < 40;
        // More than 4 pixels within 40 of the accent means the live view or spinner draws in it.
        QCOMPARE(accentPixels > 4, accentInPill);
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(HudTest)
#include "HudTest.moc"
