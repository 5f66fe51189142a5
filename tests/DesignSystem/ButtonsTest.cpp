/*
 * Drives the design-system controls in an offscreen window and checks both their behaviour and
 * their pixels. It covers the text button's confirmation text, timing, looks and sizes, and the
 * icon button's fills and success bubble. It also covers the brand buttons' size, border and
 * loading state, and the update banner's text, callbacks and layout. Host places each control at a
 * fixed point in a bare window, and the probe helpers render it over a known backdrop, so colours
 * are compared after blending onto that backdrop. Before every test, init makes motion instant,
 * puts the clock under manual control and resets the theme colour, so TClock::advance decides when
 * a confirmation ends.
 */
#include "DesignSystem/Brand/AsanaBrandButton.h"
#include "DesignSystem/Brand/SlackBrandButton.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TIconBtn.h"
#include "DesignSystem/Controls/TSuccessBubble.h"
#include "DesignSystem/Controls/UpdateBanner.h"
#include "DesignSystem/Theme/TClock.h"
#include "DesignSystem/Theme/TMotion.h"
#include "DesignSystem/Theme/TTheme.h"
#include "PixelProbe.h"
#include "Storage/Settings/AppSettings.h"
#include "TestSupport.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>

namespace {
// A window with the control at (20, 50): room for glows and for the bubble.
struct Host
{
    // The window takes the control as a child, then owns and deletes it; the control is sized to
    // its own size hint and the window is shown. The default spot (20, 50) leaves rows above for
    // the bubble and rows below for the glow.
    explicit Host(QWidget *control, QSize size = QSize(260, 100), QPoint at = QPoint(20, 50))
    {
        widget.resize(size);
        control->setParent(&widget);
        control->move(at);
        control->resize(control->sizeHint());
        widget.show();
    }
    // Renders the whole window over the dark or light backdrop, so pixel positions are window
    // coordinates: a control pixel (x, y) sits at (20 + x, 50 + y).
    QImage render(bool dark) { return probe::render(&widget, probe::bgFor(dark)); }
    QWidget widget;
};
} // namespace

class ButtonsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test. realTimerEndsTheConfirmation switches the manual clock off and
    // brandButtonAccentBorderFollowsTheAccent changes the theme colour, and both changes are
    // undone here.
    void init()
    {
        TMotion::setInstant(true);
        TClock::setManual(true);
        AppSettings::shared().setThemeColor(QStringLiteral("lime"));
    }

    void confirmationText_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("successTitle"); // "-" for none
        QTest::addColumn<QString>("expected");
        // In the rows, a title with a form of "copy" in any case gives the copy confirmation, a
        // paste title gives the paste one, and anything else gives the generic one. Copy is
        // checked first. A given success title replaces the result, even when it is empty.
        QTest::newRow("copy") << "Копировать"
                              << "-"
                              << "Скопировано!";
        QTest::newRow("paste") << "Вставить"
                               << "-"
                               << "Вставлено!";
        QTest::newRow("save") << "Сохранить"
                              << "-"
                              << "Готово!";
        QTest::newRow("capitals") << "КОПИРОВАТЬ ССЫЛКУ"
                                  << "-"
                                  << "Скопировано!";
        QTest::newRow("capital paste") << "ВСТАВИТЬ"
                                       << "-"
                                       << "Вставлено!";
        QTest::newRow("both, copy first") << "Вставить и скопировать"
                                          << "-"
                                          << "Скопировано!";
        QTest::newRow("success title wins") << "Копировать"
                                            << "Отправлено"
                                            << "Отправлено";
        QTest::newRow("empty success title still wins") << "Вставить"
                                                        << ""
                                                        << "";
    }
    void confirmationText()
    {
        QFETCH(QString, title);
        QFETCH(QString, successTitle);
        QFETCH(QString, expected);
        // '-' stands for no success title, because an empty string is a real title that must win.
        const std::optional<QString> given = successTitle == "-" ? std::nullopt : std::optional<QString>(successTitle);
        QCOMPARE(TButton::confirmationText(title, given), expected);
    }

    // Each tap schedules its own reset 1.1 s later; none is cancelled.
    void confirmationTiming()
    {
        // Timeline on the manual clock: a tap at 0 schedules a reset at 1100, and a second tap at
        // 500 schedules one at 1600. The state ends at 1100 and the later reset finds it already
        // idle. So didSucceedChanged fires twice, on and off, and the second tap adds no signal.
        int calls = 0;
        auto *button = new TButton(
            { .title = "Копировать", .dark = true, .showSuccessFeedback = true, .action = [&] { ++calls; } });
        Host host(button);
        QSignalSpy spy(button, &TButton::didSucceedChanged);
        const QSize normal = button->sizeHint();
        // The confirming size equals that of a button built with the confirmation text and the
        // check icon.
        const QSize confirming = TButton({ .title = "Скопировано!", .icon = TIcon::check }).sizeHint();

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(calls, 1);
        QVERIFY(button->didSucceed());
        QCOMPARE(button->shownTitle(), QStringLiteral("Скопировано!"));
        QCOMPARE(button->sizeHint(), confirming); // grew by the check mark, its gap and the text
        const QImage shown = host.render(true);
        // More than 15 green pixels stand for the check mark; none may remain after the reset.
        QVERIFY(probe::countNear(shown, TTheme(true).green(), 40) > 15);

        TClock::advance(500);
        QTest::mouseClick(button, Qt::LeftButton); // second tap while confirming
        QCOMPARE(calls, 2);
        // 500 + 599 = 1099 ms after the first tap, so the button is still confirming.
        TClock::advance(599);
        QVERIFY(button->didSucceed());
        TClock::advance(1); // 1.1 s after the first tap
        QVERIFY(!button->didSucceed());
        QCOMPARE(button->shownTitle(), QStringLiteral("Копировать"));
        QCOMPARE(button->sizeHint(), normal);
        TClock::advance(1000); // the second reset finds it idle
        QVERIFY(!button->didSucceed());
        QCOMPARE(spy.count(), 2);
        QVERIFY(probe::countNear(host.render(true), TTheme(true).green(), 40) == 0);
    }

    void withoutFeedbackATapOnlyCallsTheAction()
    {
        int calls = 0;
        auto *button
            = new TButton({ .title = "Копировать", .icon = TIcon::copy, .dark = false, .action = [&] { ++calls; } });
        Host host(button);
        // Without showSuccessFeedback the action runs and the rendering stays identical pixel for
        // pixel.
        const QImage before = host.render(false);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(calls, 1);
        QVERIFY(!button->didSucceed());
        QCOMPARE(host.render(false), before);
    }

    void realTimerEndsTheConfirmation()
    {
        // Real timers here, undone by the next init. The 10 s limit leaves room beyond the 1.1 s
        // reset on a slow machine.
        TClock::setManual(false);
        auto *button = new TButton({ .title = "Вставить", .showSuccessFeedback = true });
        Host host(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->didSucceed());
        QTRY_VERIFY_WITH_TIMEOUT(!button->didSucceed(), 10000);
    }

    void buttonLooks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("ghost");
        for (bool dark : { true, false }) {
            const char *a = dark ? "dark " : "light ";
            QTest::newRow(qPrintable(QString(a) + "plain")) << dark << false << false;
            QTest::newRow(qPrintable(QString(a) + "primary")) << dark << true << false;
            QTest::newRow(qPrintable(QString(a) + "ghost")) << dark << false << true;
            QTest::newRow(qPrintable(QString(a) + "primary ghost")) << dark << true << true;
        }
    }
    void buttonLooks()
    {
        QFETCH(bool, dark);
        QFETCH(bool, primary);
        QFETCH(bool, ghost);
        auto *button = new TButton({ .title = "Начать", .primary = primary, .ghost = ghost, .dark = dark });
        Host host(button);
        const QColor bg = probe::bgFor(dark);
        const TTheme t(dark);
        const QImage img = host.render(dark);
        // A ghost button keeps the backdrop, a primary one fills with the accent, and any other
        // blends the card colour over the backdrop. A primary title is black.
        const QColor fill = ghost ? bg : primary ? t.accent() : probe::over(t.cardBg(), bg);
        // Inside the capsule, left of the title.
        COMPARE_COLOR(img.pixelColor(20 + 8, 50 + 14), fill, 3);
        const QImage label = img.copy(QRect(20 + 14, 50 + 4, button->width() - 28, 20));
        const QColor fg = primary ? probe::kBlack : probe::over(t.text(), fill);
        QVERIFY2(probe::countNear(label, fg, 30) > 20, "title drawn in the look's colour");
        // A glow under the primary look only.
        const QColor under = img.pixelColor(20 + button->width() / 2, 50 + 28 + 3);
        if (primary && !ghost)
            QVERIFY(probe::distance(under, bg) >= 4);
        else
            COMPARE_COLOR(under, bg, 1);
    }

    void primaryConfirmationKeepsItsFill()
    {
        auto *button
            = new TButton({ .title = "Копировать", .primary = true, .dark = false, .showSuccessFeedback = true });
        Host host(button);
        QTest::mouseClick(button, Qt::LeftButton);
        const QImage img = host.render(false);
        // While confirming, a primary button keeps its accent fill and draws its check and text in
        // green, with no black.
        COMPARE_COLOR(img.pixelColor(20 + 6, 50 + 14), TTheme(false).accent(), 3);
        const QImage label = img.copy(QRect(20 + 14, 50 + 4, button->width() - 28, 20));
        QVERIFY(probe::countNear(label, TTheme(false).green(), 30) > 15);
        QCOMPARE(probe::countNear(label, probe::kBlack, 30), 0);
    }

    void buttonSizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("height");
        QTest::newRow("sm") << int(TButton::TButtonSize::sm) << 28;
        QTest::newRow("md") << int(TButton::TButtonSize::md) << 32;
        QTest::newRow("lg") << int(TButton::TButtonSize::lg) << 38;
    }
    void buttonSizes()
    {
        QFETCH(int, size);
        QFETCH(int, height);
        // A blank title: nothing drawn inside the capsule.
        auto *button = new TButton(
            { .title = QString(12, QLatin1Char(' ')), .primary = true, .size = TButton::TButtonSize(size) });
        Host host(button);
        QCOMPARE(button->height(), height);
        const QImage img = host.render(false);
        const QColor accent = TTheme(false).accent();
        // A capsule: full height at the middle, rounded by half the height.
        QCOMPARE(probe::runDown(img, 20 + button->width() / 2, 50, accent, 6), height);
        const int corner = height / 10;
        QVERIFY(probe::distance(img.pixelColor(20 + corner, 50 + corner), accent) > 40);
        COMPARE_COLOR(img.pixelColor(20 + height / 2, 50 + 1), accent, 12);
        COMPARE_COLOR(img.pixelColor(20 + 2, 50 + height / 2), accent, 12);
    }

    void bubbleText_data()
    {
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("expected");
        QTest::newRow("copy") << "Скопировать"
                              << "Скопировано!";
        QTest::newRow("copy 2") << "Копировать"
                                << "Скопировано!";
        QTest::newRow("paste") << "Вставить"
                               << "Вставлено!";
        QTest::newRow("delete") << "Удалить"
                                << "Готово!";
        // Unlike TButton, bubbleText wants the exact word: a trailing blank or a lowercase first
        // letter gives the generic text.
        QTest::newRow("trailing blank") << "Копировать "
                                        << "Готово!";
        QTest::newRow("other case") << "копировать"
                                    << "Готово!";
    }
    void bubbleText()
    {
        QFETCH(QString, tooltip);
        QFETCH(QString, expected);
        QCOMPARE(TIconBtn::bubbleText(tooltip), expected);
    }

    void iconButtonConfirmsWithBubble()
    {
        int calls = 0;
        auto *button = new TIconBtn(
            { .icon = TIcon::copy, .dark = true, .tooltip = "Копировать", .showSuccessFeedback = true, .action = [&] {
                 ++calls;
             } });
        Host host(button, QSize(260, 100), QPoint(100, 50));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(calls, 1);
        QVERIFY(button->didSucceed());
        TSuccessBubble *bubble = button->bubble();
        QVERIFY(bubble);
        QCOMPARE(bubble->text(), QStringLiteral("Скопировано!"));
        QCOMPARE(bubble->parentWidget(), &host.widget); // drawn above neighbours, not clipped by the button
        // The capsule ends 6 above the button and is centred on it.
        // On a grey backdrop, so the dark capsule stands out from it.
        const QColor backdrop(0x50, 0x50, 0x50);
        const QImage img = probe::render(&host.widget, backdrop);
        // The bubble's fill is a colour at 95% opacity, blended over the grey backdrop.
        const QColor bubbleFill = probe::over(QColor(0x0E, 0x12, 0x14, int(0.95 * 255)), backdrop);
        // Lowest row of the capsule's fill above the button, at its left end.
        int bottom = -1;
        // Scans up column 102 from the row above the button for the first bubble-coloured pixel.
        // It must sit at row 43 (50 - 6 - 1), give or take one.
        for (int y = 49; y > 0 && bottom < 0; --y) {
            if (probe::distance(img.pixelColor(100 + 2, y), bubbleFill) <= 6)
                bottom = y;
        }
        QVERIFY2(qAbs(bottom - (50 - 6 - 1)) <= 1, qPrintable(QString::number(bottom)));
        // Ink above row 48 belongs to the bubble only. Its centre must be at x 114, the centre of
        // a 28-wide button at x 100.
        const QRect bubbleInk = probe::inkBounds(img.copy(0, 0, img.width(), 50 - 2), backdrop, 8);
        QVERIFY2(qAbs(bubbleInk.center().x() - (100 + 14)) <= 1, qPrintable(QString::number(bubbleInk.center().x())));
        QVERIFY(bubbleInk.width() > 28); // keeps its own width, wider than the button
        QVERIFY(probe::countNear(img.copy(100, 50, 28, 28), TTheme(true).green(), 40) > 10);

        // 1100 ms ends the confirmation and removes the bubble.
        TClock::advance(1100);
        QVERIFY(!button->didSucceed());
        QVERIFY(!button->bubble());
    }

    // The bubble lives on the window; it must not outlive its button.
    void bubbleGoesWithItsButton()
    {
        auto *button = new TIconBtn({ .icon = TIcon::copy, .tooltip = "Вставить", .showSuccessFeedback = true });
        Host host(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(host.widget.findChildren<TSuccessBubble *>().size(), 1);
        QCOMPARE(button->bubble()->text(), QStringLiteral("Вставлено!"));
        // The bubble is a child of the window, so deleting the button must delete it too.
        // Advancing the clock afterwards runs the pending reset with no button left.
        delete button;
        QCOMPARE(host.widget.findChildren<TSuccessBubble *>().size(), 0);
        TClock::advance(1100); // the pending reset finds nothing to touch
    }

    void iconButtonWithoutTooltipShowsNoBubble()
    {
        auto *button
            = new TIconBtn({ .icon = TIcon::trash, .dark = false, .danger = true, .showSuccessFeedback = true });
        Host host(button);
        const QColor red = TTheme(false).red();
        const QColor green = TTheme(false).green();
        // A danger icon is red at rest. While confirming, the check replaces it in green, and no
        // bubble or other ink appears above row 48. After 1100 ms the red icon is back.
        QVERIFY(probe::countNear(host.render(false).copy(20, 50, 28, 28), red, 40) > 10);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->bubble());
        QImage inside = host.render(false).copy(20, 50, 28, 28);
        QVERIFY(probe::countNear(inside, green, 40) > 10); // the check is green, not red
        QCOMPARE(probe::countNear(inside, red, 40), 0);
        QCOMPARE(probe::inkBounds(host.render(false).copy(0, 0, 260, 48), probe::kLightBg, 4), QRect());
        TClock::advance(1100);
        inside = host.render(false).copy(20, 50, 28, 28);
        QVERIFY(probe::countNear(inside, red, 40) > 10);
    }

    void iconButtonFills_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("dark rest") << true << false << probe::alpha(Qt::white, 0.05);
        QTest::newRow("dark hover") << true << true << probe::alpha(Qt::white, 0.10);
        // Light fills are a dark tint with the alpha rounded: 0.04 × 255 + 0.5 = 10.7 gives 10,
        // and 0.07 × 255 + 0.5 = 18.35 gives 18.
        QTest::newRow("light rest") << false << false << QColor(10, 18, 19, int(0.04 * 255 + 0.5));
        QTest::newRow("light hover") << false << true << QColor(10, 18, 19, int(0.07 * 255 + 0.5));
    }
    void iconButtonFills()
    {
        QFETCH(bool, dark);
        QFETCH(bool, hover);
        QFETCH(QColor, fill);
        auto *button = new TIconBtn({ .icon = TIcon::xMark, .dark = dark });
        Host host(button);
        QSignalSpy spy(button, &TIconBtn::hoverChanged);
        // An Enter event sets hover and emits hoverChanged once. A Leave while not hovered changes
        // nothing, so no signal fires.
        if (hover) {
            QEnterEvent enter(QPointF(4, 4), QPointF(24, 54), button->mapToGlobal(QPointF(4, 4)));
            QCoreApplication::sendEvent(button, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(button, &leave);
        }
        QCOMPARE(button->hover(), hover);
        QCOMPARE(spy.count(), hover ? 1 : 0);
        QCOMPARE(button->size(), QSize(28, 28));
        // Column 24 in the middle row is fill, left of the icon in the 28 by 28 button.
        COMPARE_COLOR(host.render(dark).pixelColor(20 + 4, 50 + 14), probe::over(fill, probe::bgFor(dark)), 2);
    }

    void iconButtonWithoutFeedbackKeepsItsLook()
    {
        int calls = 0;
        auto *button = new TIconBtn({ .icon = TIcon::copy, .tooltip = "Скопировать", .action = [&] { ++calls; } });
        Host host(button);
        const QImage before = host.render(false);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(calls, 1);
        QVERIFY(!button->didSucceed());
        QVERIFY(!button->bubble());
        QCOMPARE(host.render(false), before);
    }

    void brandButtonSizeAndBorder_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("prominent");
        QTest::newRow("dark") << true << false;
        QTest::newRow("dark prominent") << true << true;
        QTest::newRow("light") << false << false;
        QTest::newRow("light prominent") << false << true;
    }
    void brandButtonSizeAndBorder()
    {
        QFETCH(bool, dark);
        QFETCH(bool, prominent);
        auto *button = new AsanaBrandButton({ .title = "Подключить", .dark = dark, .prominent = prominent });
        Host host(button, QSize(300, 100));
        const AsanaBrandButton plain({ .title = "Подключить" });
        // The prominent border is drawn within the size: every variant is as large as the plain
        // button's hint, 34 high. A longer title widens it by more than 100 while the height stays
        // 34.
        QCOMPARE(button->size(), plain.sizeHint()); // the border never changes the size
        QCOMPARE(button->height(), 34);
        const AsanaBrandButton longer({ .title = "Подключить рабочее пространство" });
        QVERIFY(longer.sizeHint().width() > button->width() + 100);
        QCOMPARE(longer.sizeHint().height(), 34);

        const TTheme t(dark);
        const QColor bg = probe::bgFor(dark);
        const QImage img = host.render(dark);
        const QColor fill = probe::over(t.cardBg(), bg);
        COMPARE_COLOR(img.pixelColor(20 + button->width() - 12, 50 + 17), fill, 2);
        // Top edge at the middle: the prominent border is the accent at 60% over the fill, and a
        // plain button's edge is nearer the fill than that.
        const QColor top = img.pixelColor(20 + button->width() / 2, 50);
        if (prominent)
            COMPARE_COLOR(top, probe::over(probe::alpha(t.accent(), 0.6), fill), 3);
        else
            QVERIFY(
                probe::distance(top, fill) < probe::distance(top, probe::over(probe::alpha(t.accent(), 0.6), fill)));
        // The title in the text colour, the coral mark on the left.
        QVERIFY(
            probe::countNear(img.copy(20 + 40, 50, button->width() - 50, 34), probe::over(t.text(), fill), 30) > 20);
        // The mark sits in a 16 by 16 square, 16 in from the left and 9 down.
        QVERIFY(probe::countNear(img.copy(20 + 16, 50 + 9, 16, 16), QColor(240, 106, 106), 20) > 10);
    }

    void brandButtonAccentBorderFollowsTheAccent()
    {
        auto *button = new SlackBrandButton({ .title = "Slack", .dark = true, .prominent = true });
        Host host(button);
        const QColor fill = probe::over(TTheme(true).cardBg(), probe::kDarkBg);
        // Changing the theme colour after the button is shown must reach the next render. The
        // expected value is the accent this test expects for the teal setting.
        AppSettings::shared().setThemeColor(QStringLiteral("teal"));
        COMPARE_COLOR(host.render(true).pixelColor(20 + button->width() / 2, 50),
            probe::over(probe::alpha(QColor(0x80, 0xCB, 0xC4), 0.6), fill), 3);
    }

    void brandButtonIgnoresClicksWhileLoading()
    {
        int calls = 0;
        auto *button = new AsanaBrandButton({ .title = "Подключить", .loading = true, .action = [&] { ++calls; } });
        Host host(button);
        const QColor coral(240, 106, 106);
        QTest::mouseClick(button, Qt::LeftButton);
        // While loading, neither a mouse click nor click() runs the action. A spinner replaces the
        // mark, so its square has no mark colour but still has some ink.
        button->click();
        QCOMPARE(calls, 0);
        QCOMPARE(probe::countNear(host.render(false).copy(20 + 16, 50 + 9, 16, 16), coral, 20), 0); // spinner, no mark
        QVERIFY(probe::inkBounds(
            host.render(false).copy(20 + 16, 50 + 9, 16, 16), probe::over(TTheme(false).cardBg(), probe::kLightBg), 20)
                    .isValid());

        button->setLoading(false);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(calls, 1);
        QVERIFY(probe::countNear(host.render(false).copy(20 + 16, 50 + 9, 16, 16), coral, 20) > 10);

        host.widget.setEnabled(false); // a disabled ancestor wins
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(calls, 1);
    }

    void bannerTitleAndCallbacks()
    {
        UpdateBanner banner(false, QString());
        // With an empty version, the title keeps its trailing space.
        QCOMPARE(banner.titleLabel()->text(), QStringLiteral("Доступна новая версия "));
        banner.setVersion("2.4.0 (build 7)");
        QCOMPARE(banner.titleLabel()->text(), QStringLiteral("Доступна новая версия 2.4.0 (build 7)"));
        QCOMPARE(banner.subtitleLabel()->text(), QStringLiteral("Обновитесь, чтобы получить последние улучшения."));
        int updates = 0;
        int stays = 0;
        banner.onUpdate = [&] { ++updates; };
        banner.onStay = [&] { ++stays; };
        // The banner gets the height it asks for at 500 wide, so both buttons have real geometry
        // before the clicks.
        banner.resize(500, banner.heightForWidth(500));
        banner.show();
        QTest::mouseClick(banner.updateButton(), Qt::LeftButton);
        QTest::mouseClick(banner.updateButton(), Qt::LeftButton);
        QCOMPARE(updates, 2);
        QCOMPARE(stays, 0);
        QTest::mouseClick(banner.stayButton(), Qt::LeftButton);
        QCOMPARE(stays, 1);
        QCOMPARE(updates, 2);
        QVERIFY(banner.updateButton()->primary());
        QVERIFY(banner.stayButton()->ghost());
        QCOMPARE(banner.updateButton()->buttonIcon(), std::optional<TIcon>(TIcon::arrow));
    }

    void bannerLooks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<qreal>("tint");
        // tint is the accent's alpha in the banner fill: 14% in dark, 10% in light.
        QTest::newRow("dark") << true << 0.14;
        QTest::newRow("light") << false << 0.10;
    }
    void bannerLooks()
    {
        QFETCH(bool, dark);
        QFETCH(qreal, tint);
        QWidget host;
        auto *layout = new QHBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *banner = new UpdateBanner(dark, "2.4.0");
        layout->addWidget(banner);
        host.resize(600, 200);
        host.show();
        // activate lays the banner out immediately, so its width and button position can be read
        // before rendering.
        layout->activate();
        QCOMPARE(banner->width(), 600); // as wide as its container
        QCOMPARE(banner->updateButton()->x(), 12); // buttons at the leading edge
        const QImage img = probe::render(banner, probe::bgFor(dark));
        const QColor accent = TTheme(dark).accent();
        // x 590, near the right edge, shows the tinted fill. Three pixels inside the tile's left
        // edge is plain accent.
        COMPARE_COLOR(
            img.pixelColor(590, banner->height() / 2), probe::over(probe::alpha(accent, tint), probe::bgFor(dark)), 2);
        COMPARE_COLOR(img.pixelColor(banner->tileRect().left() + 3, banner->tileRect().center().y()), accent, 3);
        // A thin accent border along the edge.
        const QColor inside = probe::over(probe::alpha(accent, tint), probe::bgFor(dark));
        // Row 0 must be nearer the accent than the inner fill is, by more than 4; that gap is the
        // border.
        QVERIFY(probe::distance(img.pixelColor(300, 0), accent) + 4 < probe::distance(inside, accent));
    }

    void narrowBannerWrapsInsteadOfCutting()
    {
        UpdateBanner banner(true, "2.4.0");
        QVERIFY(banner.hasHeightForWidth());
        // Word-wrapped labels make a narrow banner taller instead of cutting its text.
        const int wide = banner.heightForWidth(700);
        const int narrow = banner.heightForWidth(260);
        QVERIFY2(narrow > wide, qPrintable(QStringLiteral("%1 vs %2").arg(narrow).arg(wide)));
        QVERIFY(banner.titleLabel()->wordWrap() && banner.subtitleLabel()->wordWrap());
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(ButtonsTest)
#include "ButtonsTest.moc"
