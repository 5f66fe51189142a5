#pragma once

#include <QObject>

// Watches whether another application uses the microphone. Call detection
// builds on it; until that lands the monitor reports nothing.
class MicActivityMonitor : public QObject
{
    Q_OBJECT

public:
    explicit MicActivityMonitor(QObject *parent = nullptr);
};
