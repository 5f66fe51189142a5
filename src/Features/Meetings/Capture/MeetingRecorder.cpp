/*
 * Records a meeting to an m4a file through a MeetingCaptureSession, running its blocking open,
 * finish and abort on threads of their own. Meanwhile a 250 ms ticker publishes the elapsed time
 * and the channel levels. start moves the state from idle through preparing to recording, and stop
 * moves it through finalizing back to idle and hands back the path. cancel aborts the session, and
 * finishNow completes it synchronously on quit or destruction. A generation counter, raised by
 * start, cancel and finishNow, lets late session events and suspended coroutines see that their
 * session was replaced and give up. The static recovery helpers pass a file left by an interrupted
 * recording to M4aRemuxer::toStandard.
 */
#include "Features/Meetings/Capture/MeetingRecorder.h"

#include "Features/Meetings/Capture/M4aRemuxer.h"
#include "Features/Meetings/Capture/MeetingCaptureSession.h"
#include "Storage/Settings/AppSettings.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QPromise>

#include <cmath>
#include <thread>

namespace {

constexpr int kTickMs = 250;

// Runs `job` on a thread of its own (a pooled thread could be the one a
// waiting job needs) and reports its exception, if any. The exception rides
// in a struct: a bare std::exception_ptr result is taken by QFuture as the
// future's own exception.
QFuture<JobResult> runOffThread(std::function<void()> job)
{
    // The promise is shared so the detached thread keeps it alive after this function returns with
    // its future.
    auto promise = std::make_shared<QPromise<JobResult>>();
    QFuture<JobResult> future = promise->future();
    promise->start();
    std::thread([promise, job = std::move(job)] {
        JobResult result;
        try {
            job();
        } catch (...) {
            // Catching everything keeps an exception from leaving the thread, which would call
            // std::terminate.
            result.error = std::current_exception();
        }
        promise->addResult(result);
        promise->finish();
    }).detach();
    return future;
}

// Log text only: what() for a std::exception, a fixed phrase for anything else.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void logOutcome(const MeetingCaptureSession::Outcome &outcome)
{
    // Both reports are only logged; neither changes the recording's result.
    if (!outcome.problem.isEmpty())
        qWarning("[Talvona] meeting recording: %s; the file stays as written and can be recovered later",
            qPrintable(outcome.problem));
    if (outcome.stats.skipped > 0)
        qWarning("[Talvona] meeting recording: the writer fell behind; %lld frames were skipped",
            static_cast<long long>(outcome.stats.skipped));
}

} // namespace

MeetingRecorder::MeetingRecorder(QObject *parent)
    : MeetingRecorder(Options(), parent)
{
}

MeetingRecorder::MeetingRecorder(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_ticker.setInterval(kTickMs);
    // A precise timer keeps the ticks close to 250 ms apart, so elapsed steps evenly.
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &MeetingRecorder::tick);
    // Quitting while recording leaves a complete file behind.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &MeetingRecorder::finishNow);
}

// Finishing here, before any member goes, is what lets the session's event callbacks capture
// `this`.
MeetingRecorder::~MeetingRecorder() { finishNow(); }

void MeetingRecorder::setElapsed(double seconds)
{
    // NaN, infinite or negative input becomes 0. An unchanged value emits nothing, so ticks on a
    // stalled clock stay silent.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    if (seconds == m_elapsed)
        return;
    m_elapsed = seconds;
    Q_EMIT elapsedChanged(m_elapsed);
}

