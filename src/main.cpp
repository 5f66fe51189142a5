#include <QApplication>

#include "App/Application.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return Application::run(app);
}
