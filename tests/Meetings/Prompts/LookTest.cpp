/*
 * Renders every meeting prompt sheet in light and dark appearance, saves each render as a PNG next
 * to the test binary, and checks the pixels and the layout. The fake system appearance is
 * installed once in initTestCase. Each test then flips it through g_appearance and resets it to
 * light before returning, so the next test starts light. makeSheet builds a sheet from a row name.
 * pieces picks the widgets drawn as one unit; their rectangles, mapped into sheet coordinates by
 * inContent, must lie inside the sheet and must not overlap one another. Colour probes read a
 * render made at scale 2, so widget points are doubled before sampling.
 */
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TMotion.h"
#include "FakeSystemAppearance.h"
#include "Features/Meetings/Prompts/MeetingConsentView.h"
#include "Features/Meetings/Prompts/MeetingCountdownView.h"
#include "Features/Meetings/Prompts/MeetingPermissionView.h"
#include "Features/Meetings/Prompts/MeetingProcessingView.h"
#include "Features/Meetings/Prompts/MeetingProfilePickerView.h"
#include "Features/Meetings/Prompts/MeetingRecorderView.h"
#include "Features/Meetings/Prompts/MeetingSheetDialog.h"
#include "Features/Meetings/Prompts/MeetingSheetHost.h"
#include "PixelProbe.h"
#include "PromptsSupport.h"
#include "TestSupport.h"

#include <QLayout>
#include <QPushButton>
#include <QScrollArea>

using namespace prompts;

