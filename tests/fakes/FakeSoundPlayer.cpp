/*
 * Records each request as name@volume; volume 1.0 prints as "1".
 */
#include "FakeSoundPlayer.h"

void FakeSoundPlayer::play(const QString &name, double volume)
{
    m_log.append(name + QLatin1Char('@') + QString::number(volume));
}
