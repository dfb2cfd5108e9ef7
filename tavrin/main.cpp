#include "services/background.h"
#include "services/instance_guard.h"
#include "services/pending_file.h"
#include "startup.h"
#include "ui/main_window.h"
#include "ui/webengine_helpers.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // What must happen before the QApplication exists goes first. Qt WebEngine,
    // when its module loads, has to be in the process before the application
    // object; the answer holds for the whole run.
    tavrin::set_webengine_flag(tavrin::detect_webengine().available);
    tavrin::set_windows_app_identity();
    QApplication app(argc, argv);
    tavrin::name_application();
    // Not an option of the program: the installation tests set it to see
    // what an installed program found at start, and the program quits at
    // once, writing nothing; several such runs may overlap.
    const bool report_only = qEnvironmentVariableIsSet("TAVRIN_STARTUP_REPORT");
    // A second instance would write the same autosave copies as the first:
    // the first one comes forward instead.
    tavrin::InstanceGuard instance(tavrin::instance_folder());
    if (!report_only && !instance.claim()) {
        return 0;
    }
    int status = 0;
    {
        const tavrin::StartupPaths paths = tavrin::detect_startup_paths();
        const auto window = tavrin::start_up(app, paths);
        QObject::connect(&instance, &tavrin::InstanceGuard::activation_requested, window.get(),
                         [&window] { tavrin::bring_forward(*window); });
        if (report_only) {
            std::fputs(tavrin::startup_report(paths, *window).toLocal8Bit().constData(), stdout);
            return 0;
        }
        tavrin::close_on_termination_signals(*window);
        status = QApplication::exec();
    }
    // The windows are gone and what they had to write is written. An export
    // still laying out or painting on its own thread would run into the
    // application's teardown and crash the program: it ends here instead,
    // without its unfinished file.
    if (tavrin::background_work_running()) {
        tavrin::discard_pending_files();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
