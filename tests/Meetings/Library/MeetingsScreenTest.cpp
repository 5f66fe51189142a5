/*
 * Drives the meetings screen as a user would, through a LibraryFixture that init rebuilds before
 * every test. Each test fills the stores through the fixture's helpers, then builds a
 * MeetingHistoryView or MeetingsScreenContent on the fixture's env. It acts through simulated
 * clicks, menu actions and direct calls. Environment actions only append to the fixture's log, so
 * comparing that log shows which services were asked. cleanup closes windows and runs deferred
 * deletions before the fixture goes, and two data-driven tests save light and dark screenshots
 * into a screenshots folder.
 */
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Theme/TMotion.h"
#include "Features/Meetings/Library/CallListModel.h"
#include "Features/Meetings/Library/CallListView.h"
#include "Features/Meetings/Library/FolderBar.h"
#include "Features/Meetings/Library/FolderChip.h"
#include "Features/Meetings/Library/FolderNameDialog.h"
#include "Features/Meetings/Library/MeetingCardMenu.h"
#include "Features/Meetings/Library/MeetingHistoryView.h"
#include "Features/Meetings/Library/MeetingsScreenContent.h"
#include "LibraryFixture.h"
#include "TestSupport.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <limits>

using CallListSelection::FolderFilter;
using DS = MeetingHistoryView::DisplayState;

// Needed so cardMenuEntries can carry a MeetingRecord in a QTest data column.
Q_DECLARE_METATYPE(MeetingRecord)

namespace {

// Ids in the model's current order, which is the order the list shows under the active filter.
QStringList rowIds(const MeetingHistoryView &view)
{
    QStringList ids;
    for (const MeetingRecord &r : view.callModel()->records())
        ids << r.meetingId;
    return ids;
}

// "title count" of each chip, the selected one in brackets.
QStringList chipTexts(const MeetingHistoryView &view)
{
    QStringList out;
    for (FolderChip *chip : view.folderBar()->chips()) {
        // The new-folder chip is recognised by its object name and shows no count, so it appears
        // as its bare title.
        QString text = chip->objectName() == QLatin1String("newFolderChip")
            ? chip->title()
            : QStringLiteral("%1 %2").arg(chip->title()).arg(chip->count());
        out << (chip->isActive() ? QStringLiteral("[") + text + QStringLiteral("]") : text);
    }
    return out;
}

// Returns the first chip whose title matches exactly, or nullptr when none does; badRecordsRender
// uses that as a presence check.
FolderChip *chipTitled(const MeetingHistoryView &view, const QString &title)
{
    for (FolderChip *chip : view.folderBar()->chips()) {
        if (chip->title() == title)
            return chip;
    }
    return nullptr;
}

// Depth-first search by exact text through each submenu, in action order, so folder entries inside
// the move submenu are found too; the first match wins.
QAction *findAction(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu()) {
            if (QAction *inner = findAction(a->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

// Clicks go to the viewport, where an item view receives its mouse events, at viewport coordinates
// such as those from deleteButtonRect and cardRect.
void clickAt(CallListView *list, const QPoint &pos) { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pos); }

} // namespace

class MeetingsScreenTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<LibraryFixture> m_fx;

    // Views are shown at a fixed 760×620, so card geometry and hit rectangles do not depend on the
    // desktop.
    std::unique_ptr<MeetingHistoryView> makeView(bool dark = false)
    {
        auto view = std::make_unique<MeetingHistoryView>(m_fx->env(), dark);
        view->resize(760, 620);
        view->show();
        return view;
    }

private Q_SLOTS:
    // Set once for the whole run, before any view exists; later checks read widget state right
    // after a click without waiting.
    void initTestCase() { TMotion::setInstant(true); }
    // Qt calls init before each test function, so each test gets a new temporary folder, empty
    // stores and an empty log.
    void init() { m_fx = std::make_unique<LibraryFixture>(); }
    // Order matters here. Windows such as dialogs and alerts are closed and pending deleteLater
    // deletions are run before the fixture is destroyed. The env given to the views holds raw
    // pointers to the fixture's stores and lambdas that capture the fixture.
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_fx.reset();
    }

