// Records a call into the file given as the first argument until the process
// is killed; prints "recording" once the capture runs. For the test of what a
// kill -9 leaves behind.
#include "Features/Meetings/Capture/MeetingRecorder.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

QCoro::Task<void> run(MeetingRecorder &recorder, QString path)
{
    try {
        co_await recorder.start(path, MeetingRecorder::Layout::Stereo);
        std::printf("recording\n");
        std::fflush(stdout);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "start failed: %s\n", e.what());
        QCoreApplication::exit(2);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file.m4a>\n", argv[0]);
        return 1;
    }
    MeetingRecorder recorder;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(0, &app, [&] { run(recorder, path); });
    return app.exec();
}
