#pragma once

#include "Platform/Windows/FocusedApp.h"
#include "Services/Dictation/DictateEvent.h"
#include "Storage/History/HistoryItem.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoroAsyncGenerator>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AudioRecorder;
class HistoryStore;

// Drives one dictation from the hotkey to the inserted text: records, uploads,
// pastes the streamed text, keeps the history. Commands that do not fit the
// current state are ignored, so callers may send them blindly. Main thread only.
class PipelineCoordinator : public QObject
{
    Q_OBJECT

public:
    struct State
    {
        enum class Kind { Idle, Recording, Transcribing, Cleaning, Error, StreamingRecording, StreamingCleanup };
        Kind kind = Kind::Idle;
        double elapsed = 0; // Recording, StreamingRecording: seconds
        QString message; // Error: for the user
        QString latestPartial; // StreamingRecording
        QString accumulated; // StreamingRecording, StreamingCleanup

        static State idle() { return {}; }
        static State recording(double elapsed) { return { Kind::Recording, elapsed, {}, {}, {} }; }
        static State transcribing() { return { Kind::Transcribing, 0, {}, {}, {} }; }
        static State cleaning() { return { Kind::Cleaning, 0, {}, {}, {} }; }
        static State error(const QString &message) { return { Kind::Error, 0, message, {}, {} }; }

        bool operator==(const State &) const = default;
        QString toString() const;
    };

    enum class MicAuthorization { Authorized, Denied, NotDetermined };

    // What the coordinator uses of the rest of the program. Empty members take
    // the real services; tests replace the ones they need.
    struct Dependencies
    {
        struct Recorder
        {
            std::function<QString()> start; // throws when recording cannot begin
            std::function<void()> stop;
            std::function<bool()> isRecording;
            std::function<QString()> lastFileURL; // empty when there is none
            std::function<double()> lastDuration; // seconds, start to stop
            std::function<void()> prewarm;
        } recorder;
        struct Injector
        {
            std::function<void(const QString &)> paste;
            std::function<void()> startIncrementalSession;
            std::function<void(const QString &)> pasteIncremental;
            std::function<void()> finishIncrementalSession;
            // Saving the user's clipboard starts with the recording; dropped
            // again when the dictation ends without a paste.
            std::function<void()> prepare;
            std::function<void()> releasePrepared;
        } injector;
        std::function<QCoro::AsyncGenerator<DictateEvent>(const QString &file)> dictate;
        HistoryStore *history = nullptr;
        std::function<FocusedApp::Info()> frontmostApp;
        std::function<MicAuthorization()> micAuthorization;
        std::function<QCoro::Task<bool>()> requestMicAccess;
        std::function<bool()> isLoggedIn;
        std::function<QCoro::Task<void>()> ensureFreshToken;
        std::function<QCoro::Task<void>()> refreshMe;
        std::function<double()> minDuration;
        std::function<void()> playRecordStart;
        std::function<void()> playTranscriptionReady;
        int tickMs = 100;
        int tailMs = 150;
        int errorResetMs = 6000;
    };

    explicit PipelineCoordinator(QObject *parent = nullptr);
    explicit PipelineCoordinator(Dependencies dependencies, QObject *parent = nullptr);
    ~PipelineCoordinator() override;

    void startRecording();
    void stopAndProcess();

    State state() const { return m_state; }
    std::optional<HistoryItem> lastResult() const { return m_lastResult; }
    // The coordinator's own recorder, for level displays and activity checks.
    AudioRecorder &recorder() { return *m_recorder; }

Q_SIGNALS:
    void stateChanged(const PipelineCoordinator::State &state);
    void lastResultChanged();

private:
    void setState(const State &state);
    void fail(const QString &message);
    // Ends a dictation that pastes nothing.
    void failWithoutPaste(const QString &message);
    void scheduleErrorReset();
    void startLegacyMode();
    void stopLegacyAndProcess();
    void finishLegacyRecording();
    QCoro::Task<void> askForMicrophone();
    QCoro::Task<void> runLegacyPipeline(QString file, double duration);

    std::unique_ptr<AudioRecorder> m_recorder;
    Dependencies m_deps;
    State m_state;
    std::optional<HistoryItem> m_lastResult;
    QTimer m_elapsedTimer;
    QElapsedTimer m_recordingStartedAt;
};

Q_DECLARE_METATYPE(PipelineCoordinator::State)