    // Loading, then empty with only notes and in-person meetings, then filled.
    void statesFollowTheStore()
    {
        auto view = makeView();
        // Nothing has waited for the stores yet, so the view starts in the loading state with the
        // folder bar hidden.
        QCOMPARE(view->displayState(), DS::loading);
        QVERIFY(!view->folderBar()->isVisible());
        // "Записать" already works while loading.
        QTest::mouseClick(view->recordButton(), Qt::LeftButton);
        QCOMPARE(m_fx->log, QStringList { "record" });

        QVERIFY(m_fx->waitLoaded());
        QTRY_COMPARE(view->displayState(), DS::empty);
        // Voice notes, in-person meetings and a folder do not make the screen non-empty: only
        // calls count, and the folder bar stays hidden while no call exists.
        m_fx->put(LibraryFixture::call("note", 1, MeetingStatus::DONE, MeetingSource::voiceNote));
        m_fx->put(LibraryFixture::call("person", 2, MeetingStatus::DONE, MeetingSource::inPerson));
        tasks::run(m_fx->folders->create(QStringLiteral("Проект")));
        QCOMPARE(view->displayState(), DS::empty);
        QVERIFY(view->findChild<QLabel *>("emptyTitle")->isVisible());
        QVERIFY(!view->folderBar()->isVisible());

        // A record without a source counts as a call, as in CallListSelection.
        MeetingRecord sourceless = LibraryFixture::call("old", 3);
        sourceless.source = std::nullopt;
        m_fx->put(sourceless);
        m_fx->put(LibraryFixture::call("new", 9));
        QCOMPARE(view->displayState(), DS::filled);
        // Newest first: new was made at minute 9 and old at minute 3. The chips read all, each
        // folder, unfiled, and the new-folder chip last.
        QCOMPARE(rowIds(*view), QStringList({ "new", "old" }));
        QCOMPARE(chipTexts(*view), QStringList({ "[Все 2]", "Проект 0", "Без папки 2", "Папка" }));
    }

    void filtersAndCountsFollowChanges()
    {
        QVERIFY(m_fx->waitLoaded());
        const auto a = *tasks::run(m_fx->folders->create(QStringLiteral("A"))).value.value();
        MeetingRecord c1 = LibraryFixture::call("c1", 1);
        c1.folderId = a.id;
        // c2 points at a folder id that was never created, so it counts as unfiled, like c3.
        MeetingRecord c2 = LibraryFixture::call("c2", 2);
        c2.folderId = QStringLiteral("DELETED-BY-HAND");
        m_fx->put(c1);
        m_fx->put(c2);
        m_fx->put(LibraryFixture::call("c3", 3));
        auto view = makeView();
        // The records are stored before the view exists, so it lists them from the start, newest
        // first by minute.
        QCOMPARE(rowIds(*view), QStringList({ "c3", "c2", "c1" }));
        QCOMPARE(chipTexts(*view), QStringList({ "[Все 3]", "A 1", "Без папки 2", "Папка" }));

        // Chip clicks set the filter; unfiled lists c3 and the stale c2.
        QTest::mouseClick(chipTitled(*view, "Без папки"), Qt::LeftButton);
        QCOMPARE(view->folderFilter(), FolderFilter::unfiled());
        QCOMPARE(rowIds(*view), QStringList({ "c3", "c2" }));
        QTest::mouseClick(chipTitled(*view, "A"), Qt::LeftButton);
        QCOMPARE(rowIds(*view), QStringList({ "c1" }));
        QCOMPARE(chipTexts(*view), QStringList({ "Все 3", "[A 1]", "Без папки 2", "Папка" }));

        // Filing a call moves it at once, counts included.
        view->assign("c3", a.id);
        // assign goes through the store and the row moves only after a wait, hence QTRY. Under
        // filter A, c3 then lists above c1 because it is newer, and all the counts move with it.
        QTRY_COMPARE(rowIds(*view), QStringList({ "c3", "c1" }));
        QCOMPARE(chipTexts(*view), QStringList({ "Все 3", "[A 2]", "Без папки 1", "Папка" }));

        // A filter whose folder is gone: the folder's empty state, the bar stays, no chip lit.
        view->setFolderFilter(FolderFilter::folder("GONE"));
        QVERIFY(view->showsFolderEmptyState());
        QVERIFY(view->folderBar()->isVisible());
        QCOMPARE(chipTexts(*view), QStringList({ "Все 3", "A 2", "Без папки 1", "Папка" }));
    }

