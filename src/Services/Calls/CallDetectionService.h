#pragma once

#include <QObject>
#include <QString>

#include <functional>

class MicActivityMonitor;
class PipelineCoordinator;

// Offers to record when a call is under way. Until detection lands it never
// offers anything; its callbacks and dismiss() already behave as the shell
// expects.
class CallDetectionService : public QObject
{
    Q_OBJECT

public:
    enum class Confidence { high, low };

    CallDetectionService(MicActivityMonitor &mic, PipelineCoordinator &pipeline, QObject *parent = nullptr);

    std::function<void(const QString &appName, Confidence confidence)> onShowBanner;
    std::function<void()> onHideBanner;

    // The current offer is answered: no further offer until the call ends.
    void dismiss();

private:
    MicActivityMonitor &m_mic;
    PipelineCoordinator &m_pipeline;
};
