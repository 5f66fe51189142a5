// The chat sheet against a backend scripted step by step: what a question
// sends (the conversation without local failure texts), how the answer is
// drawn while it streams, every ending of a stream, stop and close aborting
// the request, plain text everywhere, and how the sheet looks in both
// appearances.
#include "Features/Meetings/Chat/MeetingChatSheet.h"
#include "ChatTestSupport.h"
#include "DesignSystem/Theme/TTheme.h"
#include "FakeSystemAppearance.h"
#include "Features/Meetings/Chat/MeetingChatBubbleView.h"
#include "Features/Meetings/Chat/TypingIndicator.h"
#include "ScriptedHttpServer.h"

#include <QAbstractButton>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

namespace {

// Builds one event-stream block as the sheet's server would send it: an event line, a data line
// holding compact JSON {"delta": ...}, and the blank line that ends the block.
QByteArray chunk(const QString &delta)
{
    return "event: chunk\ndata: " + QJsonDocument(QJsonObject { { "delta", delta } }).toJson(QJsonDocument::Compact)
        + "\n\n";
}

// Same framing as chunk(), with the final answer under "text".
QByteArray done(const QString &text)
{
    return "event: done\ndata: " + QJsonDocument(QJsonObject { { "text", text } }).toJson(QJsonDocument::Compact)
        + "\n\n";
}

// Same framing again, carrying both "code" and "message" for a failed answer.
QByteArray errorEvent(const QString &code, const QString &message)
{
    return "event: error\ndata: "
        + QJsonDocument(QJsonObject { { "code", code }, { "message", message } }).toJson(QJsonDocument::Compact)
        + "\n\n";
}

// Requests are recorded as raw HTTP, so the JSON body is whatever follows the first blank line;
// the +4 skips the CR LF CR LF separator itself.
QJsonObject bodyOf(const QByteArray &request)
{
    return QJsonDocument::fromJson(request.mid(request.indexOf("\r\n\r\n") + 4)).object();
}

// "role:content" for each message of a request body.
QStringList historyOf(const QByteArray &request)
{
    QStringList out;
    // For example, messages [{"role":"user","content":"Итоги?"}] yield "user:Итоги?".
    for (const QJsonValue &v : bodyOf(request).value("messages").toArray())
        out << v.toObject().value("role").toString() + ":" + v.toObject().value("content").toString();
    return out;
}

// How a stream ends in the table below.
enum class Ending { nothing, endBody, dropConnection, http500 };

} // namespace

// Registers Ending so it can be a column type in the everyEndingOfAStream table.
Q_DECLARE_METATYPE(Ending)

class MeetingChatSheetTest : public QObject
{
    Q_OBJECT

    ScriptedHttpServer m_server;
    // Kept as a raw pointer after the unique_ptr is moved into SystemAppearance::install, so tests
    // can switch between light and dark later.
    FakeSystemAppearance *m_appearance = nullptr;

    // The positional order is meeting id, title, a two-line transcript, summary, then the close
    // callback; tests compare request fields against these values.
    static MeetingChatSheet::Inputs inputs(std::function<void()> onClose = {})
    {
        return { QStringLiteral("m-42"), QStringLiteral("Планёрка по релизу"),
            QStringLiteral("[0:05] Вы: Релиз в пятницу\n\n[0:09] Анна: Готовлю заметки"),
            QStringLiteral("Договорились о релизе"), std::move(onClose) };
    }

    // Sends `question` from the field and waits for the request to arrive.
    bool ask(MeetingChatSheet &sheet, const QString &question)
    {
        // The scripted server is shared by every test, so the helper waits for the count to rise
        // above its value before sending rather than for any request at all.
        const int before = m_server.requestCount();
        sheet.setInput(question);
        // Return in the question field is what sends; the helper does not press the send button.
        QTest::keyClick(sheet.questionField(), Qt::Key_Return);
        // Returns false if no new request arrives within 20 s; callers wrap it in QVERIFY.
        return QTest::qWaitFor([&] { return m_server.requestCount() > before; }, 20000);
    }

    // Opens the streaming response, writes all of sse in one piece and waits until the sheet
    // leaves streaming, so sse must contain a done or error event or the wait runs out after 20 s.
    bool answer(MeetingChatSheet &sheet, const QByteArray &sse)
    {
        m_server.beginEventStream();
        m_server.writeChunk(sse);
        return QTest::qWaitFor([&] { return !sheet.isStreaming(); }, 20000);
    }

