/*
 * Tests the meeting detail screen against a real MeetingStore kept in a temporary folder. The
 * clipboard and file revealer are replaced by recording fakes, and every hook writes a tagged line
 * into one shared log. Each test stores a record, builds the view from that record and the store,
 * then drives it with clicks, keys or direct calls. It then checks the layout, which widgets are
 * visible, what the store holds and the order of log lines. Fakes are installed once for the whole
 * run; each test gets its own folder, store, empty log and close count, and changes that arrive
 * asynchronously are awaited with the QTRY macros.
 */
#include "Features/Meetings/Library/Detail/MeetingDetailView.h"
#include "FakeClipboard.h"
#include "Features/Meetings/Library/Detail/MeetingDetailWidgets.h"
#include "Features/Meetings/Library/Detail/MeetingDialogueModel.h"
#include "Features/Meetings/Library/Detail/MeetingStatusPane.h"
#include "Features/Meetings/Library/Detail/MeetingSummaryPane.h"
#include "Features/Meetings/Library/Detail/MeetingTranscriptPane.h"
#include "Features/Meetings/Library/Export/MeetingShareBuilder.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Platform/System/FileRevealer.h"
#include "TaskRunner.h"
#include "TestSupport.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// Records what it was asked to show; answers as told.
class RecordingRevealer : public FileRevealer
{
public:
    // Shared log to append to; while null, reveals leave no trace.
    QStringList *log = nullptr;
    // Value handed to the callback, so a test can set it to false to make opening the folder fail.
    bool answer = true;
    // Logs the path before calling back synchronously, so the reveal line always comes before any
    // error line the view writes in reply; a null callback is skipped.
    void reveal(const QString &path, std::function<void(bool)> done) override
    {
        if (log)
            *log << QStringLiteral("reveal:") + path;
        if (done)
            done(answer);
    }
};

// Builds a bare record with the given status and id, a fixed UTC start time and the title that the
// chat test later expects to see.
MeetingRecord meeting(MeetingStatus status, const QString &id = QStringLiteral("m1"))
{
    MeetingRecord r(id, status, QDateTime(QDate(2025, 3, 5), QTime(10, 0), Qt::UTC), 1985);
    r.title = QStringLiteral("Планёрка");
    return r;
}

// Speakers "u" (user) and "s" (system) take turns, with even indexes going to "u"; segment i runs
// from i*10 to i*10+5 seconds, so segment 1 is "s" from 10 to 15 with text "Реплика 1".
MeetingTranscript transcript(int segments = 3)
{
    MeetingTranscript t;
    t.speakers = { { QStringLiteral("u"), QStringLiteral("user") }, { QStringLiteral("s"), QStringLiteral("system") } };
    for (int i = 0; i < segments; ++i)
        t.segments.append({ i % 2 ? QStringLiteral("s") : QStringLiteral("u"), i * 10.0, i * 10.0 + 5,
            QStringLiteral("Реплика %1").arg(i) });
    return t;
}

// A DONE record with the three-segment transcript and a summary whose text is "Итог", holding one
// entry in each of the two lists.
MeetingRecord finished(const QString &id = QStringLiteral("m1"))
{
    MeetingRecord r = meeting(MeetingStatus::DONE, id);
    r.transcript = transcript();
    r.summary = MeetingSummary { QStringLiteral("Итог"), { QStringLiteral("Пункт") }, { QStringLiteral("Сделать") },
        std::nullopt };
    return r;
}

// Recursive lookup by object name; it returns null when no child has that name, so callers that
// use the result straight away assume the widget exists.
template <typename W> W *child(QWidget &root, const QString &name) { return root.findChild<W *>(name); }

// Asks whether the widget would be visible if its top window were shown, so it also works for
// views that are not on screen; a null widget counts as hidden, which lets absent widgets pass the
// "not shown" checks.
bool shown(QWidget *w) { return w && w->isVisibleTo(w->window()); }

} // namespace

class MeetingDetailViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Rebuilt for every test over a fresh temporary folder, so no record carries over from one
    // test to the next.
    std::unique_ptr<MeetingStore> m_store;
    // Single sink for the fake clipboard, the revealer and every hook; tests compare its exact
    // contents and order.
    QStringList m_log;
    // Counts onClose calls, so a test can tell a real close from an error that leaves the screen
    // open.
    int m_closed = 0;
    // Non-owning pointer to the revealer, which FileRevealer owns after it is installed; it lets a
    // test flip the revealer's answer.
    RecordingRevealer *m_revealer = nullptr;

    // Every hook only logs; sendTo logs the target as an int plus the task count and returns
    // false, which the Asana test treats as "no sheet opened". serverDelete finishes at once, so
    // the delete order can be read straight from the log.
    MeetingDetailHooks hooks()
    {
        MeetingDetailHooks h;
        h.onClose = [this] {
            ++m_closed;
            m_log << QStringLiteral("close");
        };
        h.showError = [this](QWidget *, const QString &m) { m_log << QStringLiteral("error:") + m; };
        h.openSettings = [this](const QString &tab) { m_log << QStringLiteral("settings:") + tab; };
        h.sendTo = [this](const MeetingSendRequest &r) {
            m_log << QStringLiteral("send:%1:%2").arg(int(r.target)).arg(r.tasks.size());
            return false;
        };
        h.retryUploads = [this] { m_log << QStringLiteral("retry"); };
        h.serverDelete = [this](QString id) -> QCoro::Task<void> {
            m_log << QStringLiteral("server-delete:") + id;
            co_return;
        };
        return h;
    }

    // Fails the test if the store reports a failure; the store's task result is checked through
    // tasks::failureOf.
    void put(const MeetingRecord &r) { QVERIFY(!tasks::failureOf(m_store->upsert(r))); }

