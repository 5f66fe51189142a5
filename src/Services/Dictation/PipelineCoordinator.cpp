/*
 * Runs one dictation from the key press to the pasted text. startRecording checks microphone
 * access, starts the recorder, prepares the injector and ticks the elapsed time. stopAndProcess
 * waits a short tail, then stops the recorder and checks the file and its length.
 * runLegacyPipeline is a coroutine that waits for a fresh token, reads the dictate event stream,
 * pastes chunks as they come, completes them with the final text and stores a history item. Every
 * failure goes through fail, which shows the Error state and schedules a return to Idle. A
 * QPointer check after each await stops the work once the coordinator is gone.
 */
#include "Services/Dictation/PipelineCoordinator.h"

#include "Core/Hotkeys/KeyCodeNames.h"

#include "Core/Audio/AudioRecorder.h"
#include "Core/Audio/SoundCue.h"
#include "Core/Net/TransportError.h"
#include "Core/Paste/TextInjector.h"
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "Platform/System/PermissionProbe.h"
#include "Services/Dictation/BackendDictateClient.h"
#include "Storage/History/HistoryStore.h"
#include "Storage/Settings/AppSettings.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <QCoroFuture>

namespace {

// The message shared by a denied permission, a refused microphone request, a device that reports
// no authorization and a background start failure without a microphone.
const QString kNoMicAccess
    = KeyCodeNames::pcWording(QStringLiteral("Нет доступа к микрофону. Разрешите его в Системных настройках."));

// Called on every exit of the pipeline; an empty path is skipped.
void removeFile(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

QString describe(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

// Elapsed time is shown with one decimal, so 2.345 s gives "recording(2.3)".
QString PipelineCoordinator::State::toString() const
{
    switch (kind) {
    case Kind::Idle:
        return QStringLiteral("idle");
    case Kind::Recording:
        return QStringLiteral("recording(%1)").arg(elapsed, 0, 'f', 1);
    case Kind::Transcribing:
        return QStringLiteral("transcribing");
    case Kind::Cleaning:
        return QStringLiteral("cleaning");
    case Kind::Error:
        return QStringLiteral("error(%1)").arg(message);
    case Kind::StreamingRecording:
        return QStringLiteral("streamingRecording");
    case Kind::StreamingCleanup:
        return QStringLiteral("streamingCleanup");
    }
    // Reached only for a kind value outside the enum.
    return {};
}

PipelineCoordinator::PipelineCoordinator(QObject *parent)
    : PipelineCoordinator(Dependencies {}, parent)
{
}

// m_recorder is declared before m_deps, so it exists when the default lambdas capture its raw
// pointer. That pointer stays valid for as long as the coordinator owns the recorder. Injected
// recorder members replace these lambdas, but the owned recorder still emits startFailed.
PipelineCoordinator::PipelineCoordinator(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_recorder(std::make_unique<AudioRecorder>())
    , m_deps(std::move(deps))
{
    AudioRecorder *rec = m_recorder.get();
    auto &r = m_deps.recorder;
    if (!r.start)
        r.start = [rec] { return rec->start(); };
    if (!r.stop)
        r.stop = [rec] { rec->stop(); };
    if (!r.isRecording)
        r.isRecording = [rec] { return rec->isRecording(); };
    if (!r.lastFileURL)
        r.lastFileURL = [rec] { return rec->lastFileURL(); };
    if (!r.lastDuration)
        r.lastDuration = [rec] { return rec->lastDuration(); };
    if (!r.prewarm)
        r.prewarm = [rec] { rec->prewarm(); };

    auto &i = m_deps.injector;
    if (!i.paste)
        i.paste = [](const QString &text) { TextInjector::paste(text); };
    if (!i.startIncrementalSession)
        i.startIncrementalSession = [] { TextInjector::startIncrementalSession(); };
    if (!i.pasteIncremental)
        i.pasteIncremental = [](const QString &text) { TextInjector::pasteIncremental(text); };
    if (!i.finishIncrementalSession)
        i.finishIncrementalSession = [] { TextInjector::finishIncrementalSession(); };
    if (!i.prepare)
        i.prepare = [] { TextInjector::prepare(); };
    if (!i.releasePrepared)
        i.releasePrepared = [] { TextInjector::releasePrepared(); };

    if (!m_deps.dictate)
        m_deps.dictate = [](const QString &file) { return BackendDictateClient::shared().dictate(file); };
    if (!m_deps.history)
        m_deps.history = &HistoryStore::shared();
    if (!m_deps.frontmostApp)
        m_deps.frontmostApp = [] { return FocusedApp::shared().frontmost(); };
    // This desktop never asks the user: the microphone is usable or it is not.
    // While the probe has no answer yet (the first moments after launch), the
    // recorder tries the device itself and reports a real failure to open it.
    if (!m_deps.micAuthorization)
        m_deps.micAuthorization = [] {
            return PermissionProbe::shared().microphoneAnswer() == PermissionProbe::Answer::Denied
                ? MicAuthorization::Denied
                : MicAuthorization::Authorized;
        };
    if (!m_deps.requestMicAccess)
        m_deps.requestMicAccess = []() -> QCoro::Task<bool> {
            co_return co_await PermissionProbe::runOffMainThread(
                [](PermissionProbe &probe) { return probe.microphoneGranted(); });
        };
    if (!m_deps.isLoggedIn)
        m_deps.isLoggedIn = [] { return AuthStore::shared().isLoggedIn(); };
    if (!m_deps.ensureFreshToken)
        m_deps.ensureFreshToken = [] { return AuthSession::shared().ensureFreshToken(); };
    if (!m_deps.refreshMe)
        m_deps.refreshMe = [] { return AuthSession::shared().refreshMe(); };
    if (!m_deps.minDuration)
        m_deps.minDuration = [] { return AppSettings::shared().minDuration(); };
    if (!m_deps.playRecordStart)
        m_deps.playRecordStart = [] { SoundCue::playRecordStart(); };
    if (!m_deps.playTranscriptionReady)
        m_deps.playTranscriptionReady = [] { SoundCue::playTranscriptionReady(); };

    // A source that opens in the background and fails ends the dictation.
    connect(rec, &AudioRecorder::startFailed, this, [this](const QString &reason, bool noMicrophone) {
        // Only a dictation still in Recording is ended; in any other state the signal is ignored.
        if (m_state.kind != State::Kind::Recording)
            return;
        m_elapsedTimer.stop();
        m_recordingStartedAt.invalidate();
        failWithoutPaste(noMicrophone ? kNoMicAccess : QStringLiteral("Не удалось начать запись: ") + reason);
    });

    // tickMs is read once here; changing the dependency later has no effect.
    m_elapsedTimer.setInterval(m_deps.tickMs);
    // A coarse timer may fire up to 5 % early; the shown time must not run ahead.
    m_elapsedTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_elapsedTimer, &QTimer::timeout, this, [this] {
        // Nanoseconds become seconds, so 1 250 000 000 ns shows as 1.25.
        if (m_recordingStartedAt.isValid())
            setState(State::recording(double(m_recordingStartedAt.nsecsElapsed()) / 1e9));
    });
}

// Any state other than Idle or Error is a dictation in progress that has already called prepare.
PipelineCoordinator::~PipelineCoordinator()
{
    // A dictation cut short keeps no saved clipboard alive.
    if (m_state.kind != State::Kind::Idle && m_state.kind != State::Kind::Error)
        m_deps.injector.releasePrepared();
}

void PipelineCoordinator::setState(const State &state)
{
    // Equal states are not emitted again, so a tick that yields the same elapsed value sends no
    // signal.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(m_state);
}

void PipelineCoordinator::fail(const QString &message)
{
    setState(State::error(message));
    scheduleErrorReset();
}

void PipelineCoordinator::failWithoutPaste(const QString &message)
{
    m_deps.injector.releasePrepared();
    fail(message);
}

// Each fail starts its own timer. With the 6000 ms default, errors shown at 0 s and at 4 s both
// end at 6 s, so the second one is visible for only 2 s. A timer that fires after the state has
// left Error changes nothing.
void PipelineCoordinator::scheduleErrorReset()
{
    // Never cancelled nor postponed: the first reset that fires ends whatever
    // error is shown.
    QTimer::singleShot(m_deps.errorResetMs, this, [this] {
        if (m_state.kind == State::Kind::Error)
            setState(State::idle());
    });
}

void PipelineCoordinator::startRecording()
{
    // Any other state, Error included, ignores the press.
    if (m_state.kind != State::Kind::Idle)
        return;
    // NotDetermined only comes from an injected check; the default check answers Denied or
    // Authorized.
    switch (m_deps.micAuthorization()) {
    case MicAuthorization::Denied:
        fail(kNoMicAccess);
        return;
    case MicAuthorization::NotDetermined:
        askForMicrophone();
        return;
    case MicAuthorization::Authorized:
        startLegacyMode();
        return;
    }
}

// startRecording does not await this task, and the state stays Idle while the request runs.
QCoro::Task<void> PipelineCoordinator::askForMicrophone()
{
    // Detects the coordinator being destroyed while the request is awaited.
    QPointer<PipelineCoordinator> self(this);
    const bool granted = co_await m_deps.requestMicAccess();
    if (!self)
        co_return;
    // The press that asked never records; the user presses again.
    if (granted) {
        m_deps.recorder.prewarm();
        fail(QStringLiteral("Доступ к микрофону выдан — нажмите ещё раз"));
    } else {
        fail(kNoMicAccess);
    }
}

void PipelineCoordinator::startLegacyMode()
{
    // start throws before prepare runs, so these failures use fail; there is no saved clipboard to
    // release.
    try {
        m_deps.recorder.start();
    } catch (const AudioRecorder::AudioDeviceError &e) {
        // No sound server or no input device: the microphone message.
        fail(e.kind() == AudioRecorder::AudioDeviceError::Kind::MicNotAuthorized
                ? kNoMicAccess
                : QStringLiteral("Не удалось начать запись: ") + describe(e));
        return;
    } catch (const std::exception &e) {
        fail(QStringLiteral("Не удалось начать запись: ") + describe(e));
        return;
    }
    // The user's clipboard is read while the user speaks: its owner may take
    // long to hand over a large picture, and the first text must not wait.
    m_deps.injector.prepare();
    m_deps.playRecordStart();
    // The start time is taken after the start cue, so the displayed time begins when the recording
    // is announced.
    m_recordingStartedAt.start();
    // Renew the token while the user speaks, so the upload rarely waits for it.
    m_deps.ensureFreshToken();
    setState(State::recording(0));
    m_elapsedTimer.start();
}

void PipelineCoordinator::stopAndProcess()
{
    // Only Recording leads anywhere; in every other state the call does nothing.
    if (m_state.kind == State::Kind::Recording)
        stopLegacyAndProcess();
}

void PipelineCoordinator::stopLegacyAndProcess()
{
    // The display freezes at once, but the state stays Recording during the tail, so a second stop
    // schedules a second finish.
    m_elapsedTimer.stop();
    // The recorder keeps going for the tail so the last syllable is not cut.
    QTimer::singleShot(m_deps.tailMs, this, [this] { finishLegacyRecording(); });
}

void PipelineCoordinator::finishLegacyRecording()
{
    // A second stop during the tail finds the recorder stopped already.
    if (!m_deps.recorder.isRecording())
        return;
    m_deps.recorder.stop();
    const QString file = m_deps.recorder.lastFileURL();
    // An empty path or a file that no longer exists counts as a failed recording; nothing was
    // pasted, so the clipboard is released.
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        failWithoutPaste(QStringLiteral("Запись не удалась. Проверьте доступ к микрофону."));
        return;
    }
    const double duration = m_deps.recorder.lastDuration();
    // With a minimum of 0.5 s, a 0.3 s recording is deleted and reported as too short.
    if (duration < m_deps.minDuration()) {
        removeFile(file);
        failWithoutPaste(QStringLiteral("Слишком коротко — удерживайте клавишу дольше"));
        return;
    }
    // The returned task is not awaited; the pipeline continues on its own after this function
    // returns.
    runLegacyPipeline(file, duration);
}

// The state stays Recording until the token wait ends and only then becomes Transcribing. The
// coroutine owns a copy of the file path and removes the file on every way out.
QCoro::Task<void> PipelineCoordinator::runLegacyPipeline(QString file, double duration)
{
    QPointer<PipelineCoordinator> self(this);
    if (!m_deps.isLoggedIn()) {
        failWithoutPaste(QStringLiteral("Войдите в аккаунт в настройках"));
        removeFile(file);
        co_return;
    }
    // A Task that already finished, such as the one started while recording, returns at once here.
    co_await m_deps.ensureFreshToken();
    if (!self) {
        removeFile(file);
        co_return;
    }
    setState(State::transcribing());

    // streamed holds exactly what has been pasted so far; it is compared with the final text
    // below.
    QString streamed;
    QString finalText;
    bool cleaningShown = false;
    bool sessionStarted = false;
    std::optional<QString> failure;

    try {
        auto events = m_deps.dictate(file);
        // Each step of the generator is awaited; the coordinator may be destroyed between steps,
        // which the check below catches.
        for (auto it = co_await events.begin(); it != events.end(); co_await ++it) {
            if (!self)
                break;
            const DictateEvent &event = *it;
            // Only the "cleaning" stage is acted on, and only its first arrival changes the state;
            // all other stages are ignored.
            if (const auto *s = event.as<DictateEvent::Status>()) {
                if (s->stage == QLatin1String("cleaning")) {
                    if (!cleaningShown)
                        setState(State::cleaning());
                    cleaningShown = true;
                }
            } else if (const auto *c = event.as<DictateEvent::Chunk>()) {
                // A chunk that arrives before any cleaning status switches to Cleaning itself.
                if (!cleaningShown) {
                    setState(State::cleaning());
                    cleaningShown = true;
                }
                // The incremental session begins with the first chunk; a reply without chunks
                // never starts one.
                if (!sessionStarted)
                    m_deps.injector.startIncrementalSession();
                m_deps.injector.pasteIncremental(c->delta);
                streamed += c->delta;
                sessionStarted = true;
            } else if (const auto *d = event.as<DictateEvent::Done>()) {
                // A later Done replaces an earlier one; the loop goes on until the stream ends.
                finalText = d->text;
            } else if (const auto *e = event.as<DictateEvent::Error>()) {
                failure = QStringLiteral("Ошибка: %1: %2").arg(e->code, e->message);
                break; // the rest of the reply is not read
            }
        }
    } catch (const TransportError &e) {
        // Qt's own text is English; the user gets the Russian sentence.
        qWarning().noquote() << "Talvona: dictation transport failure:" << e.description;
        failure = QStringLiteral("Ошибка: ") + e.userMessage();
    } catch (const std::exception &e) {
        failure = QStringLiteral("Ошибка: ") + describe(e);
    } catch (...) {
        failure = QStringLiteral("Ошибка: неизвестная ошибка");
    }
    // When the coordinator is gone, only the file is cleaned up; the injector and the state are
    // left alone.
    if (!self) {
        removeFile(file);
        co_return;
    }

    // A reply with no error and no final text is still a failure. The current microphone answer
    // decides which message the user sees.
    if (!failure && finalText.isEmpty())
        failure = m_deps.micAuthorization() == MicAuthorization::Authorized
            ? QStringLiteral("Пустой ответ от сервера. Попробуйте ещё раз.")
            : kNoMicAccess;
    if (failure) {
        // What was pasted stays; the user's clipboard comes back.
        if (sessionStarted) {
            // With a session open, the pasted text stays; the session is closed instead of
            // releasing the clipboard.
            fail(*failure);
            m_deps.injector.finishIncrementalSession();
        } else {
            failWithoutPaste(*failure);
        }
        removeFile(file);
        co_return;
    }

    // The focused application is read once the reply is complete and before the rest is pasted.
    const FocusedApp::Info app = m_deps.frontmostApp();
    if (!sessionStarted) {
        m_deps.injector.paste(finalText);
    } else {
        // With streamed "Hello wor" and final "Hello world.", only "ld." is pasted. If the final
        // text does not start with the streamed one, for example "Hi world.", nothing more is
        // pasted and the streamed text stays.
        if (finalText.startsWith(streamed)) {
            const QString rest = finalText.mid(streamed.size());
            if (!rest.isEmpty())
                m_deps.injector.pasteIncremental(rest);
        } else {
            qInfo().noquote() << "Talvona: dictate done diverged from streamed text — skipping residual";
        }
        m_deps.injector.finishIncrementalSession();
    }
    m_deps.playTranscriptionReady();

    // The same final text goes into both the raw and the cleaned fields.
    HistoryItem item;
    item.id = QUuid::createUuid();
    item.date = QDateTime::currentDateTimeUtc();
    item.durationSec = duration;
    item.rawText = finalText;
    item.cleanedText = finalText;
    item.appName = app.name;
    item.appBundleId = app.bundleId;
    m_deps.history->add(item);
    m_lastResult = item;
    Q_EMIT lastResultChanged();

    removeFile(file);
    setState(State::idle());
    // Runs after the return to Idle; its task is not awaited.
    m_deps.refreshMe();
}
