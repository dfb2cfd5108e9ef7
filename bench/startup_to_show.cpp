// Runs the program's real start-up and quits as soon as the main window is
// first shown. Prints the milliseconds from the start of main to the show and,
// when BENCH_LAUNCH_NS holds the wall-clock time (ns since the epoch) at which
// the process was launched, from the launch to the show. Like the program, it
// first probes for the web engine module, unless given --no-webengine.
#include "startup.h"
#include "ui/main_window.h"
#include "ui/webengine_helpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class FirstShow : public QObject {
public:
    explicit FirstShow(const QElapsedTimer& clock) : clock_(clock) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !reported_) {
            reported_ = true;
            std::printf("main_to_first_show_ms %.2f\n", clock_.nsecsElapsed() / 1e6);
            if (const char* launch = std::getenv("BENCH_LAUNCH_NS")) {
                const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::system_clock::now().time_since_epoch());
                std::printf("launch_to_first_show_ms %.2f\n",
                            (now.count() - std::strtoll(launch, nullptr, 10)) / 1e6);
            }
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer& clock_;
    bool reported_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    const bool probe = !(argc > 1 && std::strcmp(argv[1], "--no-webengine") == 0);
    if (probe) {
        tavrin::set_webengine_flag(tavrin::detect_webengine().available);
    }
    tavrin::set_windows_app_identity();
    QApplication app(argc, argv);
    FirstShow first_show(clock);
    app.installEventFilter(&first_show);
    const auto window = tavrin::start_up(app, tavrin::detect_startup_paths());
    return QApplication::exec();
}
