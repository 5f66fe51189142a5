// Time to show a 20,000-word voice note in its detail view: the view is made,
// laid out at 720 x 900 and its first screen drawn. Prints the median of 15
// runs (target: at most 50 ms). Runs offscreen.
#include "Features/Meetings/Dictaphone/DictaphoneDetailView.h"
#include "Features/Meetings/Sync/MeetingStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Each loop pass adds one block, cycling through a heading, a five-item list and two plain
// paragraphs. `count` tallies words, and the heading counts as two. One cycle is therefore 2 + 60
// + 120 + 120 = 302 words. `count` is checked only between blocks, so the total can pass 20000 by
// up to one block.
QString twentyThousandWords()
{
    const QStringList words = QStringLiteral(
        "обсудили план релиза сроки бюджет команда **важно** тестирование *заказчик* `api` письмо встреча итог")
                                  .split(u' ');
    QString text;
    int count = 0;
    int block = 0;
    while (count < 20000) {
        switch (block++ % 4) {
        case 0:
            // `block` has already been incremented here, so the headings are numbered 1, 5, 9 and
            // so on.
            text += QStringLiteral("## Раздел %1\n").arg(block);
            count += 2;
            break;
        case 1:
            for (int item = 0; item < 5; ++item) {
                text += QStringLiteral("- ");
                for (int w = 0; w < 12; ++w, ++count)
                    text += words[(count + w) % words.size()] + u' ';
                text += u'\n';
            }
            break;
        default:
            for (int w = 0; w < 120; ++w, ++count)
                text += words[count % words.size()] + (w % 15 == 14 ? u'\n' : u' ');
            text += u'\n';
        }
        // A blank line after every block keeps the blocks as separate paragraphs.
        text += u'\n';
    }
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    // This must be set before QApplication is constructed, because that is when the platform
    // plugin is chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    MeetingStore store(dir.path());

    MeetingRecord record(QStringLiteral("bench"), MeetingStatus::DONE, QDateTime::currentDateTimeUtc(), 1800);
    record.source = MeetingSource::voiceNote;
    record.verboseText = twentyThousandWords();

    std::vector<double> ms;
    // Sixteen runs are made and the first is dropped, which leaves 15 samples. Their median is
    // ms[7].
    for (int run = 0; run < 16; ++run) {
        QElapsedTimer timer;
        timer.start();
        DictaphoneDetailView view(record, store, true);
        view.resize(720, 900);
        view.show();
        // Flushes the queued events, such as show and layout requests, so that the grab below sees
        // a laid-out view.
        QCoreApplication::sendPostedEvents();
        // grab() paints the widget into a pixmap, which forces the first screen to be drawn inside
        // the timed span.
        const QPixmap frame = view.grab();
        const double elapsed = timer.nsecsElapsed() / 1e6;
        // A null frame means nothing was drawn, so the run fails instead of reporting a time.
        if (frame.isNull())
            return 1;
        if (run > 0) // the first run warms fonts and caches
            ms.push_back(elapsed);
    }
    std::sort(ms.begin(), ms.end());
    // After sorting, with 15 samples, index size()/2 = 7 is the middle value, and front and back
    // are the extremes.
    std::printf("note render, 20000 words: median %.1f ms, min %.1f ms, max %.1f ms (%zu runs; target <= 50 ms)\n",
        ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
    return 0;
}