void MeetingRecorder::setState(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void MeetingRecorder::tick()
{
    // The clock counts milliseconds; 1500 becomes 1.5 s.
    setElapsed(double(m_clock.elapsed()) / 1000.0);
    if (!m_session)
        return;
    const float mic = m_session->level(0);
    // A mono recording reports a system level of 0 and never asks the session for channel 1.
    const float system = m_layout == Layout::Stereo ? m_session->level(1) : 0.0f;
    // A signal is sent only when at least one of the two levels has changed.
    if (mic != m_micLevel || system != m_systemLevel) {
        m_micLevel = mic;
        m_systemLevel = system;
        Q_EMIT levelsChanged(mic, system);
    }
}

QString MeetingRecorder::layoutName(Layout layout)
{
    return layout == Layout::Stereo ? QStringLiteral("stereo") : QStringLiteral("mono");
}

std::shared_ptr<MeetingCaptureSession> MeetingRecorder::makeSession(
    const QString &path, Layout layout, quint64 generation)
{
    MeetingCaptureSession::Config config;
    config.path = path;
    config.channels = layout == Layout::Stereo ? 2 : 1;
    // Stereo gets 2 channels at 64000 bit/s, mono 1 channel at 48000.
    config.bitRate = layout == Layout::Stereo ? 64000 : 48000;
    config.micSource = AppSettings::shared().micUniqueID();
    config.fragmentSeconds = m_options.fragmentSeconds;
    config.syncSeconds = m_options.syncSeconds;
    config.capture = m_options.capture;
    config.clockNs = m_options.clockNs;

    // Called on capture or writer threads: hand over to this thread. The
    // session is finished before this object goes, so `this` is alive here.
    MeetingCaptureSession::Events events;
    // Each event carries the generation of the session that raised it. A queued call that lands
    // after a cancel or a newer start sees another m_generation and drops the event.
    events.sourceLost = [this, generation](int channel, const QString &reason) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, channel, reason] {
                if (generation != m_generation)
                    return;
                qWarning("[Talvona] meeting recording: the %s source went away (%s); %s",
                    channel == 0 ? "microphone" : "system audio", qPrintable(reason),
                    m_layout == Layout::Stereo ? "its channel continues as silence"
                                               : "the file keeps what was captured until the recording is stopped");
                Q_EMIT sourceLost(channel, reason);
            },
            Qt::QueuedConnection);
    };
    events.writeFailed = [this, generation](const QString &why) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, why] {
                if (generation != m_generation)
                    return;
                qWarning("[Talvona] meeting recording: writing the file failed (%s); what was written stays",
                    qPrintable(why));
                Q_EMIT writeFailed(QStringLiteral("Не удалось записать звук на диск: ") + why);
            },
            Qt::QueuedConnection);
    };
    events.systemSourceChanged = [this, generation](const QString &source) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, source] {
                if (generation != m_generation)
                    return;
                qInfo("[Talvona] meeting recording: the default sink changed; system audio now from \"%s\"",
                    qPrintable(source));
                Q_EMIT systemSourceChanged(source);
            },
            Qt::QueuedConnection);
    };
    return std::make_shared<MeetingCaptureSession>(std::move(config), std::move(events));
}

