/*
 * Provides the process-wide clipboard: the Qt-based one unless another was installed.
 */
#include "Platform/Windows/Clipboard.h"

#include "Platform/Seam.h"
#include "Platform/Windows/QtClipboard.h"

Clipboard &Clipboard::shared() { return Seam<Clipboard>::shared<QtClipboard>(); }

void Clipboard::install(std::unique_ptr<Clipboard> clipboard) { Seam<Clipboard>::install(std::move(clipboard)); }
