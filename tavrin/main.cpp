#include "startup.h"
#include "ui/main_window.h"
#include "ui/webengine_helpers.h"

#include <QApplication>

int main(int argc, char** argv) {
    // What must happen before the QApplication exists goes first. Qt WebEngine,
    // when its module loads, has to be in the process before the application
    // object; the answer holds for the whole run.
    tavrin::set_webengine_flag(tavrin::detect_webengine().available);
    tavrin::set_windows_app_identity();
    QApplication app(argc, argv);
    const auto window = tavrin::start_up(app, tavrin::detect_startup_paths());
    tavrin::close_on_termination_signals(*window);
    return QApplication::exec();
}
