#pragma once

class QApplication;

// The program's composition root: wires the services and runs the event loop.
namespace Application {
int run(QApplication &app);
}
