#include "Platform/Input/KeySynthesizer.h"

#include "Platform/Input/XTestKeySynthesizer.h"
#include "Platform/Seam.h"

KeySynthesizer &KeySynthesizer::shared() { return Seam<KeySynthesizer>::shared<XTestKeySynthesizer>(); }

void KeySynthesizer::install(std::unique_ptr<KeySynthesizer> synthesizer)
{
    Seam<KeySynthesizer>::install(std::move(synthesizer));
}
