#include "Platform/SyntheticKeyGuard.h"

SyntheticKeyGuard &SyntheticKeyGuard::shared()
{
    static SyntheticKeyGuard guard;
    return guard;
}

void SyntheticKeyGuard::begin()
{
    ++m_depth;
}

void SyntheticKeyGuard::end()
{
    if (m_depth == 0)
        return;
    if (m_depth == 1)
        Q_EMIT settling();
    --m_depth;
}