namespace {

// Non-owning pointer to the fake appearance. initTestCase hands ownership to
// SystemAppearance::install, and the tests use this pointer to switch dark mode on and off.
FakeSystemAppearance *g_appearance = nullptr;

// Every sheet in the states worth seeing.
MeetingSheetContent *makeSheet(const QString &name)
{
    // Names must match the list in sheet_data. An unknown name falls through to nullptr, which
    // sheet() catches with QVERIFY. The caller owns the returned widget.
    if (name == QLatin1String("consent"))
        return new MeetingConsentView({}, {});
    if (name == QLatin1String("consent-ticked")) {
        auto *v = new MeetingConsentView({}, {});
        // Ticking the acknowledgement makes this variant draw the accept button at full accent.
        // sheet() checks exactly that difference against the plain "consent" sheet.
        v->acknowledgement()->click();
        return v;
    }
    if (name == QLatin1String("countdown"))
        return new MeetingCountdownView(2, QStringLiteral("Asana: Продажи"), {});
    if (name == QLatin1String("permission-steps"))
        return new MeetingPermissionView({}, {});
    // The state triple is {granted, opened, relaunch}, the same order SheetsTest uses, so this one
    // is the waiting state after settings were opened.
    if (name == QLatin1String("permission-waiting"))
        return new MeetingPermissionView({ false, true, false }, {});
    if (name == QLatin1String("permission-relaunch"))
        return new MeetingPermissionView({ false, true, true }, {});
    if (name == QLatin1String("permission-granted"))
        return new MeetingPermissionView({ true, false, false }, {});
    if (name == QLatin1String("profiles")) {
        // Row "b" is preselected, so rows()[1] is highlighted and rows()[0] is not; the colour
        // check in sheet() depends on that. The third name is long enough to test wrapping inside
        // a row.
        return new MeetingProfilePickerView({ { QStringLiteral("a"), QStringLiteral("Основной"), true },
                                                { QStringLiteral("b"), QStringLiteral("Asana: Продажи"), false },
                                                { QStringLiteral("c"),
                                                    QStringLiteral("Диск команды — протоколы встреч с клиентами и "
                                                                   "партнёрами за весь квартал"),
                                                    false } },
            QStringLiteral("b"), {}, {});
    }
    if (name == QLatin1String("recorder")) {
        auto *v = new MeetingRecorderView(Phase::recording(QStringLiteral("Asana: Продажи"), {}), {}, {});
        // 754 s is 12 min 34 s, so the time shows in the short mm:ss form "12:34".
        v->setElapsed(754);
        return v;
    }
    if (name == QLatin1String("recorder-long-name")) {
        auto *v
            = new MeetingRecorderView(Phase::recording(QStringLiteral("Asana: отдел продаж — еженедельные встречи с "
                                                                      "ключевыми клиентами"),
                                          {}),
                {}, {});
        // 3725 s is 1 h 2 min 5 s, giving the wider hour form "1:02:05" next to a long title.
        v->setElapsed(3725);
        return v;
    }
    if (name == QLatin1String("uploading"))
        return new MeetingProcessingView(Phase::uploading(0.42), {});
    if (name == QLatin1String("processing"))
        return new MeetingProcessingView(Phase::processing(MeetingStatus::TRANSCRIBING), {});
    if (name == QLatin1String("done"))
        return new MeetingProcessingView(
            phaseWith(Kind::done, [](Phase &p) { p.meetingId = QStringLiteral("m1"); }), {});
    if (name == QLatin1String("failed")) {
        return new MeetingProcessingView(phaseWith(Kind::failed,
                                             [](Phase &p) {
                                                 // A message long enough to wrap over several lines,
                                                 // so the whole-text check on wrapped labels has
                                                 // something to measure.
                                                 p.message = QStringLiteral(
                                                     "Не удалось загрузить запись: сервер ответил ошибкой 503. "
                                                     "Запись сохранена на этом компьютере, попробуйте ещё раз позже.");
                                             }),
            {});
    }
    if (name == QLatin1String("offline"))
        return new MeetingProcessingView(Phase::of(Kind::uploadPending), {});
    return nullptr;
}

// Keeps the widget's size and maps only its origin through the parent chain into content
// coordinates.
QRect inContent(QWidget *w, QWidget *content) { return QRect(w->mapTo(content, QPoint()), w->size()); }

// What is drawn as one piece: a widget with no visible children, or a button.
QList<QWidget *> pieces(QWidget *content)
{
    QList<QWidget *> out;
    for (QWidget *w : content->findChildren<QWidget *>()) {
        // Scroll bars and the scroll area's viewport are containers or chrome; the widgets inside
        // the viewport are checked in their place.
        if (!w->isVisibleTo(content) || w->inherits("QScrollBar")
            || w->objectName() == QLatin1String("qt_scrollarea_viewport"))
            continue;
        bool insideButton = false;
        // Walks up to, but not including, content. Anything under a button is skipped so that the
        // button counts as a single piece.
        for (QWidget *p = w->parentWidget(); p && p != content; p = p->parentWidget())
            insideButton |= qobject_cast<QAbstractButton *>(p) != nullptr || !p->isVisibleTo(content);
        if (insideButton)
            continue;
        bool hasVisibleChild = false;
        // Only direct children are looked at. A non-button widget with any visible child is left
        // out, and its children are checked instead.
        for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            hasVisibleChild |= c->isVisibleTo(content);
        if (qobject_cast<QAbstractButton *>(w) || !hasVisibleChild)
            out << w;
    }
    return out;
}

} // namespace

