#pragma once

#include <QString>

class QWidget;

// The content of a main-window screen whose own subsystem is not built yet:
// its name, muted, in the middle.
namespace ScreenPlaceholder {

void build(QWidget *screen, const QString &title, bool dark);
void restyle(QWidget *screen, bool dark);

} // namespace ScreenPlaceholder
