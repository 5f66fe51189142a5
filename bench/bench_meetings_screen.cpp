// Opens the meetings screen over a store of 1,000 calls (each with a summary,
// some with long titles, spread over two years and three folders) and prints
// the median time from creating the screen to its first painted frame. Also
// prints the time to switch the folder filter and to scroll to the end.
#include "DesignSystem/Theme/TMotion.h"
#include "Features/Meetings/Library/CallListView.h"
#include "Features/Meetings/Library/FoldersStore.h"
#include "Features/Meetings/Library/MeetingHistoryView.h"
#include "Features/Meetings/Library/MeetingsScreenContent.h"
#include "Features/Meetings/Sync/MeetingStore.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRuns = 25;
constexpr int kMeetings = 1000;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // An even count averages the two middle values, so {1, 2, 3, 4} gives 2.5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double maxOf(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }
double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Pending events such as layout and posted updates are handled first. grab then paints the whole
// widget into a pixmap, which is thrown away.
void paintNow(QWidget *w)
{
    QApplication::processEvents();
    const QPixmap frame = w->grab();
    Q_UNUSED(frame);
}

void print(const char *what, const std::vector<double> &v)
{
    std::printf("%s: median_ms=%.2f, max_ms=%.2f, runs=%zu, cores=%d\n", what, median(v), maxOf(v), v.size(),
        QThread::idealThreadCount());
}

// Exceptions are swallowed so that a failing task still sets the flag. Events are handled in
// slices of at most 5 ms until then.
template <typename T> void finish(QCoro::Task<T> task)
{
    bool done = false;
    [](QCoro::Task<T> t, bool *flag) -> QCoro::Task<void> {
        try {
            co_await t;
        } catch (...) {
        }
        *flag = true;
    }(std::move(task), &done);
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}
} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    // Falls back to the offscreen platform only when there is no display.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TMotion::setInstant(true);

    MeetingStore store(home.filePath(QStringLiteral("Meetings")));
    // The meeting store is fully loaded before the folder store is built on it.
    finish(store.waitUntilLoaded());
    FoldersStore folders(home.filePath(QStringLiteral("folders.json")), &store);
    finish(folders.waitUntilLoaded());
    QStringList folderIds;
    for (const QString name : { "Клиенты", "Команда", "Найм" }) {
        auto task = folders.create(name);
        finish(std::move(task));
    }
    // Folder ids are read back from the store after the three creations finish.
    for (const MeetingFolder &f : folders.folders())
        folderIds << f.id;

    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < kMeetings; ++i) {
        // Every 7th call is failed. Starts fall 17 hours apart, so 999 × 17 h ≈ 708 days, about
        // two years. Durations grow from 600 s by 13 s per call.
        MeetingRecord r(QStringLiteral("meeting-%1").arg(i), i % 7 == 0 ? MeetingStatus::FAILED : MeetingStatus::DONE,
            now.addSecs(-qint64(i) * 3600 * 17), 600 + i * 13, QStringLiteral("ru"));
        // Every 10th title is its long text repeated six times.
        r.title = i % 10 == 0 ? QStringLiteral("Очень длинное название созвона номер %1 ").arg(i).repeated(6)
                              : QStringLiteral("Созвон %1 по проекту").arg(i);
        r.detectedSpeakers = 1 + i % 6;
        MeetingSummary s;
        s.text = QStringLiteral("Обсудили план на неделю, распределили задачи и сроки; встреча %1.").arg(i);
        r.summary = s;
        r.failureMessage = QStringLiteral("Сбой обработки");
        // Calls whose index divides by 3 stay outside any folder; the others get the folder at
        // index i % 3.
        if (i % 3 != 0)
            r.folderId = folderIds.at(i % folderIds.size());
        // Each upsert finishes before the next one starts.
        finish(store.upsert(r));
    }

    MeetingLibraryEnv env;
    env.store = &store;
    env.folders = &folders;

    std::vector<double> open, filter, scroll;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        // Odd runs pass true as the second argument, so the two settings alternate.
        auto *screen = new MeetingsScreenContent(env, run % 2 == 1);
        screen->resize(900, 700);
        screen->show();
        paintNow(screen);
        open.push_back(ms(t));

        t.restart();
        screen->history()->setFolderFilter(CallListSelection::FolderFilter::folder(folderIds.first()));
        paintNow(screen);
        filter.push_back(ms(t));

        t.restart();
        // Clearing the filter and scrolling are timed as one step.
        screen->history()->setFolderFilter(CallListSelection::FolderFilter::all());
        screen->history()->callList()->scrollToBottom();
        paintNow(screen);
        scroll.push_back(ms(t));
        delete screen;
        // Deferred work left after the delete runs before the next run's timer starts.
        QApplication::processEvents();
    }
    std::printf("meetings=%d\n", kMeetings);
    print("open meetings screen (first frame)", open);
    print("switch folder filter", filter);
    print("back to all and scroll to the end", scroll);
    return 0;
}
