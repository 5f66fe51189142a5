#include "Services/Calls/CallDetectionService.h"

CallDetectionService::CallDetectionService(MicActivityMonitor &mic, PipelineCoordinator &pipeline, QObject *parent)
    : QObject(parent)
    , m_mic(mic)
    , m_pipeline(pipeline)
{
}

void CallDetectionService::dismiss()
{
    if (onHideBanner)
        onHideBanner();
}