    // The expected text uses describe's form: entries are joined by " | ", a separator is shown as
    // "—", and a submenu's entries sit in brackets after its title. A ✓ marks the folder the call
    // is in, and names with & or tags appear literally. The first entry follows primaryAction.
    // Убрать из папки appears whenever folderId is set, even for the stale GONE id, and then no
    // folder is ticked.
    void cardMenuEntries_data()
    {
        QTest::addColumn<MeetingRecord>("record");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("menu");
        auto rec = [](MeetingStatus s, std::optional<UploadState> u, std::optional<QString> folder) {
            MeetingRecord r = LibraryFixture::call("m", 1, s);
            r.uploadState = u;
            r.folderId = folder;
            return r;
        };
        using S = MeetingStatus;
        QTest::newRow("done, unfiled") << rec(S::DONE, {}, {}) << true
                                       << "Переместить в папку [Клиенты & партнёры | <b>Б</b> | — | Новая папка…] "
                                          "| — | Удалить";
        QTest::newRow("failed with audio, filed")
            << rec(S::FAILED, {}, QString("F1")) << true
            << "Отправить заново | — | Переместить в папку [✓ Клиенты & партнёры | <b>Б</b> | — | Убрать из папки | "
               "Новая папка…] | — | Удалить";
        QTest::newRow("failed, audio gone") << rec(S::FAILED, {}, {}) << false
                                            << "Переместить в папку [Клиенты & партнёры | <b>Б</b> | — | Новая "
                                               "папка…] | — | Удалить";
        QTest::newRow("pending + failed + audio")
            << rec(S::FAILED, UploadState::pending, {}) << true
            << "Отправить заново | — | Переместить в папку [Клиенты & партнёры | <b>Б</b> | — | Новая папка…] | — | "
               "Удалить";
        QTest::newRow("uploading, stale folder")
            << rec(S::QUEUED, UploadState::uploading, QString("GONE")) << true
            << "Повторить загрузку | — | Переместить в папку [Клиенты & партнёры | <b>Б</b> | — | Убрать из папки | "
               "Новая папка…] | — | Удалить";
    }
    void cardMenuEntries()
    {
        QFETCH(MeetingRecord, record);
        QFETCH(bool, audio);
        QFETCH(QString, menu);
        // Only the first two fields, id and name, show up in the expected text.
        QList<MeetingFolder> folders { { "F1", "Клиенты & партнёры", std::nullopt, 0 }, { "F2", "<b>Б</b>", 0.5, 1 } };
        std::unique_ptr<QMenu> built(MeetingCardMenu::build(record, audio, folders, {}, false, nullptr));
        QCOMPARE(MeetingCardMenu::describe(built.get()), menu);
        // Without folders the submenu holds only what concerns the call itself.
        std::unique_ptr<QMenu> bare(MeetingCardMenu::build(record, audio, {}, {}, false, nullptr));
        // Without folders, the submenu keeps the remove entry (when the call is filed) and the
        // new-folder entry, with no separator before them.
        QVERIFY(MeetingCardMenu::describe(bare.get())
                    .contains(record.folderId ? QStringLiteral("[Убрать из папки | Новая папка…]")
                                              : QStringLiteral("[Новая папка…]")));
    }

