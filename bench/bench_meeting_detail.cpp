// Time to open a meeting of three hours (3,000 utterances) in its detail
// screen: the screen is made, laid out at 1100 x 760 in the split layout and
// its first frame drawn. Also prints the time to then jump to the end of the
// dialogue and draw it, and the time the list spends measuring all 3,000
// rows (spread over later event-loop turns, in batches of 60, while the first
// rows are already on screen). Medians of 15 runs
// after one warm-up (target for opening: at most 100 ms). Runs offscreen.
#include "Features/Meetings/Library/Detail/MeetingDetailView.h"
#include "Features/Meetings/Library/Detail/MeetingDialogueDelegate.h"
#include "Features/Meetings/Library/Detail/MeetingTranscriptPane.h"
#include "Features/Meetings/Sync/MeetingStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

MeetingRecord threeHours()
{
    MeetingRecord r(QStringLiteral("bench"), MeetingStatus::DONE, QDateTime::currentDateTimeUtc(), 3 * 3600);
    r.title = QStringLiteral("Стратегическая сессия");
    r.detectedSpeakers = 4;
    r.language = QStringLiteral("ru");
    const QStringList words = QStringLiteral("обсудили план релиза сроки бюджет команда тестирование заказчик "
                                             "письмо встреча итог решение вопрос предлагаю согласен")
                                  .split(u' ');
    MeetingTranscript t;
    t.speakers = { { QStringLiteral("speaker_0"), QStringLiteral("user") },
        { QStringLiteral("speaker_1"), QStringLiteral("system") }, { QStringLiteral("speaker_2"), std::nullopt },
        { QStringLiteral("speaker_3"), std::nullopt } };
    QRandomGenerator rng(7);
    for (int i = 0; i < 3000; ++i) {
        QString text;
        const int count = 6 + int(rng.bounded(60));
        for (int w = 0; w < count; ++w)
            text += words[int(rng.bounded(words.size()))] + u' ';
        t.segments.append({ t.speakers[i % 4].id, i * 3.6, i * 3.6 + 3, text.trimmed() });
    }
    r.transcript = t;
    r.summary = MeetingSummary { QStringLiteral("Итоги встречи в трёх абзацах."),
        { QStringLiteral("Релиз в пятницу"), QStringLiteral("Бюджет согласован") },
        { QStringLiteral("Подготовить сборку") }, std::nullopt };
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    MeetingStore store(dir.path());
    const MeetingRecord record = threeHours();

    std::vector<double> open;
    std::vector<double> toEnd;
    std::vector<double> measureAll;
    for (int run = 0; run < 16; ++run) {
        QElapsedTimer timer;
        timer.start();
        MeetingDetailHooks hooks;
        MeetingDetailView view(record, {}, hooks, &store);
        view.resize(1100, 760);
        view.show();
        QCoreApplication::sendPostedEvents();
        const QPixmap frame = view.grab();
        const double opened = timer.nsecsElapsed() / 1e6;
        if (frame.isNull() || view.layout() != MeetingDetailTexts::Layout::split)
            return 1;
        timer.restart();
        view.transcriptPane()->dialogue()->scrollToBottom();
        QCoreApplication::sendPostedEvents();
        const QPixmap end = view.grab();
        const double jumped = timer.nsecsElapsed() / 1e6;
        if (end.isNull())
            return 1;
        QListView *list = view.transcriptPane()->dialogue();
        auto *delegate = static_cast<MeetingDialogueDelegate *>(list->itemDelegate());
        delegate->invalidate();
        timer.restart();
        QStyleOptionViewItem option;
        int total = 0;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            total += delegate->sizeHint(option, list->model()->index(row, 0)).height();
        const double measured = timer.nsecsElapsed() / 1e6;
        if (total <= 0)
            return 1;
        if (run > 0) { // the first run warms fonts and caches
            open.push_back(opened);
            toEnd.push_back(jumped);
            measureAll.push_back(measured);
        }
    }
    std::printf("meeting detail, 3000 utterances: open to first frame median %.1f ms (min %.1f, max %.1f; target "
                "<= 100 ms); jump to the end median %.1f ms; all rows measured median %.1f ms (%zu runs)\n",
        median(open), *std::min_element(open.begin(), open.end()), *std::max_element(open.begin(), open.end()),
        median(toEnd), median(measureAll), open.size());
    return 0;
}
