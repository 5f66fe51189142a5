#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// Writes AAC audio into an MPEG-4 audio file (.m4a) with FFmpeg's own AAC
// encoder. Samples come in as interleaved 32-bit float at the file's rate and
// channel count; they are gathered into the encoder's 1024-sample frames.
// The index (moov) is written by finish(), so a file is only playable after it,
// unless it is written in fragments (Settings::fragmentSeconds).
//
// Not thread-safe: one thread at a time. The recorder writes from the capture
// thread and finishes from whichever thread ends the recording.
class AacFileWriter
{
public:
    class Error : public std::runtime_error
    {
    public:
        Error(const QString &description, int code);
        int code() const { return m_code; }

    private:
        int m_code;
    };

    struct Settings
    {
        int sampleRate = 16000;
        int channels = 1;
        // Tried in order until the encoder accepts one; 0 means "no bit rate,
        // the encoder's own quality" and is always tried last.
        std::vector<int64_t> bitRates = { 64000, 48000, 32000 };
        // Above 0: a fragmented MPEG-4 file for long recordings. Every
        // `fragmentSeconds` of audio the part written so far is closed as a
        // self-contained fragment and handed to the system, and at least every
        // `syncSeconds` it is forced onto the disk, so a crash or power loss
        // costs at most about that much. finish() leaves the file fragmented;
        // it plays, but stored files are remuxed into the standard layout.
        double fragmentSeconds = 0;
        double syncSeconds = 2;
    };

    AacFileWriter();
    ~AacFileWriter(); // finishes an open file
    AacFileWriter(const AacFileWriter &) = delete;
    AacFileWriter &operator=(const AacFileWriter &) = delete;

    // Creates (or truncates) the file at `path` and writes its header. Throws
    // Error; nothing stays open after a throw.
    void open(const QString &path, const Settings &settings);

    // Appends `frames` frames of interleaved samples. False when encoding or
    // writing failed; the samples are lost and later writes go on.
    bool write(const float *interleaved, int frames);

    // Encodes what is left, writes the index and closes the file. Safe to call
    // more than once; false when the file could not be completed.
    bool finish();

    bool isOpen() const;
    int64_t bitRate() const; // the accepted setting (0: encoder's quality)
    int64_t framesWritten() const; // frames handed to the encoder so far
    // Error text of the first write that failed (a full disk, say); empty
    // while every write went through.
    QString lastError() const;

    // Loads the encoder's tables once, so that the first open() of a recording
    // does not pay for it.
    static void warmUp();

private:
    struct State;
    bool encodeAvailable(bool flush);
    bool drainPackets();
    bool writePacket();
    void close();

    std::unique_ptr<State> d;
};
