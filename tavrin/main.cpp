#include "startup.h"
#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    // What must happen before the QApplication exists goes first.
    tavrin::set_windows_app_identity();
    QApplication app(argc, argv);
    const auto window = tavrin::start_up(app, tavrin::detect_startup_paths());
    return QApplication::exec();
}
