#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

class AudioCapture;
class AudioCaptureStream;

// Records the microphone for one dictation at a time into a temporary AAC
// file (16 kHz, mono, .m4a) and measures the input level while it records.
//
// start(), stop(), prewarm() and the properties belong to the main thread.
// Audio arrives on the capture thread, where it is measured, resampled and
// encoded; levels are handed to the main thread, one per 1024 input frames.
//
// With a capture that may wait on the sound server (AudioCapture::mayWait()),
// start() only begins: the source is opened on a pool thread, so a slow or
// hung server costs the caller nothing. Recording counts from start(); a
// source that cannot be opened ends it with startFailed().
class AudioRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
    Q_PROPERTY(QList<float> levels READ levels NOTIFY levelsChanged)

public:
    struct InputDevice
    {
        QString uniqueID; // the sound server's source name
        QString name; // its description, for people
        bool operator==(const InputDevice &) const = default;
    };

    // The recorder's own start failures.
    class AudioDeviceError : public std::runtime_error
    {
    public:
        enum class Kind { NotFound, MicNotAuthorized, EngineUnavailable };
        static AudioDeviceError notFound(const QString &uniqueID);
        static AudioDeviceError micNotAuthorized();
        static AudioDeviceError engineUnavailable();
        Kind kind() const { return m_kind; }
        QString uniqueID() const { return m_uniqueID; }
        int status() const { return m_status; }

    private:
        AudioDeviceError(Kind kind, const QString &description, const QString &uniqueID, int status);
        Kind m_kind;
        QString m_uniqueID;
        int m_status;
    };

    // The recording format cannot be prepared (domain "AudioRecorder", code 1).
    class Error : public std::runtime_error
    {
    public:
        Error(const QString &domain, int code, const QString &description);
        QString domain() const { return m_domain; }
        int code() const { return m_code; }

    private:
        QString m_domain;
        int m_code;
    };

    static constexpr int kLevelCount = 32;
    static constexpr int kSampleRate = 16000;
    static constexpr int kChannels = 1;
    static constexpr int kLevelBlockFrames = 1024;

    // `capture` defaults to AudioCapture::shared() and must outlive the recorder.
    explicit AudioRecorder(AudioCapture *capture = nullptr, QObject *parent = nullptr);
    ~AudioRecorder() override;

    // Begins a recording and returns the path of its file; while one runs,
    // returns that recording's path and changes nothing. Throws
    // AudioDeviceError, Error, AacFileWriter::Error or AudioCaptureError;
    // after a throw nothing is left running and no file is left behind. When
    // the source opens in the background, its failures come as startFailed().
    QString start();
    // Ends the running recording and completes its file; nothing when none
    // runs. When its source had not opened yet, there is no recording and
    // lastFileURL() becomes empty.
    void stop();
    // Connects to the sound server ahead of a start; nothing while recording.
    void prewarm();

    // Microphones (monitor sources left out), in the server's order.
    static QList<InputDevice> availableInputs();
    static QList<InputDevice> availableInputs(AudioCapture &capture);

    bool isRecording() const { return m_isRecording; }
    float level() const { return m_level; }
    QList<float> levels() const { return m_levels; }
    // Path of the current or last recording; empty before the first start.
    QString lastFileURL() const { return m_lastFileURL; }
    // Seconds from the start of the last recording to its stop().
    double lastDuration() const { return m_lastDuration; }
    std::optional<QDateTime> startedAt() const { return m_startedAt; }

    // Input level of `frames` samples taken every `stride` floats (the first
    // channel of interleaved audio): 0 at -60 dBFS or below, 1 at full scale.
    static float levelOf(const float *samples, qsizetype frames, int stride = 1);
    static float levelFromMeanSquare(double meanSquare);
    // "talvona-<seconds>.m4a"
    static QString fileNameFor(qint64 secondsSince1970);

signals:
    void isRecordingChanged();
    void levelChanged();
    void levelsChanged();
    // The input went away during the recording (device unplugged, sound
    // server gone). Capture has ended and the file holds what was captured;
    // isRecording stays true until stop(), which completes as usual.
    void inputLost(const QString &reason);
    // The source of a recording that start() began could not be opened:
    // nothing was recorded, no file is left, isRecording is false again.
    // `noMicrophone`: no sound server or no input device (the user's
    // microphone message); otherwise `reason` says what failed.
    void startFailed(const QString &reason, bool noMicrophone);

private:
    struct Session;
    struct Owner;
    struct PendingOpen;

    QString nextFilePath() const;
    std::shared_ptr<Session> makeSession(quint64 generation) const;
    static std::unique_ptr<AudioCaptureStream> openEngine(
        AudioCapture &capture, const std::shared_ptr<Session> &session, const QString &path, const QString &chosen);
    void beginRecording();
    void finishOpen(const std::shared_ptr<PendingOpen> &open);
    void applyLevel(quint64 generation, float value);
    void handleInputLost(quint64 generation, const QString &reason);
    void setRecording(bool on);

    AudioCapture *m_capture;
    std::shared_ptr<Owner> m_owner; // how capture threads reach this object
    std::shared_ptr<Session> m_session;
    std::unique_ptr<AudioCaptureStream> m_stream;
    quint64 m_generation = 0; // of the running recording; 0 when none
    quint64 m_lastGeneration = 0;

    bool m_isRecording = false;
    float m_level = 0.0f;
    QList<float> m_levels;
    QString m_lastFileURL;
    double m_lastDuration = 0.0;
    std::optional<QDateTime> m_startedAt;
    QElapsedTimer m_clock;
};
