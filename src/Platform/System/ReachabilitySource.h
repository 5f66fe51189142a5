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

    static ReachabilitySource &shared();
    // Replaces the source; only before first use.
    static void install(std::unique_ptr<ReachabilitySource> source);

Q_SIGNALS:
    void pathUpdated(bool usable);
};
