// The send sheets' task checklist: who starts ticked, what is sent and in which
// order, the count word, the row texts and the error line.
#include "Features/Meetings/Send/SendTaskChecklist.h"
#include "Core/Integrations/AsanaTypes.h"
#include "Core/Integrations/Bitrix24Types.h"
#include "Core/Integrations/SlackTypes.h"
#include "Core/Net/BackendError.h"
#include "Core/Net/DecodingError.h"
#include "Core/Net/TransportError.h"
#include "TestSupport.h"

// Registering the metatype lets a QTest data column hold std::exception_ptr values.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Only the title and confidence are set; every other field is nullopt, so the rows here exercise
// selection alone.
MeetingTask task(const QString &title, std::optional<QString> confidence = std::nullopt)
{
    return MeetingTask(title, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, confidence);
}

// Joins titles with commas, so an empty list compares as an empty QString.
QString titles(const QList<MeetingTask> &list)
{
    QStringList out;
    for (const MeetingTask &t : list)
        out << t.title;
    return out.join(',');
}

} // namespace

class SendTaskChecklistTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows the Russian plural rules. A count whose last two digits are 11–14 takes "задач"
    // whatever the last digit, so 111 and 112 do too. Otherwise a last digit of 1 gives "задачу",
    // for example 21 and 101, and 2–4 gives "задачи", for example 124.
    void countWords_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("word");
        const QList<QPair<int, const char *>> rows { { 0, "задач" }, { 1, "задачу" }, { 2, "задачи" }, { 4, "задачи" },
            { 5, "задач" }, { 11, "задач" }, { 12, "задач" }, { 14, "задач" }, { 21, "задачу" }, { 22, "задачи" },
            { 25, "задач" }, { 101, "задачу" }, { 111, "задач" }, { 112, "задач" }, { 124, "задачи" } };
        for (const auto &[n, word] : rows)
            QTest::addRow("%d", n) << n << QString::fromUtf8(word);
    }
    void countWords()
    {
        QFETCH(int, n);
        QFETCH(QString, word);
        QCOMPARE(SendTaskChecklist::countWord(n), word);
    }

    // Only an exact lowercase "low" puts a task among the maybe tasks; "LOW", "medium", "high" and
    // no confidence all count as confident. The checklist is hidden for an empty list or a lone
    // confident task, and shown for a lone maybe task or for two confident ones.
    void selectionStartsWithConfidentTasks_data()
    {
        QTest::addColumn<QList<MeetingTask>>("tasks");
        QTest::addColumn<QString>("confident");
        QTest::addColumn<QString>("maybe");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("shown");
        QTest::newRow("confidences") << QList<MeetingTask> { task("a", "low"), task("b", "LOW"), task("c", "medium"),
            task("d"), task("e", "high") }
                                     << "b,c,d,e"
                                     << "a"
                                     << "b,c,d,e" << true;
        QTest::newRow("one confident task") << QList<MeetingTask> { task("a") } << "a"
                                            << ""
                                            << "a" << false;
        QTest::newRow("one possible task") << QList<MeetingTask> { task("a", "low") } << ""
                                           << "a"
                                           << "" << true;
        QTest::newRow("none") << QList<MeetingTask> {} << ""
                              << ""
                              << "" << false;
        QTest::newRow("two confident") << QList<MeetingTask> { task("a"), task("b") } << "a,b"
                                       << ""
                                       << "a,b" << true;
    }
    // Nothing is selected until startSelection() runs, even for confident tasks.
    void selectionStartsWithConfidentTasks()
    {
        QFETCH(QList<MeetingTask>, tasks);
        QFETCH(QString, confident);
        QFETCH(QString, maybe);
        QFETCH(QString, sent);
        QFETCH(bool, shown);
        SendTaskChecklist list(tasks);
        QCOMPARE(titles(list.selectedTasks()), QString());
        list.startSelection();
        QCOMPARE(titles(list.confidentTasks()), confident);
        QCOMPARE(titles(list.maybeTasks()), maybe);
        QCOMPARE(titles(list.selectedTasks()), sent);
        QCOMPARE(list.showsChecklist(), shown);
    }

    // Ticks are returned in meeting order, not click order. A later startSelection() keeps the
    // user's choices instead of resetting them to the confident tasks.
    void userChoiceSurvivesAndKeepsMeetingOrder()
    {
        SendTaskChecklist list({ task("A"), task("B", "low"), task("C") });
        list.startSelection();
        list.setSelected(task("B", "low"), true);
        QCOMPARE(titles(list.selectedTasks()), QString("A,B,C"));
        list.setSelected(task("A"), false);
        list.startSelection(); // the sheet showing again
        QCOMPARE(titles(list.selectedTasks()), QString("B,C"));
        list.setSelected(task("B", "low"), false);
        list.setSelected(task("C"), false);
        QCOMPARE(list.selectedTasks().size(), 0);
    }

    // The twins share a title, owner and due date but differ in description and confidence, and
    // they are treated as one task. The "low" twin is therefore ticked through the confident one,
    // both are counted in selectedTasks, and unticking either one unticks both.
    void twinTasksShareOneTick()
    {
        const MeetingTask one("Позвонить", std::nullopt, QString("Анна"), QString("2026-01-01"));
        const MeetingTask twin("Позвонить", QString("другое описание"), QString("Анна"), QString("2026-01-01"),
            std::nullopt, std::nullopt, QString("low"));
        SendTaskChecklist list({ one, twin });
        list.startSelection();
        QVERIFY(list.isSelected(twin));
        QCOMPARE(list.selectedTasks().size(), 2);
        list.setSelected(twin, false);
        QVERIFY(!list.isSelected(one));
    }

    // The meta line joins the owner hint and due hint with " · ". A due date alone gives no meta
    // line. Empty hints are skipped, while whitespace is kept as given. The quote is wrapped in
    // «», and an empty quote gives an empty line.
    void rowTexts_data()
    {
        QTest::addColumn<MeetingTask>("task");
        QTest::addColumn<QString>("meta");
        QTest::addColumn<QString>("quote");
        QTest::newRow("owner and due") << MeetingTask("t", std::nullopt, QString("Анна"), QString("2026-01-01"),
            QString("к пятнице"), std::nullopt, std::nullopt, QString("сделаю"))
                                       << "Анна · к пятнице"
                                       << "«сделаю»";
        QTest::newRow("date only has no meta")
            << MeetingTask("t", std::nullopt, std::nullopt, QString("2026-01-01")) << ""
            << "";
        QTest::newRow("empty hints skipped, not trimmed") << MeetingTask(
            "t", std::nullopt, QString(""), std::nullopt, QString(" завтра "), std::nullopt, std::nullopt, QString(""))
                                                          << " завтра "
                                                          << "";
    }
    void rowTexts()
    {
        QFETCH(MeetingTask, task);
        QFETCH(QString, meta);
        QFETCH(QString, quote);
        QCOMPARE(SendTaskChecklist::metaLine(task), meta);
        QCOMPARE(SendTaskChecklist::quoteLine(task), quote);
    }

    // The heading is the upper-cased label, then " · ", then the count.
    void sectionHeadings()
    {
        QCOMPARE(SendTaskChecklist::sectionHeading("Задачи", 3), QString("ЗАДАЧИ · 3"));
        QCOMPARE(SendTaskChecklist::sectionHeading("Возможно задачи", 1), QString("ВОЗМОЖНО ЗАДАЧИ · 1"));
    }

    // Service errors map to fixed Russian lines by kind, and the "other" kind passes its own
    // message through. The transport row is left empty here; errorLines fills it from
    // TransportError::userMessage.
    void errorLines_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("line");
        const auto e = [](auto error) { return std::make_exception_ptr(error); };
        QTest::newRow("backend") << e(BackendError(0, "transport_error", "Нет ответа от сервера"))
                                 << "Нет ответа от сервера";
        QTest::newRow("asana reauth") << e(AsanaError(AsanaError::Kind::reauthRequired))
                                      << "Доступ к Asana истёк — переподключите аккаунт.";
        QTest::newRow("asana no project") << e(AsanaError(AsanaError::Kind::noProject)) << "Не выбран проект Asana.";
        QTest::newRow("asana other") << e(AsanaError(AsanaError::Kind::other, "Сбой")) << "Сбой";
        QTest::newRow("bitrix not linked")
            << e(Bitrix24Error(Bitrix24Error::Kind::notConnected)) << "Bitrix24 не подключён.";
        QTest::newRow("slack not linked") << e(SlackError(SlackError::Kind::notConnected)) << "Slack не подключён.";
        QTest::newRow("transport") << e(TransportError(QNetworkReply::TimeoutError, "timeout")) << "";
        QTest::newRow("decoding") << e(DecodingError("Missing key")) << "Не удалось прочитать ответ сервера";
        QTest::newRow("anything else") << e(std::runtime_error("boom")) << "Неизвестная ошибка";
    }
    void errorLines()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, line);
        // Whatever the exception, friendly() must return a non-empty line, which the test checks
        // after the comparison.
        const QString shown = SendTaskChecklist::friendly(error);
        if (line.isEmpty())
            line = TransportError::userMessage(QNetworkReply::TimeoutError);
        QCOMPARE(shown, line);
        QVERIFY(!shown.isEmpty());
    }
};

// The class is declared in this .cpp, so the .moc include below is needed for Q_OBJECT.
TALVONA_TEST_MAIN(SendTaskChecklistTest)
#include "SendTaskChecklistTest.moc"
