#pragma once

#include "Platform/Audio/SoundPlayer.h"

#include <QStringList>

// SoundPlayer for tests: records each request as "Name@volume".
class FakeSoundPlayer : public SoundPlayer
{
public:
    void play(const QString &name, double volume) override;
    // The requests so far, joined by ";" ("Tink@0.35;Pop@1").
    QString log() const { return m_log.join(QLatin1Char(';')); }
    void clear() { m_log.clear(); }

private:
    QStringList m_log;
};