    // The last bubble is the answer to the latest question, since each question adds a question
    // bubble and then an answer bubble.
    static const MeetingChatSheet::ChatBubble &last(const MeetingChatSheet &sheet) { return sheet.messages().last(); }

private Q_SLOTS:
    // The fake appearance starts light and is installed before any sheet is built; the client is
    // pointed at the scripted server once for all tests.
    void initTestCase()
    {
        auto appearance = std::make_unique<FakeSystemAppearance>(false);
        m_appearance = appearance.get();
        SystemAppearance::install(std::move(appearance));
        chattest::setUp(m_server.baseUrl());
    }

    // looksRightInBothAppearances switches to dark, so each test starts light again; the red and
    // text colors checked elsewhere use TTheme(false).
    void init() { m_appearance->setDark(false); }

    // Surrounding spaces and the trailing newline are trimmed before sending, the field is
    // emptied, and the thread holds two entries: the question and its pending answer.
    void aQuestionGoesOutTrimmedWithTheMeeting()
    {
        MeetingChatSheet sheet(inputs());
        sheet.show();
        QVERIFY(sheet.showsEmptyState());
        QVERIFY(ask(sheet, QStringLiteral("  Итоги? \n")));
        QCOMPARE(sheet.input(), QString());
        QCOMPARE(sheet.messages().size(), 2);
        QCOMPARE(sheet.messages().first().text, QStringLiteral("Итоги?"));
        QVERIFY(!sheet.showsEmptyState());
        const QByteArray request = m_server.request(m_server.requestCount() - 1);
        // On the first question the history is just that question.
        QCOMPARE(historyOf(request), QStringList { "user:Итоги?" });
        const QJsonObject body = bodyOf(request);
        QCOMPARE(body.value("meetingId").toString(), QStringLiteral("m-42"));
        QCOMPARE(body.value("title").toString(), QStringLiteral("Планёрка по релизу"));
        QCOMPARE(body.value("summary").toString(), QStringLiteral("Договорились о релизе"));
        QVERIFY(body.value("transcript").toString().startsWith(QStringLiteral("[0:05] Вы:")));
        // The answer is finished so the sheet is idle when it is destroyed.
        QVERIFY(answer(sheet, done("Релиз в пятницу.")));
    }

