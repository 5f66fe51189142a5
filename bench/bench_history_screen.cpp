// Opens the dictation history with a full store of 200 dictations, filters and
// searches it, and scrolls it; prints the median times. The time filter is
// timed twice: over dictations that all pass it (the rows stay) and over a
// store where it hides most of them (rows go and are built again).
#include "DesignSystem/Theme/TMotion.h"
#include "Storage/History/HistoryStore.h"
#include "UI/History/HistoryDayList.h"
#include "UI/History/HistoryView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int kRuns = 25;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double maxOf(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Paints what a person would see now, the way the screen does on its next frame.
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
} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TMotion::setInstant(true);

    // 200 dictations, one every 7 minutes: all of them pass the first filter.
    HistoryStore store(home.filePath(QStringLiteral("history.json")));
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList apps { "org.telegram.desktop", "google-chrome", "thunderbird-mail", "cursor", "gnome-notes" };
    for (int i = HistoryStore::maxItems - 1; i >= 0; --i) {
        HistoryItem item;
        item.date = now.addSecs(-qint64(i) * 7 * 60);
        item.durationSec = 3 + i % 40;
        item.cleanedText
            = QStringLiteral("Диктовка %1: напомнить команде про отчёт и перенести созвон на четверг.").arg(i);
        item.rawText = item.cleanedText;
        item.appBundleId = apps.at(i % apps.size());
        store.add(item);
    }

    // 200 more: 60 of today, 140 spread over the five days before.
    HistoryStore mixed(home.filePath(QStringLiteral("history-mixed.json")));
    constexpr int kToday = 60;
    for (int i = HistoryStore::maxItems - 1; i >= 0; --i) {
        HistoryItem item;
        item.date = i < kToday ? now.addSecs(-qint64(i) * 10 * 60) : now.addSecs(-(30 * 3600 + qint64(i) * 40 * 60));
        item.durationSec = 3 + i % 40;
        item.cleanedText = QStringLiteral("Заметка %1: купить билеты и отправить договор юристам.").arg(i);
        item.rawText = item.cleanedText;
        item.appBundleId = apps.at(i % apps.size());
        mixed.add(item);
    }
    auto rowsOf = [](HistoryView *view) { return int(view->dayList()->shownRows().size()); };

    std::vector<double> open, filter, filterRebuild, search, scroll;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        auto view = std::make_unique<HistoryView>(store, true, run % 2 == 0);
        view->resize(784, 640);
        view->show();
        paintNow(view.get());
        open.push_back(ms(t));
        if (view->dayList()->shownRows().size() != HistoryStore::maxItems) {
            std::fprintf(stderr, "expected 200 rows, got %lld\n", qlonglong(view->dayList()->shownRows().size()));
            return 1;
        }

        // A filter choice there and back: "7 дней" keeps 200, "Сегодня" keeps 200 again.
        t.restart();
        view->setFilter(QStringLiteral("7 дней"));
        paintNow(view.get());
        view->setFilter(QStringLiteral("Сегодня"));
        paintNow(view.get());
        filter.push_back(ms(t) / 2);

        // "Сегодня" to "7 дней" and back where that hides 140 of 200 rows:
        // they are built on the way out and dropped on the way back.
        auto other = std::make_unique<HistoryView>(mixed, true, run % 2 == 0);
        other->resize(784, 640);
        other->show();
        paintNow(other.get());
        t.restart();
        other->setFilter(QStringLiteral("7 дней"));
        paintNow(other.get());
        const int week = rowsOf(other.get());
        other->setFilter(QStringLiteral("Сегодня"));
        paintNow(other.get());
        filterRebuild.push_back(ms(t) / 2);
        if (week != HistoryStore::maxItems || rowsOf(other.get()) != kToday) {
            std::fprintf(stderr, "expected %d and %d rows, got %d and %d\n", HistoryStore::maxItems, kToday, week,
                rowsOf(other.get()));
            return 1;
        }
        other.reset();

        // Typing narrows the list at every keystroke.
        t.restart();
        view->setSearch(QStringLiteral("Диктовка 1"));
        paintNow(view.get());
        search.push_back(ms(t));
        view->setSearch(QString());
        paintNow(view.get());

        // One frame of scrolling by a page.
        QScrollBar *bar = view->scrollArea()->verticalScrollBar();
        t.restart();
        bar->setValue(bar->value() + bar->pageStep());
        paintNow(view.get());
        scroll.push_back(ms(t));
    }

    print("open history screen with 200 items", open);
    print("change the time filter (200 items, all stay)", filter);
    print("change the time filter (200 items, 140 removed and recreated)", filterRebuild);
    print("type a search (200 items)", search);
    print("scroll one page", scroll);
    return 0;
}
