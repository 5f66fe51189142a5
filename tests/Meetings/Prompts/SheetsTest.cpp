/*
 * Tests each prompt sheet on its own: its fixed texts and widths, which callback each button or
 * key fires, and how it follows new values given through setState, setPhase, setProfiles or its
 * constructor. Callbacks are recorded by a CallLog and compared as one ';'-joined string.
 * Data-driven tests describe user actions as space-separated step words that a loop turns into
 * clicks or state changes. clickAt delivers a click to whatever widget takes mouse events at a
 * point, so a child that takes none lets the click reach the row or button under it, as a real
 * click would. The fake appearance stays light in every test here.
 */
#include "DesignSystem/Controls/TSpinner.h"
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TMotion.h"
#include "FakeSystemAppearance.h"
#include "Features/Meetings/Prompts/EmojiGlyph.h"
#include "Features/Meetings/Prompts/MeetingConsentView.h"
#include "Features/Meetings/Prompts/MeetingCountdownView.h"
#include "Features/Meetings/Prompts/MeetingPermissionView.h"
#include "Features/Meetings/Prompts/MeetingProcessingView.h"
#include "Features/Meetings/Prompts/MeetingProfilePickerView.h"
#include "Features/Meetings/Prompts/MeetingRecorderView.h"
#include "PromptsSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>

using namespace prompts;

namespace {

void showAndWait(MeetingSheetContent *w)
{
    // A failing QVERIFY here returns from this helper only; the calling test goes on, but it is
    // already marked failed.
    w->fitHeight();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

// Clicks at a point of the window as a user would: on whatever takes clicks
// there, so a widget that takes none lets the click fall through.
void clickAt(QWidget *window, QPoint pos)
{
    // childAt skips widgets that are transparent for mouse events, which is what lets a click fall
    // through. On an empty spot the window itself receives the click.
    QWidget *hit = window->childAt(pos);
    if (!hit)
        hit = window;
    // The window point is converted into the hit widget's own coordinates.
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window, pos));
}

void clickThrough(QWidget *window, QWidget *target) { clickAt(window, target->mapTo(window, target->rect().center())); }

MeetingProfileChoices threeProfiles()
{
    // The first profile is the default. The ids are what the picker tests expect back from the
    // start callback.
    return { { QStringLiteral("p-def"), QStringLiteral("Основной"), true },
        { QStringLiteral("p-asana"), QStringLiteral("Asana: Продажи"), false },
        { QStringLiteral("p-drive"), QStringLiteral("Диск команды"), false } };
}

} // namespace

