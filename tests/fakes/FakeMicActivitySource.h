#pragma once

#include "Platform/Audio/MicActivitySource.h"

// Stands in for the sound server's microphone use: the test says who
// records; set() delivers it at once, like a change event.
class FakeMicActivitySource : public MicActivitySource
{
    Q_OBJECT

public:
    explicit FakeMicActivitySource(QObject *parent = nullptr);

    void start() override { ++m_starts; }
    MicActivity current() const override { return m_current; }

    // Emits changed() when different, like the real source.
    void set(const MicActivity &activity);
    // Shorthand: these programs (by "application.name") record from "mic".
    void setRecording(const QStringList &applicationNames);

    int starts() const { return m_starts; }

private:
    MicActivity m_current;
    int m_starts = 0;
};
