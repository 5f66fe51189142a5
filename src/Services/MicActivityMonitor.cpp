/*
 * Constructor only: sets the Qt parent and nothing more.
 */
#include "Services/MicActivityMonitor.h"

MicActivityMonitor::MicActivityMonitor(QObject *parent)
    : QObject(parent)
{
}