    void theAnswerIsDrawnAsItStreams()
    {
        MeetingChatSheet sheet(inputs());
        sheet.resize(640, 640);
        sheet.show();
        QVERIFY(ask(sheet, QStringLiteral("Какие сроки?")));
        // Index 1 is the answer bubble; index 0 is the question.
        MeetingChatBubbleView *bubble = sheet.bubbleView(1);
        QVERIFY(bubble);
        // Waiting: typing dots, the stop button, the field locked.
        QVERIFY(bubble->isWaiting());
        // Visibility is polled because the indicator may only show after the event loop has run.
        QTRY_VERIFY(bubble->typingIndicator()->isVisible());
        QCOMPARE(sheet.sendButton()->toolTip(), QStringLiteral("Остановить ответ"));
        QVERIFY(!sheet.questionField()->isEnabled());
        for (QAbstractButton *s : sheet.suggestionButtons())
            QVERIFY(!s->isEnabled());

        m_server.beginEventStream();
        m_server.writeChunk(chunk("Релиз "));
        // The first chunk ends the waiting state: the dots give way to the text view while
        // streaming continues.
        QTRY_COMPARE_WITH_TIMEOUT(bubble->text(), QStringLiteral("Релиз "), 20000);
        QVERIFY(!bubble->isWaiting());
        QVERIFY(bubble->textView()->isVisible());
        QVERIFY(sheet.isStreaming());
        m_server.writeChunk(chunk("в пятницу."));
        QTRY_COMPARE_WITH_TIMEOUT(bubble->text(), QStringLiteral("Релиз в пятницу."), 20000);
        // The end's own copy of the answer does not replace what streamed.
        m_server.writeChunk(done("Совсем другой текст"));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isStreaming(), 20000);
        QCOMPARE(last(sheet).text, QStringLiteral("Релиз в пятницу."));
        QVERIFY(!last(sheet).failed);
        QCOMPARE(sheet.sendButton()->toolTip(), QStringLiteral("Отправить"));
        QVERIFY(sheet.questionField()->isEnabled());
    }

    // Each row gives the bytes written into the stream, how the transport then ends, and the final
    // answer text and failed flag; "nothing" means the written events end the answer on their own.
    void everyEndingOfAStream_data()
    {
        QTest::addColumn<QByteArray>("sse");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("failed");
        QTest::newRow("done only") << done("Ответ целиком") << Ending::nothing << "Ответ целиком" << false;
        // A done with empty text and no chunks before it shows a local failure text.
        QTest::newRow("done with no text")
            << done("") << Ending::nothing << "Пустой ответ. Попробуйте ещё раз." << true;
        QTest::newRow("error after chunks") << chunk("Частичный ") + errorEvent("llm", "Модель недоступна")
                                            << Ending::nothing << "Модель недоступна" << true;
        // An empty error message is shown as empty text, not replaced, and the answer is still
        // marked failed.
        QTest::newRow("error with an empty message") << errorEvent("llm", "") << Ending::nothing << "" << true;
        QTest::newRow("stream ends without done")
            << chunk("Половина ответа") << Ending::endBody << "Ответ оборвался. Попробуйте ещё раз." << true;
        QTest::newRow("empty stream") << QByteArray() << Ending::endBody << "Ответ оборвался. Попробуйте ещё раз."
                                      << true;
        QTest::newRow("connection lost") << chunk("Начало") << Ending::dropConnection << "Не удалось получить ответ"
                                         << true;
        // For http500 no event stream is opened; a plain 500 response is written instead.
        QTest::newRow("server error") << QByteArray() << Ending::http500 << "Ошибка сервера (500)" << true;
    }
    void everyEndingOfAStream()
    {
        QFETCH(QByteArray, sse);
        QFETCH(Ending, ending);
        QFETCH(QString, text);
        QFETCH(bool, failed);
        MeetingChatSheet sheet(inputs());
        sheet.show();
        QVERIFY(ask(sheet, QStringLiteral("Вопрос")));
        if (ending == Ending::http500) {
            // Content-Length 14 is the length of "Internal error".
            m_server.write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 14\r\n\r\nInternal error");
        } else {
            m_server.beginEventStream();
            // An empty sse writes nothing, so the empty-stream row goes straight to endChunks.
            if (!sse.isEmpty())
                m_server.writeChunk(sse);
            if (ending == Ending::endBody)
                m_server.endChunks();
            if (ending == Ending::dropConnection) {
                // The short wait lets the chunk arrive before the connection is closed, so the row
                // covers a drop after partial data.
                QTest::qWait(100);
                m_server.closeConnection();
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isStreaming(), 20000);
        QCOMPARE(sheet.messages().size(), 2);
        QCOMPARE(last(sheet).text, text);
        QCOMPARE(last(sheet).failed, failed);
        MeetingChatBubbleView *bubble = sheet.bubbleView(1);
        QCOMPARE(bubble->text(), text);
        QVERIFY(!bubble->isWaiting());
        // Failed answers are drawn in the theme's red and good ones in its text color; the light
        // theme applies because init() set it.
        const QColor shown = bubble->textView()->palette().color(QPalette::Text);
        QCOMPARE(shown, failed ? TTheme(false).red() : TTheme(false).text());
    }

    // Trace: "Первый" gets a good answer, "Второй" an error, "Третий" an empty stream, so the
    // fourth request carries only the good exchange and the user questions, while the thread holds
    // eight bubbles with failures at indices 3 and 5.
    void laterQuestionsCarryTheConversationButNoFailureTexts()
    {
        MeetingChatSheet sheet(inputs());
        sheet.show();
        QVERIFY(ask(sheet, QStringLiteral("Первый")));
        // The done with empty text after a chunk keeps the streamed "Ответ один", which is then
        // sent back as the assistant's turn.
        QVERIFY(answer(sheet, chunk("Ответ один") + done("")));
        QVERIFY(ask(sheet, QStringLiteral("Второй")));
        QCOMPARE(historyOf(m_server.request(m_server.requestCount() - 1)),
            (QStringList { "user:Первый", "assistant:Ответ один", "user:Второй" }));
        QVERIFY(answer(sheet, errorEvent("llm", "Модель недоступна")));
        QVERIFY(ask(sheet, QStringLiteral("Третий")));
        m_server.beginEventStream();
        // An event stream that ends with no events at all, giving the cut-off failure for
        // "Третий".
        m_server.endChunks();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isStreaming(), 20000);
        QVERIFY(ask(sheet, QStringLiteral("Четвёртый")));
        // The failed answers stay on screen but never reach the backend.
        QCOMPARE(historyOf(m_server.request(m_server.requestCount() - 1)),
            (QStringList { "user:Первый", "assistant:Ответ один", "user:Второй", "user:Третий", "user:Четвёртый" }));
        QCOMPARE(sheet.messages().size(), 8);
        QVERIFY(sheet.messages()[3].failed);
        QVERIFY(sheet.messages()[5].failed);
        // Finishes the fourth answer so the sheet is idle at the end.
        QVERIFY(answer(sheet, done("Итог")));
    }

    // Stopping after a chunk keeps the partial text as a good answer; stopping before any chunk
    // leaves the empty-answer failure text.
    void stopAbortsTheRequest_data()
    {
        QTest::addColumn<bool>("afterAChunk");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("failed");
        QTest::newRow("after a chunk") << true << "Начало ответа" << false;
        QTest::newRow("before the first chunk") << false << "Пустой ответ. Попробуйте ещё раз." << true;
    }
    void stopAbortsTheRequest()
    {
        QFETCH(bool, afterAChunk);
        QFETCH(QString, text);
        QFETCH(bool, failed);
        MeetingChatSheet sheet(inputs());
        sheet.show();
        // Taken before asking so a rise in the count proves the stop closed this request's
        // connection.
        const int disconnects = m_server.disconnects();
        QVERIFY(ask(sheet, QStringLiteral("Вопрос")));
        if (afterAChunk) {
            m_server.beginEventStream();
            m_server.writeChunk(chunk("Начало ответа"));
            QTRY_COMPARE_WITH_TIMEOUT(last(sheet).text, QStringLiteral("Начало ответа"), 20000);
        }
        QCOMPARE(sheet.sendButton()->toolTip(), QStringLiteral("Остановить ответ"));
        // While an answer streams the send button acts as stop, as its tooltip checked above
        // shows.
        sheet.sendButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isStreaming(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.disconnects() > disconnects, 20000);
        QCOMPARE(last(sheet).text, text);
        QCOMPARE(last(sheet).failed, failed);
        QCOMPARE(sheet.sendButton()->toolTip(), QStringLiteral("Отправить"));
        QVERIFY(sheet.questionField()->isEnabled());
    }

    // Each row closes the dialog a different way while an answer is still streaming.
    void closingAbortsTheRequest_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("window closed") << "window";
    }
    void closingAbortsTheRequest()
    {
        QFETCH(QString, how);
        QWidget owner;
        owner.resize(900, 700);
        owner.show();
        // No summary is given, so the request body must lack the key; the QPointer turns null once
        // the dialog is deleted, which the end of the test waits for.
        QPointer<QDialog> dialog = MeetingChatSheet::open(QStringLiteral("m-42"), QStringLiteral("Планёрка"),
            QStringLiteral("[0:01] Вы: Привет"), std::nullopt, &owner);
        QVERIFY(dialog);
        auto *sheet = dialog->findChild<MeetingChatSheet *>();
        QVERIFY(sheet);
        // The dialog opens with a minimum size of 580 by 540.
        QCOMPARE(dialog->minimumSize(), QSize(580, 540));
        const int disconnects = m_server.disconnects();
        QVERIFY(ask(*sheet, QStringLiteral("Вопрос")));
        QVERIFY(!bodyOf(m_server.request(m_server.requestCount() - 1)).contains("summary"));
        m_server.beginEventStream();
        m_server.writeChunk(chunk("Идёт ответ"));
        QTRY_COMPARE_WITH_TIMEOUT(last(*sheet).text, QStringLiteral("Идёт ответ"), 20000);
        if (how == QLatin1String("button")) {
            // Starts from any button and picks the one labelled "Закрыть"; the QCOMPARE below
            // fails if none carries that text.
            auto *close = dialog->findChild<QAbstractButton *>();
            for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
                if (b->text() == QStringLiteral("Закрыть"))
                    close = b;
            }
            QCOMPARE(close->text(), QStringLiteral("Закрыть"));
            close->click();
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(sheet->questionField(), Qt::Key_Escape);
        } else {
            dialog->close();
        }
        // Every way of closing must delete the dialog and drop the open connection.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.disconnects() > disconnects, 20000);
    }

    // Whitespace-only input cannot be sent: the button is disabled and Return sends nothing, the
    // 50 ms wait giving a stray request time to show up; a suggestion sends its own text and
    // clears what was typed.
    void suggestionsAndEmptyInput()
    {
        MeetingChatSheet sheet(inputs());
        sheet.show();
        QCOMPARE(sheet.suggestionButtons().size(), 3);
        const int before = m_server.requestCount();
        sheet.setInput(QStringLiteral("  \n \t"));
        QVERIFY(!sheet.canSend());
        QVERIFY(!sheet.sendButton()->isEnabled());
        QTest::keyClick(sheet.questionField(), Qt::Key_Return);
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(), before);
        QVERIFY(sheet.messages().isEmpty());

        sheet.setInput(QStringLiteral("что-то набранное"));
        QVERIFY(sheet.sendButton()->isEnabled());
        sheet.suggestionButtons()[1]->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(), before + 1, 20000);
        // The new request's index equals the old count, since recorded requests are numbered from
        // zero.
        QCOMPARE(historyOf(m_server.request(before)), QStringList { "user:Краткие итоги созвона" });
        QCOMPARE(sheet.input(), QString());
        QVERIFY(answer(sheet, done("Итоги")));
    }

    // Markup in the title, the question and the streamed answer must be shown literally; the
    // document's HTML holding no "<img" tag shows it was never parsed as markup.
    void backendTextIsNeverMarkup()
    {
        const QString markup
            = QStringLiteral("<b>жирный</b> <img src=\"x.png\"> &amp; <a href=\"http://x\">ссылка</a>");
        // No summary and no close callback; the markup sits in the title field.
        MeetingChatSheet sheet({ QStringLiteral("m"), markup, QString(), std::nullopt, {} });
        sheet.show();
        QCOMPARE(sheet.titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(sheet.titleLabel()->text(), markup);
        QVERIFY(ask(sheet, markup));
        QVERIFY(answer(sheet, chunk(markup) + done("")));
        for (int i : { 0, 1 }) {
            QTextEdit *view = sheet.bubbleView(i)->textView();
            QCOMPARE(view->toPlainText(), markup);
            QVERIFY(!view->document()->toHtml().contains(QStringLiteral("<img")));
        }
    }

    void bubblesKeepTheirWidthAndTheThreadFollowsTheAnswer()
    {
        // A 10000-character title, used to check it neither wraps nor widens the sheet.
        MeetingChatSheet sheet({ QStringLiteral("m"), QString(10000, QChar(u'Ж')), QString(), std::nullopt, {} });
        sheet.resize(640, 640);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // A very long title stays on one line and does not widen the sheet.
        QVERIFY(sheet.titleLabel()->height() < 20);
        QVERIFY(sheet.minimumSizeHint().width() <= 580);
        QVERIFY(ask(sheet, QStringLiteral("Короткий вопрос")));
        m_server.beginEventStream();
        // The long answer is kept for the narrow-row checks at the end.
        QString long_;
        for (int i = 0; i < 40; ++i) {
            const QString piece
                = QStringLiteral("Фрагмент ответа номер %1, достаточно длинный, чтобы переносить. ").arg(i);
            long_ += piece;
            m_server.writeChunk(chunk(piece));
        }
        // A 300-letter word with no break point, followed by done in the same write.
        m_server.writeChunk(chunk(QString(300, QChar(u'ы'))) + done(""));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isStreaming(), 20000);
        // Gives layout and the follow-to-bottom scrolling time to settle before the scroll bar is
        // read.
        QTest::qWait(400);
        QScrollBar *bar = sheet.thread()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // The thread is scrolled to the very bottom after the long answer.
        QCOMPARE(bar->value(), bar->maximum());

        MeetingChatBubbleView *question = sheet.bubbleView(0);
        MeetingChatBubbleView *answerView = sheet.bubbleView(1);
        // A long answer fills kMaxWidth and sits at the left; the question has the same width and
        // sits at the right, its right edge being width - 1 because a QRect's right() is left +
        // width - 1.
        QCOMPARE(answerView->bubbleRect().width(), MeetingChatBubbleView::kMaxWidth);
        QCOMPARE(answerView->bubbleRect().left(), 0);
        QCOMPARE(question->bubbleRect().width(), MeetingChatBubbleView::kMaxWidth);
        QCOMPARE(question->bubbleRect().right(), question->width() - 1);
        // An unbroken word wraps inside the bubble instead of running out of it.
        QTextEdit *text = answerView->textView();
        // The +1 allows for rounding of the document's fractional width.
        QVERIFY(text->document()->size().width() <= text->width() + 1);
        QVERIFY(text->height() >= int(text->document()->size().height()));

        // In a narrow row the bubble leaves 48 free on its other side.
        for (bool isQuestion : { true, false }) {
            MeetingChatBubbleView row(isQuestion, false);
            row.setText(long_, false);
            row.resize(400, row.heightForWidth(400));
            // For example, in a 400-wide row the bubble is 400 - kFreeSide wide, starting at
            // kFreeSide for a question and at 0 for an answer.
            QCOMPARE(row.bubbleRect().width(), 400 - MeetingChatBubbleView::kFreeSide);
            QCOMPARE(row.bubbleRect().left(), isQuestion ? MeetingChatBubbleView::kFreeSide : 0);
            // The narrower row wraps the same text onto more lines, so it is taller.
            QVERIFY(row.heightForWidth(400) > row.heightForWidth(700));
        }
    }

    // The dots start at phase 0 with the first dot at 0.9 opacity and the others at 0.3, cycle 0 →
    // 1 → 2 → 0 within 2 s per step, and restart at phase 0 after being hidden and shown again.
    void typingDotsWalkLeftToRight()
    {
        TypingIndicator dots(Qt::black);
        dots.show();
        QCOMPARE(dots.phase(), 0);
        QCOMPARE(dots.dotOpacity(0), 0.9);
        QCOMPARE(dots.dotOpacity(1), 0.3);
        QTRY_COMPARE_WITH_TIMEOUT(dots.phase(), 1, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(dots.phase(), 2, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(dots.phase(), 0, 2000);
        dots.hide();
        dots.show();
        QCOMPARE(dots.phase(), 0);
    }

    void looksRightInBothAppearances_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Saves screenshots of an empty sheet and of one with a good answer, a failed answer and a
    // pending one, then checks that a pixel at x = 3 halfway down is dark exactly when the dark
    // appearance is on.
    void looksRightInBothAppearances()
    {
        QFETCH(bool, dark);
        m_appearance->setDark(dark);
        MeetingChatSheet empty(inputs());
        empty.resize(640, 640);
        empty.show();
        QVERIFY(QTest::qWaitForWindowExposed(&empty));
        QTest::qWait(100);
        QVERIFY(empty.grab().save(QStringLiteral("chat-sheet-empty-%1.png").arg(dark ? "dark" : "light")));

        MeetingChatSheet sheet(inputs());
        sheet.resize(640, 640);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(ask(sheet, QStringLiteral("Какие у меня задачи по этой встрече?")));
        QVERIFY(answer(sheet,
            chunk("Ваши задачи:\n1. Подготовить релизные заметки к пятнице.\n2. Согласовать с Анной список "
                  "изменений и разослать команде.\n3. Проверить сборку на тестовом стенде.")
                + done("")));
        QVERIFY(ask(sheet, QStringLiteral("Кто отвечает за стенд?")));
        QVERIFY(answer(sheet, errorEvent("llm", "Модель сейчас недоступна, попробуйте позже.")));
        QVERIFY(ask(sheet, QStringLiteral("А сроки?")));
        // The third question is left waiting so the screenshot includes the typing dots; stop()
        // then ends it.
        m_server.beginEventStream();
        QTest::qWait(400);
        const QImage shot = sheet.grab().toImage();
        QVERIFY(shot.save(QStringLiteral("chat-sheet-%1.png").arg(dark ? "dark" : "light")));
        QCOMPARE(shot.pixelColor(3, shot.height() / 2).lightness() < 128, dark);
        sheet.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isStreaming(), 20000);
    }
};

TALVONA_TEST_MAIN(MeetingChatSheetTest)
#include "MeetingChatSheetTest.moc"
