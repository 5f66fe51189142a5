/*
 * Supplies the process-wide MicActivitySource: PulseMicActivitySource unless another was installed
 * first, held by Seam with SeamLifetime::Application.
 */
#include "Platform/Audio/MicActivitySource.h"

#include "Platform/Audio/PulseMicActivitySource.h"
#include "Platform/Seam.h"

MicActivitySource &MicActivitySource::shared()
{
    return Seam<MicActivitySource, SeamLifetime::Application>::shared<PulseMicActivitySource>();
}

void MicActivitySource::install(std::unique_ptr<MicActivitySource> source)
{
    Seam<MicActivitySource, SeamLifetime::Application>::install(std::move(source));
}