private Q_SLOTS:
    // Installs process-wide fakes once for all tests. The revealer's raw pointer is taken before
    // the unique_ptr is moved into FileRevealer.
    void initTestCase()
    {
        Clipboard::install(std::make_unique<FakeClipboard>(&m_log));
        auto revealer = std::make_unique<RecordingRevealer>();
        revealer->log = &m_log;
        m_revealer = revealer.get();
        FileRevealer::install(std::move(revealer));
    }

    // Waits for the store to finish loading before any test touches it. The log is cleared after
    // setup, so only lines caused by the test itself are compared.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<MeetingStore>(m_dir->path());
        QVERIFY(!tasks::failureOf(m_store->waitUntilLoaded()));
        m_log.clear();
        m_closed = 0;
    }

    // Drops the store before its folder, so the store is gone before the temporary directory is
    // deleted.
    void cleanup()
    {
        m_store.reset();
        m_dir.reset();
    }

    // A TRANSCRIBING record opens in the status layout with no layout toggle, and with share and
    // chat disabled.
    void layoutFollowsTheLiveRecord()
    {
        MeetingRecord r = meeting(MeetingStatus::TRANSCRIBING);
        put(r);
        MeetingDetailView view(r, {}, hooks(), m_store.get());
        view.show();
        QCOMPARE(view.layout(), MeetingDetailTexts::Layout::status);
        QVERIFY(shown(view.statusPane()));
        QVERIFY(!shown(child<QWidget>(view, QStringLiteral("layoutToggle"))));
        QVERIFY(!child<QWidget>(view, QStringLiteral("share"))->isEnabled());
        QVERIFY(!child<QWidget>(view, QStringLiteral("chat"))->isEnabled());

        QVERIFY(!tasks::failureOf(m_store->update(r.meetingId, [](MeetingRecord &m) {
            m.status = MeetingStatus::DONE;
            m.transcript = transcript(5);
        })));
        // QTRY because the view learns of the store update asynchronously; a DONE record with a
        // transcript moves to the split layout, and the model shows all 5 new segments.
        QTRY_COMPARE(view.layout(), MeetingDetailTexts::Layout::split);
        QVERIFY(shown(view.transcriptPane()));
        QCOMPARE(view.transcriptPane()->model()->rowCount(), 5);
        QVERIFY(child<QWidget>(view, QStringLiteral("share"))->isEnabled());
        QVERIFY(child<QWidget>(view, QStringLiteral("chat"))->isEnabled());

        // From split, toggling hides the transcript and leaves only the summary.
        view.toggleSummaryFocus();
        QCOMPARE(view.layout(), MeetingDetailTexts::Layout::summaryOnly);
        QVERIFY(!shown(view.transcriptPane()));
        QVERIFY(shown(view.summaryPane()));

        // Gone from the store: the opening snapshot stays on screen.
        QVERIFY(!tasks::failureOf(m_store->remove(r.meetingId)));
        // Checked right after remove without waiting, so the view is expected to fall back to the
        // record it was built from before remove returns.
        QCOMPARE(view.liveRecord().status, MeetingStatus::TRANSCRIBING);
        QCOMPARE(view.layout(), MeetingDetailTexts::Layout::status);
    }

    // With collapseDialogByDefault set, the screen opens collapsed. Pressing showFullDialog moves
    // it to split, and the toggle stays hidden both before and after.
    void collapsedOpensOnceAndHasNoToggle()
    {
        const MeetingRecord r = finished();
        put(r);
        MeetingDetailView::Options o;
        o.collapseDialogByDefault = true;
        MeetingDetailView view(r, o, hooks(), m_store.get());
        view.show();
        QCOMPARE(view.layout(), MeetingDetailTexts::Layout::collapsed);
        QVERIFY(!shown(child<QWidget>(view, QStringLiteral("layoutToggle"))));
        QTest::mouseClick(child<QWidget>(view, QStringLiteral("showFullDialog")), Qt::LeftButton);
        QCOMPARE(view.layout(), MeetingDetailTexts::Layout::split);
        QVERIFY(!shown(child<QWidget>(view, QStringLiteral("layoutToggle"))));
    }

    // A FAILED record whose upload is still pending shows the waiting state, not the failure, and
    // its retry button calls only the retryUploads hook.
    void statusPaneStates()
    {
        MeetingRecord r = meeting(MeetingStatus::FAILED);
        r.uploadState = UploadState::pending;
        put(r);
        MeetingDetailView view(r, {}, hooks(), m_store.get());
        view.show();
        QCOMPARE(view.statusPane()->state().state, MeetingDetailTexts::StatusState::waiting);
        QTest::mouseClick(child<QWidget>(view, QStringLiteral("retryUpload")), Qt::LeftButton);
        QCOMPARE(m_log, QStringList { QStringLiteral("retry") });

        // A terminal upload failure with an audio path that does not exist gives the failed state
        // with no resubmit button, an audio-gone note and no reveal button.
        QVERIFY(!tasks::failureOf(m_store->update(r.meetingId, [](MeetingRecord &m) {
            m.uploadState = UploadState::failedTerminal;
            m.failureMessage = QStringLiteral("<b>Аудио удалено</b>");
            m.localAudioPath = QStringLiteral("/nonexistent/m1.m4a");
        })));
        QTRY_COMPARE(view.statusPane()->state().state, MeetingDetailTexts::StatusState::failed);
        QVERIFY(!view.statusPane()->resubmitButton());
        QTRY_VERIFY(shown(child<QWidget>(view, QStringLiteral("audioGoneNote"))));
        // Backend text is plain text, tags and all.
        QTRY_COMPARE(child<DetailTextBlock>(view, QStringLiteral("failureMessage"))->text(),
            QStringLiteral("<b>Аудио удалено</b>"));
        QVERIFY(!shown(child<QWidget>(view, QStringLiteral("revealAudio"))));
    }

    // An empty file in the store root gives the record local audio, which shows the reveal button
    // and the resubmit button. The hook sleeps 80 ms so later presses land while the first call is
    // still running.
    void resubmitRunsOnceAtATime()
    {
        const QString audio = m_store->ensureRootExists() + QStringLiteral("/m1.m4a");
        QFile f(audio);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        MeetingRecord r = meeting(MeetingStatus::FAILED);
        r.localAudioPath = audio;
        put(r);
        int calls = 0;
        MeetingDetailHooks h = hooks();
        h.resubmit = [&calls](QString) -> QCoro::Task<void> {
            ++calls;
            co_await QCoro::sleepFor(80ms);
        };
        MeetingDetailView view(r, {}, h, m_store.get());
        view.show();
        QVERIFY(shown(child<QWidget>(view, QStringLiteral("revealAudio"))));
        DetailPillButton *button = view.statusPane()->resubmitButton();
        QVERIFY(button);
        QCOMPARE(button->shownText(), QStringLiteral("Отправить заново"));
        // Three presses, one of them through the method past the disabled button, during one run
        // give exactly one hook call; the button shows the busy text and stays disabled until the
        // run ends.
        QTest::mouseClick(button, Qt::LeftButton);
        view.resubmit(); // a second press, past the disabled button
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(calls, 1);
        QVERIFY(view.isResubmitting());
        QCOMPARE(view.statusPane()->resubmitButton()->shownText(), QStringLiteral("Отправляем…"));
        QVERIFY(!view.statusPane()->resubmitButton()->isEnabled());
        QTRY_VERIFY(!view.isResubmitting());
        QCOMPARE(view.statusPane()->resubmitButton()->shownText(), QStringLiteral("Отправить заново"));
        // Once the first run has finished, a new call goes through, bringing the count to 2.
        view.resubmit();
        QTRY_VERIFY(!view.isResubmitting());
        QCOMPARE(calls, 2);
    }

    // With no summary and failure code "summary_failed", the view shows both the summary-failed
    // box and the no-summary note. The hook sleeps 50 ms, so the second regenerate call comes
    // while the first is still running and is dropped.
    void summaryRebuildOnceAndItsError()
    {
        MeetingRecord r = finished();
        r.summary.reset();
        r.failureCode = QStringLiteral("summary_failed");
        put(r);
        int calls = 0;
        MeetingDetailHooks h = hooks();
        h.regenerateSummary = [&calls](QString) -> QCoro::Task<void> {
            ++calls;
            co_await QCoro::sleepFor(50ms);
        };
        MeetingDetailView view(r, {}, h, m_store.get());
        view.show();
        QVERIFY(child<QWidget>(view, QStringLiteral("summaryFailedBox")));
        QVERIFY(child<QWidget>(view, QStringLiteral("noSummary")));
        view.regenerateSummary();
        view.regenerateSummary();
        QCOMPARE(calls, 1);
        // The hook returns without changing the store; once it ends, the test expects the fixed
        // resummarize error text to appear.
        QTRY_VERIFY(!view.isResummarizing());
        QTRY_VERIFY(child<DetailTextBlock>(view, QStringLiteral("resummarizeError")));
        QCOMPARE(child<DetailTextBlock>(view, QStringLiteral("resummarizeError"))->text(),
            QStringLiteral("Не удалось собрать сводку. Попробуйте позже."));
    }

    // Starting a rename opens a field filled with the given draft. Return saves the text trimmed
    // of spaces and tabs, so " \tАнна  " is stored as "Анна".
    void renameTrimsAndBlankRemoves()
    {
        const MeetingRecord r = finished();
        put(r);
        MeetingDetailView view(r, {}, hooks(), m_store.get());
        view.show();
        view.startRename(QStringLiteral("s"), QStringLiteral("Собеседник"));
        QTRY_VERIFY(view.transcriptPane()->renameField());
        QCOMPARE(view.transcriptPane()->renameField()->text(), QStringLiteral("Собеседник"));
        view.transcriptPane()->renameField()->setText(QStringLiteral(" \tАнна  "));
        QTest::keyClick(view.transcriptPane()->renameField(), Qt::Key_Return);
        QVERIFY(!view.renamingSpeakerId());
        // Row 1 of the model is segment 1, which belongs to speaker "s", so it picks up the new
        // name once the store change reaches the view.
        QTRY_COMPARE(m_store->record(r.meetingId)->speakerNames.value(QStringLiteral("s")), QStringLiteral("Анна"));
        QTRY_COMPARE(view.transcriptPane()->model()->index(1).data(MeetingDialogueModel::NameRole).toString(),
            QStringLiteral("Анна"));

        // A second row's rename replaces the first's edit mode and draft.
        view.startRename(QStringLiteral("u"), QStringLiteral("Вы"));
        view.startRename(QStringLiteral("s"), QStringLiteral("Анна"));
        QCOMPARE(view.renamingSpeakerId(), std::optional<QString>(QStringLiteral("s")));
        QCOMPARE(view.renameDraft(), QStringLiteral("Анна"));
        // Escape in the field leaves edit mode; the screen stays open.
        QTest::keyClick(view.transcriptPane()->renameField(), Qt::Key_Escape);
        QVERIFY(!view.renamingSpeakerId());
        QCOMPARE(m_closed, 0);
        // A blank draft of three spaces trims to empty, and saving it removes the name entry for
        // "s" instead of storing an empty name.
        view.startRename(QStringLiteral("s"), QStringLiteral("Анна"));
        view.transcriptPane()->renameField()->setText(QStringLiteral("   "));
        view.saveRename(QStringLiteral("s"));
        QTRY_VERIFY(!m_store->record(r.meetingId)->speakerNames.contains(QStringLiteral("s")));
    }

    // The confirm hook answers synchronously with whatever answer holds when it is called. A "no"
    // leaves both the record and the log untouched.
    void deleteLocalFirstThenServer()
    {
        const MeetingRecord r = finished();
        put(r);
        bool answer = false;
        MeetingDetailHooks h = hooks();
        h.confirmDelete = [&answer](QWidget *, std::function<void(bool)> done) { done(answer); };
        MeetingDetailView view(r, {}, h, m_store.get());
        view.show();
        view.requestDelete(); // "Отмена"
        QVERIFY(m_store->record(r.meetingId));
        QVERIFY(m_log.isEmpty());

        // A "yes" removes the record and its metadata file, then calls the server delete hook and
        // only after that the close hook, as the log order shows.
        answer = true;
        view.requestDelete();
        QTRY_COMPARE(m_closed, 1);
        QVERIFY(!m_store->record(r.meetingId));
        QVERIFY(!QFile::exists(m_store->metadataPath(r.meetingId)));
        QCOMPARE(m_log, (QStringList { QStringLiteral("server-delete:m1"), QStringLiteral("close") }));
    }

    // With the record file replaced by a non-empty folder, the local delete fails. The view
    // reports the fixed delete-failed text, never calls the server delete hook, does not close and
    // keeps the record.
    void failedLocalDeleteKeepsTheServerCopyAndSaysSo()
    {
        const MeetingRecord r = finished();
        put(r);
        // A folder where the record file should be: its removal fails.
        const QString json = m_store->metadataPath(r.meetingId);
        QVERIFY(QFile::remove(json));
        QVERIFY(QDir().mkpath(json + QStringLiteral("/inside")));
        MeetingDetailHooks h = hooks();
        h.confirmDelete = [](QWidget *, std::function<void(bool)> done) { done(true); };
        MeetingDetailView view(r, {}, h, m_store.get());
        view.show();
        view.requestDelete();
        QTRY_VERIFY(!view.isDeleting());
        QVERIFY(view.lastError());
        QCOMPARE(m_log, QStringList { QStringLiteral("error:") + MeetingExportActions::kDeleteFailedText });
        QCOMPARE(m_closed, 0);
        QVERIFY(m_store->record(r.meetingId));
    }

    // The view is not shown here; saving needs only the hooks and the store.
    void saveWritesTheMarkdownAndReportsFailure()
    {
        MeetingRecord r = finished();
        r.title = QStringLiteral("a/b:c");
        put(r);
        QString proposed;
        QString target = m_dir->filePath(QStringLiteral("out.md"));
        MeetingDetailHooks h = hooks();
        h.chooseSavePath = [&](QWidget *, const QString &name) {
            proposed = name;
            return target;
        };
        MeetingDetailView view(r, {}, h, m_store.get());
        view.saveMarkdown();
        // The title "a/b:c" is proposed as "a b c.md", with both the slash and the colon turned
        // into spaces.
        QCOMPARE(proposed, QStringLiteral("a b c.md"));
        QTRY_VERIFY(!view.isSaving());
        QVERIFY(QFile::exists(target));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The saved file holds exactly the share builder's markdown for the record, read back as
        // UTF-8.
        QCOMPARE(QString::fromUtf8(f.readAll()), MeetingShareBuilder::markdown(r));
        QVERIFY(!view.lastError());

        // The chooser now returns a path inside folders that do not exist, so writing fails and
        // lastError holds the fixed save-failed text.
        target = m_dir->filePath(QStringLiteral("missing/folder/out.md"));
        view.saveMarkdown();
        QTRY_VERIFY(view.lastError());
        QCOMPARE(*view.lastError(), MeetingExportActions::kSaveFailedText);

        // Copying goes through the installed clipboard, whose fake logs "clip:set=" followed by
        // the text.
        view.copyMarkdown();
        QVERIFY(m_log.contains(QStringLiteral("clip:set=") + MeetingShareBuilder::markdown(r)));
    }

    // All three clients are passed in, but only the Asana control is built; the Slack and Bitrix24
    // controls are absent.
    void asanaControlsAndResults()
    {
        const MeetingRecord r = finished();
        put(r);
        AsanaClient asana;
        SlackClient slack;
        Bitrix24Client bitrix;
        MeetingDetailView view(r, {}, hooks(), m_store.get(), { &asana, &slack, &bitrix });
        view.show();
        QVERIFY(child<QWidget>(view, QStringLiteral("sendAsana")));
        QVERIFY(!child<QWidget>(view, QStringLiteral("slackControl")));
        QVERIFY(!child<QWidget>(view, QStringLiteral("bitrixControl")));

        // With Asana not connected, tapping send opens the "integrations" settings tab and writes
        // nothing else to the log.
        view.tapSendAsana(); // not connected: the settings, no sheet
        QCOMPARE(m_log, QStringList { QStringLiteral("settings:integrations") });

        // The send request carries target 0 and one task; since sendTo returns false, the view
        // sets a fixed "unavailable" error.
        view.openSendSheet(MeetingSendRequest::Target::asana); // no sheet in this build
        QCOMPARE(m_log.last(), QStringLiteral("send:0:1"));
        QCOMPARE(view.sendError(), std::optional<QString>(QStringLiteral("Отправка в Asana сейчас недоступна.")));

        // Two tasks were created and one error was reported, so the message gives the count 1 and
        // the error text. The store then records the two gids, the project name and a sync time,
        // and the control changes to resend with no open link.
        AsanaSendResult result;
        result.created = { { QStringLiteral("g1"), {} }, { QStringLiteral("g2"), {} } };
        result.errors = { { 2, QStringLiteral("нет доступа") } };
        result.projectName = QStringLiteral("Релиз");
        view.handleAsanaSent(result);
        QCOMPARE(
            view.sendError(), std::optional<QString>(QStringLiteral("Часть задач не отправилась (1): нет доступа")));
        QTRY_VERIFY(m_store->record(r.meetingId)->asanaSyncedAt);
        const MeetingRecord stored = *m_store->record(r.meetingId);
        QCOMPARE(stored.asanaTaskGids, std::optional<QList<QString>>({ QStringLiteral("g1"), QStringLiteral("g2") }));
        QCOMPARE(stored.asanaProjectName, std::optional<QString>(QStringLiteral("Релиз")));
        QTRY_VERIFY(child<QWidget>(view, QStringLiteral("resendAsana")));
        QVERIFY(!child<QWidget>(view, QStringLiteral("openAsana")));

        // A Bitrix24 failure is a failure, not a sent line.
        BitrixSendResult none;
        view.handleBitrixSent(none);
        QCOMPARE(view.bitrixNote()->failed, true);
    }

    void chatGetsThePlainTranscript()
    {
        MeetingRecord r = finished();
        put(r);
        std::optional<MeetingChatOpening> asked;
        MeetingDetailHooks h = hooks();
        // Captures the chat request instead of opening a chat.
        h.openChat = [&asked](const MeetingChatOpening &req) { asked = req; };
        MeetingDetailView view(r, {}, h, m_store.get());
        view.show();
        QTest::mouseClick(child<QWidget>(view, QStringLiteral("chat")), Qt::LeftButton);
        QVERIFY(asked);
        QCOMPARE(asked->meetingTitle, QStringLiteral("Планёрка"));
        // Each line is "[m:ss] name: text", joined by blank lines. Segments 0 and 2 belong to "u",
        // shown as "Вы", and segment 1 belongs to "s", shown as "Собеседник", at 0, 10 and 20
        // seconds.
        QCOMPARE(asked->transcript,
            QStringLiteral("[0:00] Вы: Реплика 0\n\n[0:10] Собеседник: Реплика 1\n\n[0:20] Вы: Реплика 2"));
        QCOMPARE(asked->summary, std::optional<QString>(QStringLiteral("Итог")));

        // Escape on the view closes it through onClose.
        QTest::keyClick(&view, Qt::Key_Escape);
        QCOMPARE(m_closed, 1);
    }

    // Four rows named 0 to 3, one for each way the record is broken.
    void badRecordsRenderPlainAndNarrow_data()
    {
        QTest::addColumn<int>("variant");
        for (int i = 0; i < 4; ++i)
            QTest::newRow(qPrintable(QString::number(i))) << i;
    }
    // Builds a record that breaks every field: a huge title, maximum duration, a negative speaker
    // count, markup as a speaker id and in names, NaN, negative and huge times, empty or
    // newline-only text, an impossible date, mixed-case priorities, negative channels and NaN
    // confidence.
    void badRecordsRenderPlainAndNarrow()
    {
        QFETCH(int, variant);
        MeetingRecord r = finished();
        const QString markup = QStringLiteral("<img src=x><a href='http://e'>Иван</a>");
        r.title = QString(10000, u'Щ');
        r.durationSeconds = std::numeric_limits<qint64>::max();
        r.detectedSpeakers = -1;
        r.transcript->speakers.append({ markup, std::nullopt });
        r.transcript->segments.append({ markup, std::nan(""), -1, QString(20000, u'ж') });
        r.transcript->segments.append({ QStringLiteral("nobody"), -1e308, 0, QString() });
        r.transcript->segments.append({ QStringLiteral("nobody"), 1e308, 0, QStringLiteral("\n\n\n") });
        r.speakerNames.insert(QStringLiteral("u"), markup);
        MeetingTask task(QString(3000, u'т'), markup, markup, QStringLiteral("2025-99-99"), markup,
            QStringLiteral("High"), QStringLiteral("low"), markup);
        r.summary = MeetingSummary { markup, { markup }, {}, QList<MeetingTask> { task, task } };
        MeetingDiarizationMeta meta;
        meta.channels = -5;
        meta.avgConfidence = std::nan("");
        r.diarizationMeta = meta;
        // Variant 0 keeps it as built; 1 makes it FAILED with a 10000-character message; 2 sets a
        // status value outside the enum; 3 removes the transcript, summary and title and puts
        // markup in the app name.
        switch (variant) {
        case 1:
            r.status = MeetingStatus::FAILED;
            r.failureMessage = QString(10000, u'x');
            break;
        case 2:
            r.status = MeetingStatus(42); // not one of ours
            break;
        case 3:
            r.transcript.reset();
            r.summary.reset();
            r.title.reset();
            r.appName = markup;
            break;
        default:
            break;
        }
        MeetingDetailView view(r, {}, hooks(), m_store.get());
        view.resize(900, 640);
        view.show();
        // Each variant must paint, stay under 1200 px of minimum width, and render every label as
        // plain text, so the markup is never interpreted.
        QVERIFY(!view.grab().isNull());
        QVERIFY(view.minimumSizeHint().width() < 1200);
        for (QLabel *label : view.findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        if (variant == 0) {
            // Three base segments plus three added give 6 rows. Row 3 is the segment with a NaN
            // start, which is expected to show as "[0:00]".
            QCOMPARE(view.transcriptPane()->model()->rowCount(), 6);
            QCOMPARE(view.transcriptPane()->model()->index(3).data(MeetingDialogueModel::TimeRole).toString(),
                QStringLiteral("[0:00]"));
            QVERIFY(view.transcriptPane()->banner());
            // The two identical tasks each get a card, and the transcript pane shows a banner.
            QCOMPARE(view.findChildren<QWidget *>(QStringLiteral("taskCard")).size(), 2);
        }
    }

    // Creates an empty audio file so the record has local audio and the reveal button is shown.
    void revealShowsTheAudioAndSaysWhenNothingOpened()
    {
        const QString audio = m_store->ensureRootExists() + QStringLiteral("/m1.m4a");
        QFile f(audio);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        MeetingRecord r = finished();
        r.localAudioPath = audio;
        put(r);
        MeetingDetailView view(r, {}, hooks(), m_store.get());
        view.show();
        QVERIFY(view.liveRecord().hasLocalAudio());
        QVERIFY(shown(child<QWidget>(view, QStringLiteral("revealAudio"))));
        QTest::mouseClick(child<QWidget>(view, QStringLiteral("revealAudio")), Qt::LeftButton);
        QCOMPARE(m_log, QStringList { QStringLiteral("reveal:") + audio });
        // When the revealer answers false, the view reports a fixed error through showError.
        m_revealer->answer = false;
        view.revealAudio();
        QCOMPARE(m_log.last(), QStringLiteral("error:Не удалось открыть папку с аудиофайлом."));
        m_revealer->answer = true;
        // With the file deleted, hiding and showing the view again makes it re-check the file, and
        // the button disappears.
        QVERIFY(QFile::remove(audio));
        view.hide();
        view.show(); // shown anew: the button follows the file
        QVERIFY(!shown(child<QWidget>(view, QStringLiteral("revealAudio"))));
    }

    // The test sets delete-on-close itself. The QPointer turns null once the window is destroyed,
    // which is what QTRY waits for after Escape.
    void meetingWindowClosesItself()
    {
        const MeetingRecord r = finished();
        QWidget *window = MeetingDetailView::makeWindow(r, false, hooks(), true);
        QPointer<QWidget> guard(window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        // The window opens at 1100x760 with a minimum of 720x520, and inside a window the view
        // hides its open-in-window button.
        QCOMPARE(window->size(), QSize(1100, 760));
        QCOMPARE(window->minimumSize(), QSize(720, 520));
        auto *view = window->findChild<MeetingDetailView *>();
        QVERIFY(view);
        QVERIFY(!shown(child<QWidget>(*view, QStringLiteral("openWindow"))));
        QTest::keyClick(view, Qt::Key_Escape);
        QTRY_VERIFY(!guard);
        QCOMPARE(m_closed, 1);
    }

    // With TALVONA_SHOT_DIR set: the screen in each layout and the
    // processing pane's states, dark and light, as PNG files to look at.
    void screenshots()
    {
        // Runs only when the directory variable is set; otherwise the test is skipped and the
        // other tests are unaffected.
        const QString out = qEnvironmentVariable("TALVONA_SHOT_DIR");
        if (out.isEmpty())
            QSKIP("TALVONA_SHOT_DIR not set");
        QDir().mkpath(out);
        MeetingRecord rich = finished();
        rich.title = QStringLiteral("Планёрка команды релиза: сроки, бюджет и распределение задач на неделю");
        rich.appName = QStringLiteral("Zoom");
        rich.detectedSpeakers = 3;
        rich.language = QStringLiteral("ru");
        rich.durationSeconds = 3725;
        rich.transcript = transcript(0);
        rich.transcript->speakers.append({ QStringLiteral("s2"), QStringLiteral("system") });
        const QStringList lines
            = { QStringLiteral("Коллеги, начнём. Сегодня три вопроса: сроки релиза, бюджет и кто что делает."),
                  QStringLiteral("Сборку можем подготовить к четвергу, если тестирование начнётся в среду."),
                  QStringLiteral("По бюджету всё согласовано, осталось подписать договор."),
                  QStringLiteral("Хорошо. Тогда документацию обновим на этой неделе, а в пятницу выпускаем."),
                  QStringLiteral("Да, давайте так и сделаем.") };
        const QStringList who = { QStringLiteral("u"), QStringLiteral("s"), QStringLiteral("s2"), QStringLiteral("u"),
            QStringLiteral("s") };
        // Sixty segments 37.5 s apart cycle through five lines and three speakers; for example,
        // segment 7 goes to who[2] = "s2" and starts at 262.5 s.
        for (int i = 0; i < 60; ++i)
            rich.transcript->segments.append({ who[i % 5], i * 37.5, i * 37.5 + 30, lines[i % 5] });
        rich.speakerNames.insert(QStringLiteral("s"), QStringLiteral("Анна"));
        MeetingDiarizationMeta meta;
        meta.channels = 1;
        meta.avgConfidence = 0.5;
        rich.diarizationMeta = meta;
        MeetingTask a(QStringLiteral("Подготовить сборку релиза"), QStringLiteral("Собрать и выложить на стенд"),
            QStringLiteral("Анна"), QStringLiteral("2025-03-14"), std::nullopt, QStringLiteral("high"),
            QStringLiteral("low"), QStringLiteral("Сборку можем подготовить к четвергу"));
        MeetingTask b(QStringLiteral("Обновить документацию"), std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("на этой неделе"), QStringLiteral("low"));
        rich.summary
            = MeetingSummary { QStringLiteral("Обсудили сроки релиза и бюджет. Релиз — в пятницу, сборка к четвергу; "
                                              "бюджет согласован, договор на подписи."),
                  { QStringLiteral("Релиз в пятницу"), QStringLiteral("Бюджет согласован") }, {},
                  QList<MeetingTask> { a, b } };
        rich.asanaSyncedAt = QDateTime::currentDateTimeUtc();
        rich.asanaProjectName = QStringLiteral("Релиз 2.0");
        put(rich);

        // Resizes, shows, waits 50 ms for pending layout and painting, then saves a PNG of the
        // grabbed widget.
        auto snap = [&](MeetingDetailView &view, const QString &name) {
            view.resize(1100, 760);
            view.show();
            QTest::qWait(50);
            QVERIFY(view.grab().save(out + u'/' + name + QStringLiteral(".png")));
        };
        for (bool dark : { true, false }) {
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            MeetingDetailView::Options o;
            o.dark = dark;
            {
                MeetingDetailView view(rich, o, hooks(), m_store.get());
                // An empty Bitrix24 result marks the note as failed, so the split shot also shows
                // that state.
                view.handleBitrixSent(BitrixSendResult {});
                snap(view, QStringLiteral("detail-split-") + theme);
                view.toggleSummaryFocus();
                snap(view, QStringLiteral("detail-summary-") + theme);
            }
            {
                MeetingDetailView::Options c = o;
                c.collapseDialogByDefault = true;
                c.isWindowed = true;
                MeetingDetailView view(rich, c, hooks(), m_store.get());
                snap(view, QStringLiteral("detail-collapsed-") + theme);
            }
            // One empty audio file is shared by every status case that says it has audio.
            const QString audio = m_store->ensureRootExists() + QStringLiteral("/shot.m4a");
            QFile f(audio);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            struct Case
            {
                QString name;
                MeetingStatus status;
                std::optional<UploadState> upload;
                bool audio;
            };
            // Each case is a status, an optional upload state and whether local audio exists;
            // together they cover waiting, failed with and without audio, expired and processing.
            for (const Case &c :
                { Case { QStringLiteral("waiting"), MeetingStatus::UPLOADING, UploadState::pending, true },
                    Case { QStringLiteral("failed"), MeetingStatus::FAILED, std::nullopt, true },
                    Case { QStringLiteral("failed-noaudio"), MeetingStatus::FAILED, std::nullopt, false },
                    Case { QStringLiteral("expired"), MeetingStatus::EXPIRED, std::nullopt, false },
                    Case { QStringLiteral("processing"), MeetingStatus::TRANSCRIBING, std::nullopt, false } }) {
                MeetingRecord r = meeting(c.status, QStringLiteral("shot"));
                r.uploadState = c.upload;
                if (c.audio)
                    r.localAudioPath = audio;
                // Only FAILED records get a failure message, so the other states are shot without
                // one.
                if (c.status == MeetingStatus::FAILED)
                    r.failureMessage = QStringLiteral("Сервер не смог распознать запись: файл повреждён.");
                MeetingDetailView view(r, o, hooks(), m_store.get());
                view.resize(900, 600);
                view.show();
                QTest::qWait(50);
                QVERIFY(view.grab().save(
                    out + QStringLiteral("/status-") + c.name + u'-' + theme + QStringLiteral(".png")));
            }
        }
    }
};

TALVONA_TEST_MAIN(MeetingDetailViewTest)
#include "MeetingDetailViewTest.moc"