    // The menu's entries reach the services and the folder dialog.
    void cardMenuActions()
    {
        // Waiting before the view is built lets it start filled.
        QVERIFY(m_fx->waitLoaded());
        const auto folder = *tasks::run(m_fx->folders->create(QStringLiteral("Клиенты"))).value.value();
        MeetingRecord failed = LibraryFixture::call("failed", 1, MeetingStatus::FAILED);
        // addAudio writes a file at the store's audio path and sets localAudioPath before the
        // record is stored, so failed qualifies for the resubmit entry.
        m_fx->addAudio(failed);
        MeetingRecord pending = LibraryFixture::call("pending", 2, MeetingStatus::QUEUED);
        pending.uploadState = UploadState::pending;
        m_fx->put(failed);
        m_fx->put(pending);
        auto view = makeView();

        std::unique_ptr<QMenu> menu(view->buildCardMenu("failed", nullptr));
        // Resubmit only logs. Picking the folder writes folderId through the store, which is
        // checked with QTRY because the write completes later.
        findAction(menu.get(), "Отправить заново")->trigger();
        findAction(menu.get(), "Клиенты")->trigger();
        QTRY_COMPARE(m_fx->store->record("failed")->folderId, std::optional<QString>(folder.id));
        // A fresh menu is built after each store change so its entries match the call's current
        // folder; the filed call now offers removal.
        menu.reset(view->buildCardMenu("failed", nullptr));
        findAction(menu.get(), "Убрать из папки")->trigger();
        QTRY_COMPARE(m_fx->store->record("failed")->folderId, std::nullopt);

        menu.reset(view->buildCardMenu("pending", nullptr));
        findAction(menu.get(), "Повторить загрузку")->trigger();
        // The log holds only env actions, in trigger order; folder moves never reach it.
        QCOMPARE(m_fx->log, QStringList({ "resubmit:failed", "retry" }));

        // "Новая папка…" files the call into the folder it creates; the filter stays.
        findAction(menu.get(), "Новая папка…")->trigger();
        FolderNameDialog *dialog = view->newFolderDialog();
        QVERIFY(dialog && dialog->isVisible());
        // Surrounding spaces are trimmed, so the stored folder is named Проект, and it is the last
        // folder in the list.
        dialog->field()->setText(QStringLiteral("  Проект "));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(m_fx->folders->folders().size(), 2);
        const QString created = m_fx->folders->folders().last().id;
        QCOMPARE(m_fx->folders->folders().last().name, QStringLiteral("Проект"));
        QTRY_COMPARE(m_fx->store->record("pending")->folderId, std::optional<QString>(created));
        // Creating a folder from a card menu keeps the current filter, unlike creating one from
        // the bar, which selects it.
        QCOMPARE(view->folderFilter(), FolderFilter::all());

        // "Удалить" in the menu opens the same confirmation as the corner button.
        menu.reset(view->buildCardMenu("pending", nullptr));
        findAction(menu.get(), "Удалить")->trigger();
        // Opening the confirmation only records the pending id; cancelling clears it, and the
        // record survives.
        QVERIFY(view->deleteAlert());
        QCOMPARE(view->pendingDeleteId(), std::optional<QString>("pending"));
        QTest::mouseClick(view->deleteAlert()->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
        QCOMPARE(view->pendingDeleteId(), std::nullopt);
        QVERIFY(m_fx->store->record("pending"));
    }

    void folderDialogsFromTheBar()
    {
        QVERIFY(m_fx->waitLoaded());
        MeetingRecord c1 = LibraryFixture::call("c1", 1);
        m_fx->put(c1);
        auto view = makeView();

        // Blank name: nothing made, filter unchanged.
        QTest::mouseClick(view->folderBar()->chips().last(), Qt::LeftButton);
        // The last chip is the new-folder chip; clicking it opens the dialog.
        QVERIFY(view->newFolderDialog());
        view->newFolderDialog()->field()->setText(QStringLiteral("  \n "));
        QTest::mouseClick(view->newFolderDialog()->confirmButton(), Qt::LeftButton);
        // A short wait gives any asynchronous create time to land before the store is checked to
        // be still empty.
        QTest::qWait(50);
        QVERIFY(m_fx->folders->folders().isEmpty());
        QCOMPARE(view->folderFilter(), FolderFilter::all());

        // A folder made from the bar is selected, and empty.
        QTRY_VERIFY(!view->newFolderDialog());
        QTest::mouseClick(view->folderBar()->chips().last(), Qt::LeftButton);
        view->newFolderDialog()->field()->setText(QStringLiteral("  Проект  "));
        QTest::mouseClick(view->newFolderDialog()->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(m_fx->folders->folders().size(), 1);
        const MeetingFolder folder = m_fx->folders->folders().first();
        // A folder made from the bar becomes the filter, so the list shows that folder's empty
        // state while c1 stays unfiled.
        QTRY_COMPARE(view->folderFilter(), FolderFilter::folder(folder.id));
        QVERIFY(view->showsFolderEmptyState());
        QCOMPARE(chipTexts(*view), QStringList({ "Все 1", "[Проект 0]", "Без папки 1", "Папка" }));

        // Rename from the chip's menu opens with the current name.
        std::unique_ptr<QMenu> menu(view->folderBar()->buildFolderMenu(folder, nullptr));
        findAction(menu.get(), "Переименовать")->trigger();
        // The rename dialog opens prefilled with the current name.
        QCOMPARE(view->renameDialog()->field()->text(), QStringLiteral("Проект"));
        view->renameDialog()->field()->setText(QStringLiteral("Клиенты"));
        QTest::mouseClick(view->renameDialog()->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(m_fx->folders->folders().first().name, QStringLiteral("Клиенты"));

        // Deleting the selected folder goes back to "Все"; its calls become unfiled.
        view->assign("c1", folder.id);
        // c1 is filed first so the folder deletion has a call to unfile; the filter still shows
        // that folder.
        QTRY_COMPARE(rowIds(*view), QStringList({ "c1" }));
        menu.reset(view->folderBar()->buildFolderMenu(folder, nullptr));
        findAction(menu.get(), "Удалить папку")->trigger();
        QMessageBox *box = view->folderDeleteAlert();
        QVERIFY(box);
        QTest::mouseClick(box->findChild<QPushButton *>("confirmButton"), Qt::LeftButton);
        QCOMPARE(view->folderFilter(), FolderFilter::all());
        // The filter resets as soon as the deletion is confirmed, but unfiling c1 in the store
        // completes later. With no folders left, the bar shows only the all chip and the
        // new-folder chip, without Без папки.
        QTRY_COMPARE(m_fx->store->record("c1")->folderId, std::nullopt);
        QTRY_COMPARE(chipTexts(*view), QStringList({ "[Все 1]", "Папка" }));
    }

    // Local record first; the server copy only once the local one is gone.
    void deleteFromTheCornerButton()
    {
        QVERIFY(m_fx->waitLoaded());
        MeetingRecord c = LibraryFixture::call("c1", 1);
        const QString audio = m_fx->addAudio(c);
        m_fx->put(c);
        m_fx->put(LibraryFixture::call("c2", 2));
        auto view = makeView();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        CallListView *list = view->callList();
        const int row = list->callModel()->rowOf("c1");

        // A click inside the card's corner delete rectangle opens only the confirmation, not the
        // detail sheet.
        clickAt(list, list->deleteButtonRect(row).center());
        QVERIFY(view->deleteAlert());
        QCOMPARE(view->pendingDeleteId(), std::optional<QString>("c1"));
        QVERIFY(!view->detailSheet());
        QTest::mouseClick(view->deleteAlert()->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
        QVERIFY(m_fx->store->record("c1"));

        clickAt(list, list->deleteButtonRect(row).center());
        // The spy is attached before the confirming click, so the finished signal cannot be
        // missed.
        QSignalSpy finished(view.get(), &MeetingHistoryView::deletionFinished);
        QTest::mouseClick(view->deleteAlert()->findChild<QPushButton *>("confirmButton"), Qt::LeftButton);
        QCOMPARE(view->pendingDeleteId(), std::nullopt);
        QVERIFY(finished.wait(5000));
        // The second signal argument is the success flag.
        QCOMPARE(finished.first().at(1).toBool(), true);
        QVERIFY(!m_fx->store->record("c1"));
        QVERIFY(!QFile::exists(audio));
        // The exact entry, without the "(local file still there)" suffix, shows that the local
        // metadata file was already gone when the server deletion ran.
        QCOMPARE(m_fx->log, QStringList { "server-delete:c1" });
        QCOMPARE(rowIds(*view), QStringList { "c2" });
        QVERIFY(!view->errorAlert());
    }

    void failedLocalDeleteIsSaidAndServerKept()
    {
        QVERIFY(m_fx->waitLoaded());
        MeetingRecord c = LibraryFixture::call("c1", 1);
        m_fx->put(c);
        // A folder in place of the recording: removing it fails, even for root.
        QDir().mkpath(m_fx->store->audioPath("c1") + QStringLiteral("/inside"));
        auto view = makeView();
        // requestDelete opens the same confirmation as the corner button, without a click.
        view->requestDelete("c1");
        QSignalSpy finished(view.get(), &MeetingHistoryView::deletionFinished);
        QTest::mouseClick(view->deleteAlert()->findChild<QPushButton *>("confirmButton"), Qt::LeftButton);
        QVERIFY(finished.wait(5000));
        // A failed local removal is reported as false, and the server deletion is never asked for;
        // the error alert appears and the record stays listed.
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY(m_fx->log.isEmpty());
        QVERIFY(view->errorAlert());
        QCOMPARE(view->errorAlert()->text(), QStringLiteral("Не удалось удалить встречу"));
        QVERIFY(m_fx->store->record("c1"));
        QCOMPARE(rowIds(*view), QStringList { "c1" });
    }

    void cardOpensTheDetailSheet()
    {
        QVERIFY(m_fx->waitLoaded());
        m_fx->put(LibraryFixture::call("c1", 1, MeetingStatus::TRANSCRIBING));
        QStringList made;
        MeetingLibraryEnv env = m_fx->env();
        std::function<void()> close;
        // The factory records each id it builds and keeps onClose, so the test can close the sheet
        // the way the detail screen itself would.
        env.detailFactory = [&](const QString &id, QWidget *parent, std::function<void()> onClose) {
            made << id;
            close = onClose;
            auto *w = new QLabel(QStringLiteral("detail"), parent);
            w->setTextFormat(Qt::PlainText);
            return w;
        };
        MeetingHistoryView view(env, false);
        view.resize(700, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        CallListView *list = view.callList();
        // A click anywhere inside card 0's rectangle opens that meeting.
        clickAt(list, list->cardRect(0).center());
        QVERIFY(view.detailSheet());
        QVERIFY(view.detailSheet()->isVisible());
        QCOMPARE(made, QStringList { "c1" });
        QCOMPARE(view.selectedMeetingId(), std::optional<QString>("c1"));
        // A second click while it is open opens nothing more.
        view.openMeeting("c1");
        QCOMPARE(made.size(), 1);
        // Calling the kept onClose removes the sheet and clears the selection.
        close();
        QTRY_VERIFY(!view.detailSheet());
        QCOMPARE(view.selectedMeetingId(), std::nullopt);

        // Without a detail screen the sheet still opens, names the meeting and closes.
        MeetingHistoryView bare(m_fx->env(), true);
        bare.show();
        bare.openMeeting("c1");
        QVERIFY(bare.detailSheet());
        auto *title = bare.detailSheet()->findChild<QLabel *>("detailTitle");
        QCOMPARE(title->text(), QStringLiteral("Созвон c1"));
        QTest::mouseClick(bare.detailSheet()->findChild<TButton *>("detailClose"), Qt::LeftButton);
        QTRY_VERIFY(!bare.detailSheet());
    }

    // Records a damaged file or a hostile backend could give draw without harm,
    // and markup in them is shown as typed.
    void badRecordsRender()
    {
        QVERIFY(m_fx->waitLoaded());
        // The extremes are a 10000-character title, the largest duration, a negative speaker count
        // and a date in year 9999. Markup appears in a title and in a failure message. One record
        // has no title and no language, and a negative duration.
        MeetingRecord huge = LibraryFixture::call("huge", 1);
        huge.title = QString(10000, QLatin1Char('W'));
        huge.durationSeconds = std::numeric_limits<qint64>::max();
        huge.detectedSpeakers = -3;
        huge.createdAt = QDateTime(QDate(9999, 12, 31), QTime(23, 59), Qt::UTC);
        MeetingRecord markup = LibraryFixture::call("markup", 2, MeetingStatus::FAILED);
        markup.title = QStringLiteral("<b>жирный</b> <img src=\"x\"> &amp;");
        markup.failureMessage = QStringLiteral("<a href=\"https://x\">нажми</a>");
        MeetingRecord bare = LibraryFixture::call("bare", 3);
        bare.title.reset();
        bare.language.reset();
        bare.durationSeconds = -100;
        m_fx->put(huge);
        m_fx->put(markup);
        m_fx->put(bare);
        tasks::run(m_fx->folders->create(QStringLiteral("<i>папка</i> & co")));
        auto view = makeView(true);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Grabbing paints the whole view offscreen, which exercises every card with these values.
        const QImage shot = view->grab().toImage();
        QVERIFY(!shot.isNull());
        const CallListModel *model = view->callModel();
        // Card content keeps the title exactly as stored, the display role returns the raw markup,
        // and a missing title shows as Встреча.
        QCOMPARE(model->content(model->rowOf("markup")).title, markup.title.value());
        QVERIFY(model->data(model->index(model->rowOf("markup")), Qt::DisplayRole).toString().contains("<img"));
        QCOMPARE(model->content(model->rowOf("bare")).title, QStringLiteral("Встреча"));
        QVERIFY(chipTitled(*view, "<i>папка</i> & co"));
        // No label of the screen reads its text as markup.
        for (QLabel *label : view->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void thousandCallsListLazily()
    {
        QVERIFY(m_fx->waitLoaded());
        // All thousand upserts are started before any is awaited, and each then gets up to 30 s.
        QList<std::shared_ptr<tasks::Outcome<void>>> writes;
        for (int i = 0; i < 1000; ++i)
            writes << tasks::start(m_fx->store->upsert(LibraryFixture::call(QStringLiteral("m%1").arg(i), i)));
        for (const auto &w : writes)
            QVERIFY(tasks::waitAll(30000, w));
        auto view = makeView();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCOMPARE(view->callModel()->rowCount(), 1000);
        // Rows are newest first, and m999 was made at minute 999.
        QCOMPARE(view->callModel()->record(0).meetingId, QStringLiteral("m999"));
        // Scrolling to the end reaches the oldest call.
        CallListView *list = view->callList();
        // The comma expression scrolls again on every retry, so rows laid out lazily after a
        // scroll are still reached. The row under the viewport's centre must then be past 990.
        QTRY_VERIFY((list->scrollToBottom(), list->indexAt(list->viewport()->rect().center()).row() > 990));
    }

    // Reuses the light and dark rows of screenshots_data.
    void emptyAndDialogScreenshots_data() { screenshots_data(); }
    void emptyAndDialogScreenshots()
    {
        QFETCH(bool, dark);
        QVERIFY(m_fx->waitLoaded());
        MeetingsScreenContent screen(m_fx->env(), dark);
        screen.resize(760, 520);
        QPalette pal = screen.palette();
        // The window colour is set and filled so the saved images have a background that matches
        // the theme.
        pal.setColor(QPalette::Window, dark ? QColor(0x0E, 0x12, 0x14) : QColor(0xF7, 0xF7, 0xF7));
        screen.setPalette(pal);
        screen.setAutoFillBackground(true);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The data tag, light or dark, names each saved file.
        const QString tag = QTest::currentDataTag();
        QDir().mkpath(QStringLiteral("screenshots"));
        QVERIFY(screen.grab().save(QStringLiteral("screenshots/meetings-empty-%1.png").arg(tag)));
        // No text of the empty state is cut.
        for (QLabel *label : screen.findChildren<QLabel *>()) {
            // Hidden labels are skipped. Wrapped labels must be at least as tall as their text
            // needs at their width, and the rest at least as wide as their size hint.
            if (!label->isVisibleTo(&screen))
                continue;
            if (label->wordWrap())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
            else
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }

        // The call is added only after the empty-state shot. requestDelete then opens the alert
        // for it, and the alert is rejected before the new-folder dialog opens.
        m_fx->put(LibraryFixture::call("c1", 1));
        screen.history()->requestDelete("c1");
        QMessageBox *box = screen.history()->deleteAlert();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(box->grab().save(QStringLiteral("screenshots/meetings-delete-alert-%1.png").arg(tag)));
        box->reject();
        screen.history()->openNewFolderDialog();
        FolderNameDialog *dialog = screen.history()->newFolderDialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(dialog->grab().save(QStringLiteral("screenshots/meetings-new-folder-%1.png").arg(tag)));
        dialog->reject();
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QVERIFY(m_fx->waitLoaded());
        const auto folder = *tasks::run(m_fx->folders->create(QStringLiteral("Клиенты"))).value.value();
        // Four calls cover the card states on screen: a filed, done call from an hour ago with a
        // long title and summary, and a failed call from a day ago still waiting to upload. The
        // other two are a failed call from forty days ago with markup in its title, and a call
        // from a year ago still transcribing.
        MeetingSource source = MeetingSource::call;
        const QDateTime now = QDateTime::currentDateTime();
        MeetingRecord done(
            "done", MeetingStatus::DONE, now.addSecs(-3600).toUTC(), 3725, QStringLiteral("ru"), std::nullopt, source);
        done.title = QStringLiteral("Планирование релиза 2.4 с командой мобильной разработки и дизайна, "
                                    "обсуждение сроков и рисков");
        done.detectedSpeakers = 3;
        MeetingSummary summary;
        summary.text = QStringLiteral("Договорились перенести релиз на неделю, чтобы закрыть критичные ошибки "
                                      "оплаты. Дизайн готовит новые экраны онбординга к четвергу, а мобильная "
                                      "команда берёт на себя регресс.");
        done.summary = summary;
        done.folderId = folder.id;
        MeetingRecord pending("pending", MeetingStatus::FAILED, now.addDays(-1).toUTC(), 59, std::nullopt,
            QStringLiteral("Zoom"), source);
        pending.uploadState = UploadState::pending;
        MeetingRecord failed("failed", MeetingStatus::FAILED, now.addDays(-40).toUTC(), 0, QStringLiteral("en"));
        failed.title = QStringLiteral("<b>Еженедельный</b> синк & ретро");
        failed.failureMessage = QStringLiteral("Не удалось распознать речь: файл повреждён");
        MeetingRecord processing(
            "processing", MeetingStatus::TRANSCRIBING, now.addYears(-1).toUTC(), 1800, QStringLiteral("ru"));
        processing.detectedSpeakers = 1;
        for (const MeetingRecord &r : { done, pending, failed, processing })
            m_fx->put(r);

        MeetingsScreenContent screen(m_fx->env(), dark);
        screen.resize(860, 640);
        QPalette pal = screen.palette();
        pal.setColor(QPalette::Window, dark ? QColor(0x0E, 0x12, 0x14) : QColor(0xF7, 0xF7, 0xF7));
        screen.setPalette(pal);
        screen.setAutoFillBackground(true);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // A short wait after exposure, before the grab.
        QTest::qWait(50);
        const QString tag = QTest::currentDataTag();
        QDir().mkpath(QStringLiteral("screenshots"));
        QVERIFY(screen.grab().save(QStringLiteral("screenshots/meetings-screen-%1.png").arg(tag)));

        // The card menu of the filed meeting, with its submenu open.
        MeetingHistoryView *history = screen.history();
        // The menu is parented to the screen and deleted explicitly at the end.
        QMenu *menu = history->buildCardMenu("done", &screen);
        menu->popup(screen.mapToGlobal(QPoint(300, 200)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QAction *move = findAction(menu, "Переместить в папку");
        // The move entry is made active and its submenu popped up beside the menu at the entry's
        // top, where it would open on hover.
        menu->setActiveAction(move);
        move->menu()->popup(menu->mapToGlobal(QPoint(menu->width(), menu->actionGeometry(move).top())));
        QVERIFY(QTest::qWaitForWindowExposed(move->menu()));
        // Both menus are painted onto one canvas, side by side with an 8 px gap, as tall as the
        // taller of the two.
        QImage canvas(menu->width() + move->menu()->width() + 8, std::max(menu->height(), move->menu()->height()),
            QImage::Format_ARGB32);
        canvas.fill(dark ? QColor(0x0E, 0x12, 0x14) : QColor(0xF7, 0xF7, 0xF7));
        {
            // The painter lives in its own block, so it ends before the canvas is saved.
            QPainter p(&canvas);
            p.drawPixmap(0, 0, menu->grab());
            p.drawPixmap(menu->width() + 8, 0, move->menu()->grab());
        }
        QVERIFY(canvas.save(QStringLiteral("screenshots/meetings-card-menu-%1.png").arg(tag)));
        move->menu()->close();
        menu->close();
        delete menu;
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(MeetingsScreenTest)
#include "MeetingsScreenTest.moc"
