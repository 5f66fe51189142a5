#include "Platform/Input/KeySynthesizer.h"

#include "Platform/Input/XTestKeySynthesizer.h"

namespace {
std::unique_ptr<KeySynthesizer> &instance()
{
    static std::unique_ptr<KeySynthesizer> synthesizer;
    return synthesizer;
}
} // namespace

KeySynthesizer &KeySynthesizer::shared()
{
    if (!instance())
        instance() = std::make_unique<XTestKeySynthesizer>();
    return *instance();
}

void KeySynthesizer::install(std::unique_ptr<KeySynthesizer> synthesizer) { instance() = std::move(synthesizer); }