QCoro::Task<void> MeetingRecorder::start(QString m4aPath, Layout layout)
{
    // Only idle may start; a start while preparing, recording or finalizing throws busy and leaves
    // the current session alone.
    if (m_state.kind != State::Kind::idle)
        throw MeetingRecorderError(MeetingRecorderError::Kind::busy);
    m_layout = layout;
    setState(State { State::Kind::preparing, {}, {} });
    // Raised before the session is made, so its events carry the new generation.
    const quint64 generation = ++m_generation;
    std::shared_ptr<MeetingCaptureSession> session = makeSession(m4aPath, layout, generation);
    m_session = session;
    m_outputPath = m4aPath;
    // m_opening is kept so that cancel and finishNow can wait for the open to end before touching
    // the session.
    QFuture<JobResult> opening = runOffThread([session] { session->open(); });
    m_opening = opening;

    QPointer<MeetingRecorder> self(this);
    const std::exception_ptr error = (co_await opening).error;
    // Whoever raised the generation now owns the session and the state, so this path only throws.
    if (!self || generation != m_generation) {
        // cancel() (or the end of this object) took the session over.
        throw MeetingRecorderError(MeetingRecorderError::Kind::canceled);
    }
    m_opening.reset();
    // On failure the state goes back to idle before the original exception is rethrown to the
    // caller.
    if (error) {
        // The session has released everything it had set up.
        m_session.reset();
        m_outputPath.clear();
        setState(State());
        qWarning("[Talvona] meeting recording could not start: %s", qPrintable(describe(error)));
        std::rethrow_exception(error);
    }
    if (session->micFallback())
        qInfo("[Talvona] chosen microphone not found; recording from the default input");
    qInfo("[Talvona] meeting recording started (%s): microphone \"%s\"%s", qPrintable(layoutName(layout)),
        qPrintable(session->micSourceName()),
        layout == Layout::Stereo ? qPrintable(QStringLiteral(", system audio \"%1\"").arg(session->systemSourceName()))
                                 : "");
    // Levels restart at zero, and the clock, elapsed and ticker all start together once capture is
    // open.
    m_micLevel = m_systemLevel = 0;
    m_clock.start();
    setElapsed(0);
    m_ticker.start();
    // startedAt is the wall-clock time at which the capture was confirmed open.
    setState(State { State::Kind::recording, QDateTime::currentDateTime(), {} });
}

QCoro::Task<void> MeetingRecorder::startMicOnly(QString m4aPath) { return start(std::move(m4aPath), Layout::Mono); }

QCoro::Task<QString> MeetingRecorder::stop()
{
    // The ticker stops even when the call then throws notRecording.
    m_ticker.stop();
    if (m_state.kind != State::Kind::recording)
        throw MeetingRecorderError(MeetingRecorderError::Kind::notRecording);
    setElapsed(double(m_clock.elapsed()) / 1000.0);
    setState(State { State::Kind::finalizing, {}, {} });
    std::shared_ptr<MeetingCaptureSession> session = m_session;
    // The outcome lives on the heap, so the worker thread can fill it whichever side ends first.
    auto outcome = std::make_shared<MeetingCaptureSession::Outcome>();
    QPointer<MeetingRecorder> self(this);
    // Named, not a temporary of the co_await: g++ 12 destroys such a
    // temporary twice, which released `outcome` early.
    QFuture<JobResult> finishing = runOffThread([session, outcome] { *outcome = session->finish(); });
    co_await finishing;
    // If the object went away during the wait, the finished file's path is still returned, and no
    // member is touched.
    if (!self)
        co_return outcome->path;
    // Comparing the session pointer also catches a cancel followed by a new start during the wait.
    if (m_session != session || m_outputPath.isEmpty()) {
        // cancel() ran while the file was being completed and deleted it.
        setState(State { State::Kind::failed, {}, QStringLiteral("No output URL") });
        throw MeetingRecorderError(MeetingRecorderError::Kind::noOutput);
    }
    logOutcome(*outcome);
    const StereoPairer::Stats &st = outcome->stats;
    qInfo("[Talvona] meeting recording stopped: %.1f s in %s%s; silence inserted %lld/%lld, dropped %lld/%lld frames",
        outcome->durationSec, qPrintable(outcome->path), outcome->standard ? "" : " (left fragmented)",
        static_cast<long long>(st.padded[0]), static_cast<long long>(st.padded[1]),
        static_cast<long long>(st.dropped[0]), static_cast<long long>(st.dropped[1]));
    m_session.reset();
    // Takes the path and empties the member in one step.
    const QString path = std::exchange(m_outputPath, QString());
    setState(State());
    co_return path;
}

