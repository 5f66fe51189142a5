#include "Platform/Input/GlobalMouseMonitor.h"

#include "Platform/Input/X11GlobalMouseMonitor.h"
#include "Platform/Seam.h"

GlobalMouseMonitor &GlobalMouseMonitor::shared() { return Seam<GlobalMouseMonitor>::shared<X11GlobalMouseMonitor>(); }

void GlobalMouseMonitor::install(std::unique_ptr<GlobalMouseMonitor> monitor)
{
    Seam<GlobalMouseMonitor>::install(std::move(monitor));
}
