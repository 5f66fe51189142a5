#include "Platform/Windows/Clipboard.h"

#include "Platform/Windows/QtClipboard.h"

namespace {
std::unique_ptr<Clipboard> &instance()
{
    static std::unique_ptr<Clipboard> clipboard;
    return clipboard;
}
} // namespace

Clipboard &Clipboard::shared()
{
    if (!instance())
        instance() = std::make_unique<QtClipboard>();
    return *instance();
}

void Clipboard::install(std::unique_ptr<Clipboard> clipboard) { instance() = std::move(clipboard); }