// Every sheet drawn in both appearances, written out as pictures, and checked:
// no text cut, nothing overlapping, nothing outside the sheet, the colours of
// the theme where they belong.
class LookTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The sheets start light. The raw pointer is kept before the unique_ptr is moved into
        // install.
        auto appearance = std::make_unique<FakeSystemAppearance>(false);
        g_appearance = appearance.get();
        SystemAppearance::install(std::move(appearance));
        TMotion::setInstant(true);
        // Icons are painted without the platform icon theme, so renders do not depend on the
        // machine's theme.
        TIconPainter::setThemeIconsEnabled(false);
    }

    void sheet_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        // 15 sheet names times 2 appearances make 30 rows, tagged like "consent-dark".
        for (const char *name : { "consent", "consent-ticked", "countdown", "permission-steps", "permission-waiting",
                 "permission-relaunch", "permission-granted", "profiles", "recorder", "recorder-long-name", "uploading",
                 "processing", "done", "failed", "offline" }) {
            for (bool dark : { false, true })
                QTest::addRow("%s-%s", name, dark ? "dark" : "light") << QString::fromLatin1(name) << dark;
        }
    }

    void sheet()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        // The appearance is set before the sheet is built, and the QCOMPARE on dark() below
        // confirms the sheet picked it up.
        g_appearance->setDark(dark);
        std::unique_ptr<MeetingSheetContent> content(makeSheet(name));
        QVERIFY(content);
        QCOMPARE(content->dark(), dark);
        // Height is fitted before showing, so the exposed window and the render have their final
        // size.
        content->fitHeight();
        content->show();
        QVERIFY(QTest::qWaitForWindowExposed(content.get()));

        const TTheme t(dark);
        // Rendered at scale 2 over magenta: any magenta left behind marks an area the sheet did
        // not paint, which the countNear check requires to be zero.
        const QImage img = probe::render(content.get(), QColor(Qt::magenta), 2.0);
        QVERIFY(img.save(pngPath(QStringLiteral("sheet-%1-%2.png").arg(name, dark ? "dark" : "light"))));
        // The sheet fills itself with the window colour.
        const QColor ground = MeetingSheetContent::background(t);
        // Two corners, 4 px in, must be the sheet's background colour within a tolerance of 2.
        COMPARE_COLOR(img.pixelColor(4, 4), ground, 2);
        COMPARE_COLOR(img.pixelColor(img.width() - 4, img.height() - 4), ground, 2);
        QCOMPARE(probe::countNear(img, QColor(Qt::magenta), 10), 0);

        const QRect inside = content->rect();
        const QList<QWidget *> parts = pieces(content.get());
        // At least three pieces, so the containment and overlap checks are never empty passes.
        QVERIFY(parts.size() >= 3);
        for (QWidget *w : parts) {
            const QRect r = inContent(w, content.get());
            QVERIFY2(inside.contains(r),
                qPrintable(QStringLiteral("%1 %2 outside").arg(w->metaObject()->className(), name)));
            if (auto *l = qobject_cast<QLabel *>(w)) {
                // Whole text: a wrapped label as tall as its lines, another as wide.
                if (l->wordWrap())
                    QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->text()));
                else
                    QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->text()));
            }
            // A button narrower than its minimum size hint would clip its title.
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                QVERIFY2(b->width() >= b->minimumSizeHint().width(), qPrintable(b->accessibleName()));
        }
        // Each unordered pair is compared once. Nested pairs are skipped because a parent's
        // rectangle necessarily covers its child.
        for (int i = 0; i < parts.size(); ++i) {
            for (int j = i + 1; j < parts.size(); ++j) {
                if (parts[i]->isAncestorOf(parts[j]) || parts[j]->isAncestorOf(parts[i]))
                    continue;
                const QRect a = inContent(parts[i], content.get()), b = inContent(parts[j], content.get());
                QVERIFY2(!a.intersects(b),
                    qPrintable(QStringLiteral("%1 overlaps %2 in %3")
                                   .arg(parts[i]->accessibleName() + parts[i]->metaObject()->className(),
                                       parts[j]->accessibleName() + parts[j]->metaObject()->className(), name)));
            }
        }

        // Maps a widget point into content coordinates, then doubles it to match the 2x render.
        const auto at = [&](QWidget *w, QPoint p) { return img.pixelColor(w->mapTo(content.get(), p) * 2); };
        if (name.startsWith(QLatin1String("consent"))) {
            auto *v = static_cast<MeetingConsentView *>(content.get());
            QWidget *accept = v->acceptButton();
            const QColor fill = at(accept, QPoint(6, accept->height() / 2));
            // Unticked, the accept button is the accent at 0.45 alpha composited over the
            // background; ticked, it is the plain accent. The tolerance of 24 leaves room for
            // antialiasing at the sampled point.
            const QColor expected
                = name == QLatin1String("consent") ? probe::over(probe::alpha(t.accent(), 0.45), ground) : t.accent();
            COMPARE_COLOR(fill, expected, 24);
        } else if (name == QLatin1String("countdown")) {
            auto *v = static_cast<MeetingCountdownView *>(content.get());
            // (50, 3) is near the top centre of the ring, which is 100x100; that spot should show
            // the accent at 0.4 alpha over the background.
            COMPARE_COLOR(at(v->ring(), QPoint(50, 3)), probe::over(probe::alpha(t.accent(), 0.4), ground), 16);
        } else if (name.startsWith(QLatin1String("recorder"))) {
            auto *v = static_cast<MeetingRecorderView *>(content.get());
            // Both the stop button's fill and the recording dot must be the theme red.
            COMPARE_COLOR(at(v->stopButton(), QPoint(16, v->stopButton()->height() / 2)), t.red(), 8);
            COMPARE_COLOR(at(v->dot(), QPoint(6, 6)), t.red(), 8);
        } else if (name == QLatin1String("profiles")) {
            auto *v = static_cast<MeetingProfilePickerView *>(content.get());
            // Row 1 ("b", the preselected one) is filled with accentSoft and row 0 with cardBg,
            // each sampled 4 px in at mid height.
            COMPARE_COLOR(
                at(v->rows()[1], QPoint(4, v->rows()[1]->height() / 2)), probe::over(t.accentSoft(), ground), 12);
            COMPARE_COLOR(at(v->rows()[0], QPoint(4, v->rows()[0]->height() / 2)), probe::over(t.cardBg(), ground), 12);
        }
        // Back to light, so the next row or test starts from the installed default.
        g_appearance->setDark(false);
    }

    // The sheet in its window over the main window: a rim, the content inside.
    void framedOverTheWindow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void framedOverTheWindow()
    {
        QFETCH(bool, dark);
        g_appearance->setDark(dark);
        QWidget window;
        window.resize(820, 560);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The host finds its parent window through this callback; showPhase creates the dialog
        // over that window.
        MeetingSheetHost host({ .window = [&window] { return &window; } });
        host.showPhase(Phase::countdown(3));
        MeetingSheetDialog *dialog = host.dialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // The dialog is the content plus a 1 px rim on each side, hence 2 px larger in each
        // dimension.
        QCOMPARE(dialog->size(), host.content()->size() + QSize(2, 2));
        // Centred over the window.
        QVERIFY(qAbs(dialog->geometry().center().x() - window.geometry().center().x()) <= 1);
        // grab() uses the device scale rather than the 2x probe render, so pixel coordinates here
        // are unscaled.
        const QImage img = dialog->grab().toImage();
        QVERIFY(img.save(
            pngPath(dark ? QStringLiteral("sheet-framed-dark.png") : QStringLiteral("sheet-framed-light.png"))));
        const TTheme t(dark);
        const QColor ground = MeetingSheetContent::background(t);
        // Column 0 is the rim, drawn as hairlineStrong over the background; (4, 4) lies just
        // inside it.
        COMPARE_COLOR(img.pixelColor(0, img.height() / 2), probe::over(t.hairlineStrong(), ground), 3);
        COMPARE_COLOR(img.pixelColor(4, 4), ground, 2);
        // A new number keeps the window and its size.
        host.showPhase(Phase::countdown(2));
        QCOMPARE(host.dialog(), dialog);
        QCOMPARE(dialog->size(), host.content()->size() + QSize(2, 2));
        g_appearance->setDark(false);
    }

    // A change of appearance while shown recolours the sheet.
    void followsTheAppearance()
    {
        g_appearance->setDark(false);
        // The view is built while the appearance is light and is never shown; the switch to dark
        // follows, so any recolouring must happen without a show.
        MeetingCountdownView view(3, std::nullopt, {});
        view.resize(view.sizeHint());
        g_appearance->setDark(true);
        QVERIFY(view.dark());
        QCOMPARE(view.numberLabel()->palette().color(QPalette::WindowText), TTheme(true).text());
        // Default scale here, so (2, 2) is a point in widget coordinates.
        const QImage img = probe::render(&view, QColor(Qt::magenta));
        COMPARE_COLOR(img.pixelColor(2, 2), MeetingSheetContent::background(TTheme(true)), 2);
        g_appearance->setDark(false);
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(LookTest)
#include "LookTest.moc"
