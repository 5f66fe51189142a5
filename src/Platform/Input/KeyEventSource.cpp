#include "Platform/Input/KeyEventSource.h"

#include "Platform/Input/X11KeyEventSource.h"
#include "Platform/Seam.h"

namespace {
using SharedSource = Seam<KeyEventSource, SeamLifetime::Application>;
} // namespace

KeyEventSource &KeyEventSource::shared() { return SharedSource::shared<X11KeyEventSource>(); }

void KeyEventSource::install(std::unique_ptr<KeyEventSource> source) { SharedSource::install(std::move(source)); }
