#pragma once

#include <QString>

#include <optional>

class QApplication;
class SingleInstance;

// Runs the program once this process holds the single-instance name.
namespace Application {
int run(QApplication &app, SingleInstance &instance, const std::optional<QString> &launchUrl);
}
