#pragma once

#include <QObject>

#include <memory>

// Reports whether the machine's network path is usable. After start() it sends
// the current state once it is known, then every change.
class ReachabilitySource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ReachabilitySource() override;

    virtual void start() = 0;

    // The process-wide source: the Linux one unless another was installed
    // before first use (see Platform/Seam.h).
    static ReachabilitySource &shared();
    static void install(std::unique_ptr<ReachabilitySource> source);

Q_SIGNALS:
    void pathUpdated(bool usable);
};
