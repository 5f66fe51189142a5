/*
 * Checks the detail screen for one voice note: the helpers that pick its subtitle and content, and
 * DictaphoneDetailView built on a real MeetingStore in a temporary folder. Records come from two
 * builders: voiceNote, with a fixed start and duration, and done, a finished note filled from a
 * Content value. Data rows carry those records through the MeetingRecord metatype. The view tests
 * find widgets by object name, so the names checked here are ones the view must keep. Clipboard
 * and browser fakes are installed once before any test, and init gives each test a fresh folder.
 */
#include "DesignSystem/Controls/TButton.h"
#include "FakeBrowserOpener.h"
#include "FakeClipboard.h"
#include "Features/Meetings/Dictaphone/DictaphoneDetailView.h"
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdownView.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "TaskRunner.h"
#include "TestSupport.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

namespace {

MeetingRecord voiceNote(const QString &id, MeetingStatus status)
{
    // Every record built here starts at the same moment and lasts 3725 seconds. The subtitle check
    // turns that into one hour and two minutes: 3725 / 3600 = 1, leaving 125 s, which is 2 whole
    // minutes.
    MeetingRecord r(id, status, QDateTime(QDate(2025, 3, 5), QTime(10, 0), Qt::UTC), 3725);
    r.source = MeetingSource::voiceNote;
    return r;
}

MeetingTranscript transcriptOf(const QStringList &texts)
{
    MeetingTranscript t;
    // Each text becomes its own segment with the same speaker id and timing; only the text matters
    // to the checks below.
    for (const QString &text : texts)
        t.segments.append({ QStringLiteral("s1"), 0, 1, text });
    return t;
}

// Optional pieces of a finished note, in the order that brace initialisation uses in the rows
// below, so done({}) yields a finished note with nothing in it.
struct Content
{
    std::optional<QString> summary;
    QStringList keyPoints;
    std::optional<QString> verbose;
    QStringList segments;
};

MeetingRecord done(const Content &c)
{
    MeetingRecord r = voiceNote(QStringLiteral("n1"), MeetingStatus::DONE);
    // A summary object exists only when a summary text or key points are given; a missing text
    // becomes an empty string, which is how the "key points only" row gets a note pane with
    // nothing to copy.
    if (c.summary || !c.keyPoints.isEmpty())
        r.summary = MeetingSummary { c.summary.value_or(QString()), c.keyPoints, {}, std::nullopt };
    r.verboseText = c.verbose;
    if (!c.segments.isEmpty())
        r.transcript = transcriptOf(c.segments);
    return r;
}

// Turns the pane into a plain word so data rows hold strings and a mismatch prints readable names;
// a value outside the three cases gives an empty string.
QString paneName(DictaphoneNoteContent::Pane pane)
{
    switch (pane) {
    case DictaphoneNoteContent::Pane::status:
        return QStringLiteral("status");
    case DictaphoneNoteContent::Pane::empty:
        return QStringLiteral("empty");
    case DictaphoneNoteContent::Pane::note:
        return QStringLiteral("note");
    }
    return {};
}

} // namespace

// Needed before MeetingRecord can be a QTest column and be read back by QFETCH.
Q_DECLARE_METATYPE(MeetingRecord)

class DictaphoneDetailTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once for the whole run; copiesAndCloses casts Clipboard::shared() back to
        // FakeClipboard, which holds only because of this install.
        Clipboard::install(std::make_unique<FakeClipboard>());
        BrowserOpener::install(std::make_unique<FakeBrowserOpener>());
    }

    // A new folder per test keeps records stored by one test out of the next; replacing the
    // pointer deletes the previous folder.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // Below a minute the length shows seconds, below an hour whole minutes, and from an hour on
    // hours plus minutes, with leftover seconds dropped: 3599 s gives 59 min. Zero or negative
    // lengths leave only the label.
    void subtitle_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("none") << qint64(0) << "Голосовая заметка";
        QTest::newRow("negative") << qint64(-5) << "Голосовая заметка";
        QTest::newRow("1 s") << qint64(1) << "Голосовая заметка · 1 сек";
        QTest::newRow("59 s") << qint64(59) << "Голосовая заметка · 59 сек";
        QTest::newRow("60 s") << qint64(60) << "Голосовая заметка · 1 мин";
        QTest::newRow("3599 s") << qint64(3599) << "Голосовая заметка · 59 мин";
        QTest::newRow("3600 s") << qint64(3600) << "Голосовая заметка · 1 ч 0 мин";
        QTest::newRow("3725 s") << qint64(3725) << "Голосовая заметка · 1 ч 2 мин";
    }

    void subtitle()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, subtitle);
        QCOMPARE(DictaphoneNoteContent::subtitleFor(seconds), subtitle);
    }

    // Which pane, what the copy-note button copies, what the transcript is.
    void content_data()
    {
        QTest::addColumn<MeetingRecord>("record");
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("noteText");
        QTest::addColumn<QString>("transcript");
        // Every listed status other than DONE shows the status pane and offers neither note text
        // nor transcript.
        for (MeetingStatus s : { MeetingStatus::UPLOADING, MeetingStatus::QUEUED, MeetingStatus::TRANSCRIBING,
                 MeetingStatus::SUMMARIZING, MeetingStatus::FAILED, MeetingStatus::EXPIRED })
            QTest::newRow(qPrintable(meetingStatusRaw(s))) << voiceNote("p", s) << "status"
                                                           << ""
                                                           << "";
        // A body made only of white space counts as no content, as do transcript segments that are
        // all blank, so both give the empty pane.
        QTest::newRow("white-space body only") << done({ {}, {}, QStringLiteral(" \n\t\n "), {} }) << "empty"
                                               << ""
                                               << "";
        QTest::newRow("blank segments only") << done({ {}, {}, {}, { " ", "\t", "" } }) << "empty"
                                             << ""
                                             << "";
        // A summary is not trimmed before the check: a single space still selects the note pane
        // and is copied as it is.
        QTest::newRow("single-space summary") << done({ QStringLiteral(" "), {}, {}, {} }) << "note"
                                              << " "
                                              << "";
        // The verbose body is preferred over the summary and is copied with its Markdown marks
        // untouched.
        QTest::newRow("body wins and keeps marks")
            << done({ QStringLiteral("Суть"), {}, QStringLiteral("## План\n- **a**"), { "слово" } }) << "note"
            << "## План\n- **a**"
            << "слово";
        QTest::newRow("summary over transcript") << done({ QStringLiteral("Итог"), {}, {}, { "a" } }) << "note"
                                                 << "Итог"
                                                 << "a";
        // Segments are trimmed, blank ones dropped and the rest joined by one space, so a line
        // break inside a segment survives; with no body or summary, the note text falls back to
        // this transcript.
        QTest::newRow("transcript only, trimmed and joined")
            << done({ {}, {}, {}, { "  раз  ", "", "\tдва\nтри " } }) << "note"
            << "раз два\nтри"
            << "раз два\nтри";
        QTest::newRow("key points only") << done({ {}, { "мысль" }, {}, {} }) << "note"
                                         << ""
                                         << "";
    }

    void content()
    {
        QFETCH(MeetingRecord, record);
        QFETCH(QString, pane);
        QFETCH(QString, noteText);
        QFETCH(QString, transcript);
        const DictaphoneNoteContent c = DictaphoneNoteContent::from(record);
        QCOMPARE(paneName(c.pane()), pane);
        QCOMPARE(c.noteText(), noteText);
        QCOMPARE(c.transcript, transcript);
    }

    void followsTheStoreAndFallsBackToTheSnapshot()
    {
        MeetingStore store(m_dir->path());
        QVERIFY(!tasks::failureOf(store.waitUntilLoaded()));
        // The view starts from this processing snapshot, so it shows the status pane with copying
        // disabled.
        MeetingRecord processing = voiceNote(QStringLiteral("n1"), MeetingStatus::TRANSCRIBING);
        QVERIFY(!tasks::failureOf(store.upsert(processing)));
        DictaphoneDetailView view(processing, store, true);
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("statusPane")));
        QVERIFY(!view.findChild<TButton *>(QStringLiteral("copyNote"))->isEnabled());

        // The view is never told about this change directly; it reaches the view through the store
        // later, which is why the next check polls with QTRY_VERIFY.
        QVERIFY(!tasks::failureOf(store.update(QStringLiteral("n1"), [](MeetingRecord &r) {
            r.status = MeetingStatus::DONE;
            r.title = QStringLiteral("Покупки");
            r.verboseText = QStringLiteral("# Список\n- хлеб");
            r.transcript = transcriptOf({ "купить хлеб" });
        })));
        QTRY_VERIFY(view.findChild<QScrollArea *>(QStringLiteral("notePane")));
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("detailTitle"))->text(), QStringLiteral("Покупки"));
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("detailSubtitle"))->text(),
            QStringLiteral("Голосовая заметка · 1 ч 2 мин"));
        QVERIFY(view.findChild<TButton *>(QStringLiteral("copyNote"))->isEnabled());
        QVERIFY(view.findChild<TButton *>(QStringLiteral("copyTranscript"))->isEnabled());
        // With a body and a transcript but no summary or key points, no divider is expected.
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("bodyDivider")));

        // Once the record leaves the store, the view goes back to the snapshot it was built with,
        // which is still transcribing, hence the status pane again.
        QVERIFY(!tasks::failureOf(store.remove(QStringLiteral("n1"))));
        QTRY_VERIFY(view.findChild<QWidget *>(QStringLiteral("statusPane")));
    }

    void copiesAndCloses()
    {
        MeetingStore store(m_dir->path());
        QVERIFY(!tasks::failureOf(store.waitUntilLoaded()));
        // The body is copied with its marks, while the segments " a " and "b" are trimmed and
        // joined into "a b".
        const MeetingRecord record = done({ QStringLiteral("Итог"), {}, QStringLiteral("**жирно**"), { " a ", "b" } });
        DictaphoneDetailView view(record, store, false);
        int closed = 0;
        // Counts onClose calls; the close button and Escape must each add one.
        view.onClose = [&] { ++closed; };
        auto &clipboard = static_cast<FakeClipboard &>(Clipboard::shared());

        QTest::mouseClick(view.findChild<TButton *>(QStringLiteral("copyNote")), Qt::LeftButton);
        QCOMPARE(clipboard.text(), QStringLiteral("**жирно**"));
        QTest::mouseClick(view.findChild<TButton *>(QStringLiteral("copyTranscript")), Qt::LeftButton);
        QCOMPARE(clipboard.text(), QStringLiteral("a b"));

        QTest::mouseClick(view.findChild<TButton *>(QStringLiteral("close")), Qt::LeftButton);
        QCOMPARE(closed, 1);
        // Escape reaches the view only as a key event, so the window is shown, exposed, activated
        // and focused first.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Escape);
        QCOMPARE(closed, 2);
    }

    void revealsTheTranscript()
    {
        MeetingStore store(m_dir->path());
        QVERIFY(!tasks::failureOf(store.waitUntilLoaded()));
        DictaphoneDetailView view(
            done({ QStringLiteral("Итог"), { "мысль" }, QStringLiteral("текст"), { "слова" } }), store, true);
        // The view must be on screen for isVisible to tell anything about the transcript box,
        // which starts hidden behind the reveal button.
        view.resize(720, 600);
        view.show();
        auto *box = view.findChild<QWidget *>(QStringLiteral("transcriptBox"));
        QVERIFY(box);
        // This record has a summary, key points and a body, and with them the divider is expected.
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("bodyDivider")));
        QVERIFY(!box->isVisible());
        auto *reveal = view.findChild<TButton *>(QStringLiteral("revealTranscript"));
        QCOMPARE(reveal->title(), QStringLiteral("Показать расшифровку"));
        // One click both shows the box and switches the button title to its hide form.
        QTest::mouseClick(reveal, Qt::LeftButton);
        QVERIFY(box->isVisible());
        QCOMPARE(reveal->title(), QStringLiteral("Скрыть расшифровку"));
    }

    // Pictures to look at, in both appearances.
    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<MeetingRecord>("record");
        // Rows pair an appearance with a rich Markdown note, a failure with a message, an empty
        // finished note and one still summarizing, each in dark and in light.
        const MeetingRecord note = done({ QStringLiteral("Обсудили **планы** на квартал и сроки релиза."),
            { "Релиз переносится на апрель", "Нужен второй тестировщик" },
            QStringLiteral(
                "# Планы на квартал\nКоротко о главном: *сроки* сдвигаются, `v2.1` уходит в апрель.\n\n"
                "## Задачи\n- Написать письмо [заказчику](https://example.com)\n* Проверить бюджет\n"
                "\u2022 Обновить <b>план</b> & график\n\n### Вопросы\n1. Кто ведёт релиз?\n> цитата остаётся "
                "текстом"),
            { "Итак, обсудим планы.", "Релиз в апреле." } });
        MeetingRecord failed = voiceNote(QStringLiteral("f"), MeetingStatus::FAILED);
        failed.failureMessage = QStringLiteral("Не удалось распознать аудио: файл повреждён");
        for (bool dark : { true, false }) {
            const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
            QTest::newRow(qPrintable("note-" + tone)) << dark << note;
            QTest::newRow(qPrintable("failed-" + tone)) << dark << failed;
            QTest::newRow(qPrintable("empty-" + tone)) << dark << done({});
            QTest::newRow(qPrintable("processing-" + tone))
                << dark << voiceNote(QStringLiteral("p"), MeetingStatus::SUMMARIZING);
        }
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(MeetingRecord, record);
        MeetingStore store(m_dir->path());
        DictaphoneDetailView view(record, store, dark);
        view.resize(720, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage shot = view.grab().toImage();
        QDir().mkpath(QStringLiteral("screenshots"));
        // The picture is named after the row's data tag; whether saving worked is not checked.
        shot.save(QStringLiteral("screenshots/dictaphone-detail-%1.png").arg(QTest::currentDataTag()));
        // Every label fits its width: no text is cut at the side.
        for (QLabel *label : view.findChildren<QLabel *>()) {
            // Hidden labels and wrapping labels are skipped, since a wrapping label may be
            // narrower than its one-line size hint; a failure reports the label's own text.
            if (!label->isVisibleTo(&view) || label->wordWrap())
                continue;
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

TALVONA_TEST_MAIN(DictaphoneDetailTest)
#include "DictaphoneDetailTest.moc"