// Each sheet alone: what it says, what its buttons call, how it follows the
// values it is given.
class SheetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // No pointer to the fake appearance is kept, since nothing in this test changes it.
        SystemAppearance::install(std::make_unique<FakeSystemAppearance>(false));
        TMotion::setInstant(true);
        TIconPainter::setThemeIconsEnabled(false);
    }

    void consentSays()
    {
        CallLog log;
        MeetingConsentView view(log.record("accept"), log.record("cancel"));
        QCOMPARE(view.width(), 480);
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("Запись разговоров"));
        QCOMPARE(view.leadLabel()->text(), QStringLiteral("Перед началом записи прочтите и подтвердите:"));
        QCOMPARE(view.noteLabels().size(), 4);
        QCOMPARE(view.noteLabels()[0]->text(),
            QStringLiteral(
                "Запись разговора без согласия всех участников может нарушать законы РФ (ст. 23 Конституции, "
                "ст. 137 УК) и других стран."));
        QCOMPARE(view.noteLabels()[1]->text(),
            QStringLiteral("Вы обязаны предупредить собеседников о записи перед её началом."));
        QCOMPARE(view.noteLabels()[2]->text(),
            QStringLiteral("Talvona не несёт ответственности за нарушения, допущенные пользователем."));
        // The recordings stay on this computer: no Mac here.
        QCOMPARE(view.noteLabels()[3]->text(),
            QStringLiteral("Аудио и транскрипт остаются на вашем компьютере. Сервер обрабатывает их транзитом."));
        QCOMPARE(view.acknowledgement()->accessibleName(), QStringLiteral("Я понимаю и беру ответственность на себя"));
        QCOMPARE(view.cancelButton()->title(), QStringLiteral("Отмена"));
        QCOMPARE(view.acceptButton()->title(), QStringLiteral("Принять и продолжить"));
        QVERIFY(view.acceptButton()->primary());
        QVERIFY(!view.cancelButton()->primary());
        for (QLabel *note : view.noteLabels())
            QVERIFY(note->wordWrap());
        // The sentence stands clear of the tick box painted before it.
        showAndWait(&view);
        // The first QLabel under the acknowledgement button is taken to be its sentence.
        const QLabel *sentence = view.acknowledgement()->findChild<QLabel *>();
        QVERIFY(sentence);
        QVERIFY2(sentence->geometry().left() >= 18 + 8, qPrintable(QString::number(sentence->geometry().left())));
    }

    // Steps: "box" a click on the tick box, "text" on the sentence, "end" on
    // the row's blank end, "accept" and "cancel" on the buttons (through the
    // window, as a user would).
    void consentAcceptsOnlyWhenTicked_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("calls");
        QTest::newRow("fresh sheet: accept does nothing") << "accept" << false << "";
        QTest::newRow("ticked on the box") << "box accept" << true << "accept";
        QTest::newRow("ticked on the text") << "text accept" << true << "accept";
        QTest::newRow("ticked on the blank end") << "end accept" << true << "accept";
        // Clicking the box and then the blank end toggles the tick twice, so accept stays inert.
        QTest::newRow("ticked then unticked") << "box end accept" << false << "";
        QTest::newRow("cancel unticked") << "cancel" << false << "cancel";
        QTest::newRow("cancel ticked") << "box cancel" << true << "cancel";
    }

    void consentAcceptsOnlyWhenTicked()
    {
        QFETCH(QString, steps);
        QFETCH(bool, checked);
        QFETCH(QString, calls);
        CallLog log;
        MeetingConsentView view(log.record("accept"), log.record("cancel"));
        showAndWait(&view);
        QVERIFY(!view.checked());
        // A fresh sheet is unticked, and its accept button shows the 0.45 opacity that marks it as
        // inert.
        QCOMPARE(view.acceptOpacity(), 0.45);
        QAbstractButton *ack = view.acknowledgement();
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Step points on the acknowledgement row, all at mid height: x = 9 for the box, x = 60
            // for the sentence and 4 px from the right edge for the blank end.
            if (step == QLatin1String("box"))
                clickAt(&view, ack->mapTo(&view, QPoint(9, ack->height() / 2)));
            else if (step == QLatin1String("text"))
                clickAt(&view, ack->mapTo(&view, QPoint(60, ack->height() / 2)));
            else if (step == QLatin1String("end"))
                clickAt(&view, ack->mapTo(&view, QPoint(ack->width() - 4, ack->height() / 2)));
            else if (step == QLatin1String("accept"))
                clickThrough(&view, view.acceptButton());
            else if (step == QLatin1String("cancel"))
                clickThrough(&view, view.cancelButton());
        }
        QCOMPARE(view.checked(), checked);
        // Opacity tracks the tick: 1.0 when ticked, 0.45 otherwise.
        QCOMPARE(view.acceptOpacity(), checked ? 1.0 : 0.45);
        // Accept is recorded only when the row ended ticked; cancel is recorded either way.
        QCOMPARE(log.joined(), calls);
    }

    void countdownProfileLine_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("no profile") << std::optional<QString>() << false << "";
        // An empty but present name still shows the line, with only its prefix.
        QTest::newRow("empty name") << std::optional<QString>(QString()) << true << "Профиль: ";
        QTest::newRow("named") << std::optional<QString>(QStringLiteral("Диск команды")) << true
                               << "Профиль: Диск команды";
        // Markup is shown literally, because the label is checked to use Qt::PlainText.
        QTest::newRow("markup shown as typed")
            << std::optional<QString>(QStringLiteral("<b>Клиент</b>")) << true << "Профиль: <b>Клиент</b>";
    }

    void countdownProfileLine()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        CallLog log;
        MeetingCountdownView view(3, name, log.record("cancel"));
        QCOMPARE(view.width(), 380);
        QCOMPARE(view.profileLabel()->isVisibleTo(&view), shown);
        if (shown) {
            QCOMPARE(view.profileLabel()->text(), text);
            QCOMPARE(view.profileLabel()->textFormat(), Qt::PlainText);
        }
        QCOMPARE(view.hintTitle(), QStringLiteral("🎧 Подключите наушники"));
        QVERIFY(visibleTexts(&view).contains(
            QStringLiteral("Без наушников запись может работать некорректно: микрофон будет ловить звук из динамиков "
                           "и записывать собеседника дважды.")));
        click(view.cancelButton());
        QCOMPARE(log.joined(), QStringLiteral("cancel"));
    }

    void countdownShowsEachNumberWithoutJumping()
    {
        MeetingCountdownView view(3, std::nullopt, {});
        showAndWait(&view);
        const QRect ring = view.ring()->geometry();
        QCOMPARE(ring.size(), QSize(100, 100));
        QSet<int> widths;
        // For 3, 2 and 1 the ring keeps its geometry. The width set ends with one entry only if
        // every digit has the same advance in the label's font, so the number does not shift.
        for (int n : { 3, 2, 1 }) {
            view.setSecondsRemaining(n);
            QCOMPARE(view.numberLabel()->text(), QString::number(n));
            QCOMPARE(view.secondsRemaining(), n);
            widths.insert(view.numberLabel()->fontMetrics().horizontalAdvance(QString::number(n)));
            QCOMPARE(view.ring()->geometry(), ring);
        }
        QCOMPARE(widths.size(), 1);
    }

    void permissionFollowsTheMonitor_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("relaunch");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<int>("instructions");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<bool>("spinner");
        using I = MeetingPermissionView::Instructions;
        const QString open = QStringLiteral("Открыть настройки"), restart = QStringLiteral("Перезапустить Talvona");
        QTest::newRow("fresh, missing") << false << false << false << "Разрешение не выдано" << int(I::steps) << open
                                        << false;
        QTest::newRow("settings opened") << false << true << false << "Ждём, пока появится системный звук…"
                                         << int(I::waiting) << open << true;
        QTest::newRow("needs relaunch") << false << true << true << "Нужен перезапуск процесса" << int(I::relaunch)
                                        << restart << false;
        QTest::newRow("granted") << true << false << false << "Разрешение получено — открываем выбор приложения…"
                                 << int(I::steps) << open << false;
        // The pill looks at the grant first; the text and button do not.
        QTest::newRow("granted beats relaunch")
            << true << true << true << "Разрешение получено — открываем выбор приложения…" << int(I::relaunch)
            << restart << false;
        QTest::newRow("granted after settings")
            << true << true << false << "Разрешение получено — открываем выбор приложения…" << int(I::waiting) << open
            << false;
    }

    void permissionFollowsTheMonitor()
    {
        QFETCH(bool, granted);
        QFETCH(bool, opened);
        QFETCH(bool, relaunch);
        QFETCH(QString, pill);
        QFETCH(int, instructions);
        QFETCH(QString, primary);
        QFETCH(bool, spinner);
        CallLog log;
        // The state is {granted, opened, relaunch}. The callbacks are positional (cancel, granted,
        // settings, relaunch, appear), so the recorded names rely on this order.
        MeetingPermissionView view({ granted, opened, relaunch },
            { log.record("cancel"), log.record("granted"), log.record("settings"), log.record("relaunch"),
                log.record("appear") });
        QCOMPARE(view.width(), 460);
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("Доступ к системному звуку"));
        QCOMPARE(view.subtitleLabel()->text(), QStringLiteral("Чтобы Talvona мог захватить звук встречи"));
        QCOMPARE(view.pillLabel()->text(), pill);
        QCOMPARE(int(view.instructions()), instructions);
        QCOMPARE(view.primaryButton()->title(), primary);
        QCOMPARE(view.spinner()->isVisibleTo(&view), spinner);
        QCOMPARE(view.stepsBox()->isVisibleTo(&view), instructions == int(MeetingPermissionView::Instructions::steps));
        // Exactly one of the steps box and the instructions label is visible.
        QCOMPARE(view.instructionsLabel()->isVisibleTo(&view), !view.stepsBox()->isVisibleTo(&view));
        if (view.stepsBox()->isVisibleTo(&view)) {
            QCOMPARE(view.stepLabels().size(), 3);
            QCOMPARE(view.stepLabels()[0]->text(), QStringLiteral("Откройте настройки звука"));
        }
        // The pill's main texts are the text colour, the waiting ones muted.
        const TTheme t(false);
        // Granted or relaunch states use the normal text colour; missing and waiting use the muted
        // one.
        const bool strong = granted || relaunch;
        QCOMPARE(view.pillLabel()->palette().color(QPalette::WindowText), strong ? t.text() : t.textMuted());

        click(view.primaryButton());
        click(view.cancelButton());
        // The primary button fires relaunch when relaunch is set, whatever the grant, and settings
        // otherwise; cancel is recorded after it.
        QCOMPARE(log.joined(), QString((relaunch ? "relaunch" : "settings") + QStringLiteral(";cancel")));
    }

    // Steps: "+" the grant turns on, "-" it turns off, "=" the same state
    // again, "shown" the sheet comes up, "checked" the check made on showing
    // has ended.
    void permissionReportsEachGrantOnce_data()
    {
        QTest::addColumn<bool>("grantedAtStart");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("calls");
        QTest::newRow("granted while waiting") << false << "shown checked +"
                                               << "appear;granted";
        // The grant arrives while the showing check is still running, yet it is reported only
        // once, after appear.
        QTest::newRow("found by the check on showing") << false << "shown + checked"
                                                       << "appear;granted";
        QTest::newRow("granted before the sheet came up") << true << "shown checked"
                                                          << "appear;granted";
        QTest::newRow("a repeated grant is not a new one") << false << "shown checked + = ="
                                                           << "appear;granted";
        // Losing a grant that was already reported records nothing new.
        QTest::newRow("a lost grant calls nothing") << true << "shown checked -"
                                                    << "appear;granted";
        QTest::newRow("lost and granted again") << false << "shown checked + - +"
                                                << "appear;granted;granted";
        QTest::newRow("missing all along") << false << "shown checked"
                                           << "appear";
    }

    void permissionReportsEachGrantOnce()
    {
        QFETCH(bool, grantedAtStart);
        QFETCH(QString, steps);
        QFETCH(QString, calls);
        CallLog log;
        MeetingPermissionView view(
            { grantedAtStart, false, false }, { {}, log.record("granted"), {}, {}, log.record("appear") });
        // Mirrors the grant the view was last given, so "=" can resend the same state and the
        // final pill can be compared against it.
        bool granted = grantedAtStart;
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("shown")) {
                showAndWait(&view);
                view.hide();
                view.show(); // a second showing checks nothing more
            } else if (step == QLatin1String("checked")) {
                view.appearCheckDone();
            } else {
                if (step != QLatin1String("="))
                    granted = step == QLatin1String("+");
                view.setState({ granted, false, false });
            }
        }
        QCOMPARE(log.joined(), calls);
        // The pill reads granted exactly when the last state given was granted.
        QCOMPARE(view.pill() == MeetingPermissionView::Pill::granted, granted);
    }

    void pickerPreselectsAndMovesTheHighlight()
    {
        QStringList started;
        CallLog log;
        MeetingProfilePickerView view(
            threeProfiles(), QStringLiteral("p-asana"),
            [&](std::optional<QString> id) { started << id.value_or(QStringLiteral("<none>")); }, log.record("cancel"));
        QCOMPARE(view.width(), 460);
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("Куда сохранить запись"));
        QCOMPARE(view.subtitleLabel()->text(),
            QStringLiteral("Выбери профиль — задачи и файлы уйдут по его настройкам (проект Asana, папка на Диске)."));
        QCOMPARE(view.cancelButton()->text(), QStringLiteral("Отмена"));
        QCOMPARE(view.startButton()->text(), QStringLiteral("Начать запись"));
        // The start button is at least 160 px wide.
        QVERIFY(view.startButton()->minimumWidth() >= 160);
        showAndWait(&view);

        // Joins the accessible names of every selected row, so both "no row" and "several rows"
        // would show up as a mismatch.
        const auto highlighted = [&view] {
            QStringList out;
            for (QAbstractButton *row : view.rows()) {
                if (MeetingProfilePickerView::rowSelected(row))
                    out << row->accessibleName();
            }
            return out.join(QLatin1Char(','));
        };
        QCOMPARE(view.rows().size(), 3);
        QCOMPARE(highlighted(), QStringLiteral("Asana: Продажи"));
        // Only the default profile carries the tag, highlighted or not.
        QVERIFY(MeetingProfilePickerView::rowDefaultTag(view.rows()[0]));
        QCOMPARE(MeetingProfilePickerView::rowDefaultTag(view.rows()[0])->text(), QStringLiteral("по умолчанию"));
        QVERIFY(!MeetingProfilePickerView::rowDefaultTag(view.rows()[1]));
        QVERIFY(!MeetingProfilePickerView::rowDefaultTag(view.rows()[2]));

        click(view.rows()[1]); // the highlighted row again
        QCOMPARE(highlighted(), QStringLiteral("Asana: Продажи"));
        // A click on the blank middle of a row counts.
        QAbstractButton *drive = view.rows()[2];
        // Clicks at two thirds of the row's width through clickAt, so whatever is drawn there must
        // pass the click to the row.
        clickAt(&view, drive->mapTo(&view, QPoint(drive->width() * 2 / 3, drive->height() / 2)));
        QCOMPARE(highlighted(), QStringLiteral("Диск команды"));
        QCOMPARE(view.selectedId(), std::optional<QString>(QStringLiteral("p-drive")));
        QVERIFY(started.isEmpty()); // choosing stores and starts nothing

        click(view.startButton());
        // Start reports the newly chosen id rather than the preselected one.
        QCOMPARE(started, QStringList { QStringLiteral("p-drive") });
        click(view.cancelButton());
        QCOMPARE(log.joined(), QStringLiteral("cancel"));
    }

    void pickerKeys_data()
    {
        QTest::addColumn<bool>("withSelection");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("calls");
        QTest::newRow("Return starts") << true << int(Qt::Key_Return) << "start:p-def";
        QTest::newRow("Enter starts") << true << int(Qt::Key_Enter) << "start:p-def";
        // With no profiles and no preselection the start button is disabled, so Return records
        // nothing.
        QTest::newRow("Return without a selection") << false << int(Qt::Key_Return) << "";
        QTest::newRow("Escape cancels") << true << int(Qt::Key_Escape) << "cancel";
        // Escape cancels even with nothing selected.
        QTest::newRow("Escape without a selection") << false << int(Qt::Key_Escape) << "cancel";
    }

    void pickerKeys()
    {
        QFETCH(bool, withSelection);
        QFETCH(int, key);
        QFETCH(QString, calls);
        CallLog log;
        MeetingProfilePickerView view(
            withSelection ? threeProfiles() : MeetingProfileChoices {},
            withSelection ? std::optional(QStringLiteral("p-def")) : std::nullopt,
            [&](std::optional<QString> id) { log.calls << QStringLiteral("start:") + id.value_or(QString()); },
            log.record("cancel"));
        QCOMPARE(view.startButton()->isEnabled(), withSelection);
        showAndWait(&view);
        view.activateWindow();
        // The window must be active so that the key events reach the view.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTest::keyClick(&view, Qt::Key(key));
        QCOMPARE(log.joined(), calls);
    }

    void pickerKeepsAVanishedChoice()
    {
        QStringList started;
        MeetingProfilePickerView view(
            threeProfiles(), QStringLiteral("p-drive"), [&](std::optional<QString> id) { started << *id; }, {});
        MeetingProfileChoices shorter = threeProfiles();
        shorter.removeLast();
        // The preselected p-drive is not in the new list, so no row can be highlighted.
        view.setProfiles(shorter);
        QCOMPARE(view.rows().size(), 2);
        for (QAbstractButton *row : view.rows())
            QVERIFY(!MeetingProfilePickerView::rowSelected(row));
        // Start stays enabled and still reports the vanished id, so the choice survives the list
        // change.
        QVERIFY(view.startButton()->isEnabled());
        click(view.startButton());
        QCOMPARE(started, QStringList { QStringLiteral("p-drive") });
    }

    void pickerScrollsManyProfiles()
    {
        MeetingProfileChoices many;
        for (int i = 0; i < 30; ++i)
            many.append({ QStringLiteral("p%1").arg(i), QStringLiteral("Профиль %1").arg(i), i == 0 });
        MeetingProfilePickerView view(many, QStringLiteral("p0"), {}, {});
        showAndWait(&view);
        // With 30 rows the list is held at 320 px while its contents are taller, so it scrolls.
        QCOMPARE(view.list()->height(), 320);
        QVERIFY(view.list()->widget()->height() > 320);
        // Header above the list, buttons below it, all inside the sheet.
        QVERIFY(view.subtitleLabel()->geometry().bottom() < view.list()->geometry().top());
        // Order is subtitle, then list, then start button, with no overlap, and the whole sheet
        // stays under 560 px tall.
        QVERIFY(view.list()->geometry().bottom() < view.startButton()->geometry().top());
        QVERIFY(view.rect().contains(view.startButton()->geometry()));
        QVERIFY(view.height() < 560);
    }

    void runningTime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0 << "00:00";
        // Fractions are truncated: 59.9 s is still 00:59.
        QTest::newRow("just under a minute") << 59.9 << "00:59";
        QTest::newRow("last second of the hour") << 3599.0 << "59:59";
        // From an hour up, hours are shown unpadded before mm:ss: 3600 gives 1:00:00 and 36000
        // gives 10:00:00.
        QTest::newRow("an hour") << 3600.0 << "1:00:00";
        QTest::newRow("over an hour") << 3725.0 << "1:02:05";
        QTest::newRow("ten hours") << 36000.0 << "10:00:00";
        // A negative elapsed time shows as 00:00.
        QTest::newRow("before the first tick") << -0.2 << "00:00";
    }

    void runningTime()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(MeetingRecorderView::timeText(seconds), text);
    }

    void recorderTitle_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("title");
        QTest::newRow("with a profile") << Phase::recording(
            QStringLiteral("Asana: Продажи"), QDateTime::currentDateTimeUtc())
                                        << "Asana: Продажи";
        QTest::newRow("without a profile")
            << Phase::recording(std::nullopt, QDateTime::currentDateTimeUtc()) << "Встреча";
        // A stopping phase has no profile, so it falls back to the same default title.
        QTest::newRow("stopping") << Phase::of(Kind::stopping) << "Встреча";
    }

    void recorderTitle()
    {
        QFETCH(Phase, phase);
        QFETCH(QString, title);
        // The view starts with another title, so the check shows that setPhase replaces it.
        MeetingRecorderView view(Phase::recording(QStringLiteral("другое"), {}), {}, {});
        view.setPhase(phase);
        QCOMPARE(view.titleLabel()->text(), title);
        // 3725.4 s truncates to 1 h 2 min 5 s.
        view.setElapsed(3725.4);
        QCOMPARE(view.timeLabel()->text(), QStringLiteral("1:02:05"));
        QCOMPARE(view.lineLabel()->text(), QStringLiteral("Идёт запись встречи"));
    }

    // "stop" the red button, then "yes" (Остановить) or "no" (Продолжить
    // запись) in the question; "cancel" the cancel button.
    void recorderStopsOnlyWhenConfirmed_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("calls");
        QTest::newRow("stop asks first") << "stop"
                                         << "";
        QTest::newRow("stop confirmed") << "stop yes"
                                        << "stop";
        QTest::newRow("keep recording") << "stop no"
                                        << "";
        // After keeping the recording, a second stop asks again, and confirming it records stop
        // once.
        QTest::newRow("asked again after keeping") << "stop no stop yes"
                                                   << "stop";
        QTest::newRow("cancel at once") << "cancel"
                                        << "cancel";
    }

    void recorderStopsOnlyWhenConfirmed()
    {
        QFETCH(QString, steps);
        QFETCH(QString, calls);
        CallLog log;
        MeetingRecorderView view(Phase::recording(std::nullopt, {}), log.record("stop"), log.record("cancel"));
        showAndWait(&view);
        QCOMPARE(view.width(), 380);
        QCOMPARE(view.stopButton()->text(), QStringLiteral("Остановить и загрузить"));
        QCOMPARE(view.cancelButton()->title(), QStringLiteral("Отмена"));
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("stop")) {
                click(view.stopButton());
                // stopConfirmation returns the open question box, or null when none is open.
                QMessageBox *box = view.stopConfirmation();
                QVERIFY(box);
                QCOMPARE(box->text(), QStringLiteral("Остановить запись?"));
                QCOMPARE(box->informativeText(),
                    QStringLiteral("Аудио загрузится на сервер для обработки, а затем будет удалено там после "
                                   "получения транскрипта."));
                // The box is modal to the sheet's window only.
                QCOMPARE(box->windowModality(), Qt::WindowModal);
            } else if (step == QLatin1String("yes") || step == QLatin1String("no")) {
                QMessageBox *box = view.stopConfirmation();
                QVERIFY(box);
                const QString name
                    = step == QLatin1String("yes") ? QStringLiteral("Остановить") : QStringLiteral("Продолжить запись");
                QAbstractButton *answer = nullptr;
                // Finds the answer by its text; if two buttons shared a text, the last one would
                // win.
                for (QAbstractButton *b : box->buttons()) {
                    if (b->text() == name)
                        answer = b;
                }
                QVERIFY(answer);
                QCOMPARE(box->buttonRole(answer),
                    step == QLatin1String("yes") ? QMessageBox::DestructiveRole : QMessageBox::RejectRole);
                click(answer);
                // Polls with events processed until the box is gone or the default timeout runs
                // out.
                QTRY_VERIFY(!view.stopConfirmation());
            } else if (step == QLatin1String("cancel")) {
                click(view.cancelButton());
                // Cancel must neither open nor leave open a question.
                QVERIFY(!view.stopConfirmation());
            }
        }
        QCOMPARE(log.joined(), calls);
    }

    void recorderDotPulsesWhileShown()
    {
        // Motion is turned on so the dot's pulse can run; it does not run before the view is
        // shown.
        TMotion::setInstant(false);
        MeetingRecorderView view(Phase::recording(std::nullopt, {}), {}, {});
        QVERIFY(!view.pulsing());
        showAndWait(&view);
        QVERIFY(view.pulsing());
        // Motion is set back to instant for the tests that follow.
        TMotion::setInstant(true);
    }

    void uploadPercent_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing yet") << 0.0 << "Загрузка 0%";
        QTest::newRow("a sliver") << 0.004 << "Загрузка 0%";
        // Truncated: 0.999 gives 99, not 100.
        QTest::newRow("truncated, not rounded") << 0.999 << "Загрузка 99%";
        QTest::newRow("all") << 1.0 << "Загрузка 100%";
        // 0.29 * 100 in double is just under 29, so truncation must still give 29 here.
        QTest::newRow("exact hundredths") << 0.29 << "Загрузка 29%";
        // Progress past 1 is held at 100%.
        QTest::newRow("past the end") << 1.5 << "Загрузка 100%";
    }

    void uploadPercent()
    {
        QFETCH(double, progress);
        QFETCH(QString, text);
        QCOMPARE(MeetingProcessingView::uploadText(progress), text);
    }

    void processingStatusTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("UPLOADING") << int(MeetingStatus::UPLOADING) << "Загрузка…";
        QTest::newRow("QUEUED") << int(MeetingStatus::QUEUED) << "В очереди обработки…";
        QTest::newRow("TRANSCRIBING") << int(MeetingStatus::TRANSCRIBING) << "Распознавание речи и спикеров…";
        QTest::newRow("SUMMARIZING") << int(MeetingStatus::SUMMARIZING) << "Создание протокола…";
        QTest::newRow("DONE") << int(MeetingStatus::DONE) << "Готово";
        QTest::newRow("FAILED") << int(MeetingStatus::FAILED) << "Ошибка";
        QTest::newRow("EXPIRED") << int(MeetingStatus::EXPIRED) << "Сессия истекла";
    }

    void processingStatusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        // The status round-trips through int because the data column holds ints.
        MeetingProcessingView view(Phase::processing(MeetingStatus(status)), {});
        // Every processing status shows its own status line plus the same note that the window may
        // be closed.
        QCOMPARE(view.shownTexts(),
            (QStringList { text, QStringLiteral("Можно закрыть окно — мы напомним когда готово.") }));
        QVERIFY(view.spinner()->isVisibleTo(&view));
        QCOMPARE(view.button()->title(), QStringLiteral("Свернуть"));
    }

    void processingByPhase_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("primary");
        QTest::addColumn<QString>("calls");
        QTest::newRow("uploading") << Phase::uploading(0.42) << QStringList { "Загрузка 42%" } << ""
                                   << "Свернуть" << false << "close";
        QTest::newRow("processing") << Phase::processing(MeetingStatus::TRANSCRIBING)
                                    << QStringList { "Распознавание речи и спикеров…",
                                           "Можно закрыть окно — мы напомним когда готово." }
                                    << ""
                                    << "Свернуть" << false << "close";
        QTest::newRow("done") << phaseWith(Kind::done, [](Phase &p) { p.meetingId = QStringLiteral("m-77"); })
                              << QStringList { "Готово" } << "✅"
                              << "Открыть транскрипт" << true << "dismiss;close;open:m-77";
        QTest::newRow("failed") << phaseWith(Kind::failed, [](Phase &p) { p.message = QStringLiteral("Нет места"); })
                                << QStringList { "Не удалось обработать встречу", "Нет места" } << "⚠️"
                                << "Закрыть" << true << "dismiss;close";
        // Uploading and processing record only close, and their button is not primary.
        QTest::newRow("offline") << Phase::of(Kind::uploadPending)
                                 << QStringList { "Загрузим, как появится интернет",
                                        "Запись сохранена. Отправим на обработку автоматически." }
                                 << "⏳"
                                 << "Понятно" << true << "dismiss;close";
    }

    void processingByPhase()
    {
        QFETCH(Phase, phase);
        QFETCH(QStringList, texts);
        QFETCH(QString, glyph);
        QFETCH(QString, button);
        QFETCH(bool, primary);
        QFETCH(QString, calls);
        CallLog log;
        // Start elsewhere: the sheet changes in place.
        MeetingProcessingView view(Phase::uploading(0.1),
            { log.record("dismiss"), log.record("close"),
                [&log](const QString &id) { log.calls << QStringLiteral("open:") + id; } });
        // Starting from an upload phase shows that setPhase changes the sheet in place.
        view.setPhase(phase);
        QCOMPARE(view.width(), 380);
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("Обработка встречи"));
        QCOMPARE(view.shownTexts(), texts);
        // An empty expected glyph means the view has no glyph label at all.
        QCOMPARE(view.glyph() ? view.glyph()->text() : QString(), glyph);
        // The progress bar is visible only in the uploading phase.
        QCOMPARE(view.progressBar()->isVisibleTo(&view), phase.kind == Kind::uploading);
        QCOMPARE(view.button()->title(), button);
        QCOMPARE(view.button()->primary(), primary);
        click(view.button());
        QCOMPARE(log.joined(), calls);
    }

    void failureMessageIsShownWhole()
    {
        // The angle brackets check that the text is shown as typed, and the length forces
        // wrapping.
        const QString longMessage = QStringLiteral(
            "Не удалось загрузить запись: сервер ответил ошибкой 503, повторите попытку позже или обратитесь в "
            "поддержку, указав номер встречи <m-1234567890>.");
        MeetingProcessingView view(phaseWith(Kind::failed, [&](Phase &p) { p.message = longMessage; }), {});
        showAndWait(&view);
        QLabel *message = view.messageLabel();
        QCOMPARE(message->text(), longMessage);
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QVERIFY(message->wordWrap());
        QVERIFY(message->alignment() & Qt::AlignHCenter);
        // Wrapped, centred and taller than two lines, the message fits inside the sheet and above
        // the button.
        QVERIFY(message->height() >= message->heightForWidth(message->width()));
        QVERIFY(message->height() > 2 * message->fontMetrics().height());
        QVERIFY(view.rect().contains(message->geometry()));
        QVERIFY(message->geometry().bottom() < view.button()->geometry().top());
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(SheetsTest)
#include "SheetsTest.moc"
