#include "Services/Calls/MicActivityMonitor.h"

MicActivityMonitor::MicActivityMonitor(QObject *parent)
    : QObject(parent)
{
}