QCoro::Task<void> MeetingRecorder::cancel()
{
    m_ticker.stop();
    // Raised first, so a start() still awaiting its open and any queued session events treat
    // themselves as stale.
    ++m_generation;
    std::shared_ptr<MeetingCaptureSession> session = std::exchange(m_session, nullptr);
    std::optional<QFuture<JobResult>> opening = std::exchange(m_opening, std::nullopt);
    m_outputPath.clear();
    if (session) {
        QPointer<MeetingRecorder> self(this);
        // The abort waits on the worker thread for a pending open, so abort never overlaps open on
        // the same session and the calling thread is not blocked.
        QFuture<JobResult> aborting = runOffThread([session, opening]() mutable {
            if (opening)
                opening->waitForFinished();
            session->abort();
        });
        co_await aborting;
        if (!self)
            co_return;
    }
    // With no session, cancel only sets idle, which emits nothing when already idle.
    setState(State());
}

void MeetingRecorder::finishNow()
{
    m_ticker.stop();
    if (!m_session)
        return;
    ++m_generation;
    std::shared_ptr<MeetingCaptureSession> session = std::exchange(m_session, nullptr);
    // The wait here is synchronous, unlike in cancel, since finishNow returns only once the
    // session is done.
    if (m_opening) {
        m_opening->waitForFinished();
        m_opening.reset();
    }
    // A session still preparing has nothing worth keeping and is aborted; otherwise finish writes
    // out the file.
    if (m_state.kind == State::Kind::preparing) {
        session->abort();
    } else {
        const MeetingCaptureSession::Outcome outcome = session->finish();
        logOutcome(outcome);
        qInfo("[Talvona] meeting recording completed on quit: %s (%.1f s)", qPrintable(outcome.path),
            outcome.durationSec);
    }
    m_outputPath.clear();
    setState(State());
}

bool MeetingRecorder::needsRecovery(const QString &m4aPath)
{
    // Recovery is needed only for an existing file that is still fragmented.
    return QFile::exists(m4aPath) && M4aRemuxer::isFragmented(m4aPath);
}

MeetingRecorder::Recovery MeetingRecorder::recoverInterrupted(const QString &m4aPath)
{
    const Recovery r = recoverQuietly(m4aPath);
    logRecovery(m4aPath, r);
    return r;
}

MeetingRecorder::Recovery MeetingRecorder::recoverQuietly(const QString &m4aPath)
{
    Recovery r;
    // A crash while stop() remuxed leaves the half-written copy; the
    // fragmented original is still whole.
    QFile::remove(M4aRemuxer::tempPathFor(m4aPath));
    // A missing file reports ok false with an error and no rewrite.
    if (!QFile::exists(m4aPath)) {
        r.error = QStringLiteral("no such file");
        return r;
    }
    const M4aRemuxer::Result res = M4aRemuxer::toStandard(m4aPath);
    r.ok = res.ok;
    r.error = res.error;
    r.rewritten = res.rewritten;
    r.durationSec = res.durationSec;
    r.channels = res.channels;
    return r;
}

void MeetingRecorder::logRecovery(const QString &m4aPath, const Recovery &r)
{
    // A rewrite is logged as info, with any error text appended. A failure without a rewrite is a
    // warning, and a success without a rewrite logs nothing.
    if (r.rewritten)
        qInfo("[Talvona] recovered an interrupted meeting recording: %s (%.1f s)%s%s", qPrintable(m4aPath),
            r.durationSec, r.error.isEmpty() ? "" : "; ", qPrintable(r.error));
    else if (!r.ok)
        qWarning("[Talvona] could not recover the meeting recording %s: %s", qPrintable(m4aPath), qPrintable(r.error));
}

QCoro::Task<MeetingRecorder::Recovery> MeetingRecorder::recoverInterruptedAsync(QString m4aPath)
{
    auto promise = std::make_shared<QPromise<Recovery>>();
    QFuture<Recovery> future = promise->future();
    promise->start();
    // The path is copied into the thread. Logging waits until the coroutine resumes after the
    // result arrives.
    std::thread([promise, m4aPath] {
        promise->addResult(recoverQuietly(m4aPath));
        promise->finish();
    }).detach();
    const Recovery r = co_await future;
    logRecovery(m4aPath, r);
    co_return r;
}
