// Runs the program's real start-up and quits as soon as the main window is
// first shown, printing the milliseconds from the start of main to the show.
// bench/startup.sh adds the process's own start by timing whole runs.
#include "startup.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

class FirstShow : public QObject {
public:
    explicit FirstShow(const QElapsedTimer& clock) : clock_(clock) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !reported_) {
            reported_ = true;
            std::printf("main_to_first_show_ms %.2f\n", clock_.nsecsElapsed() / 1e6);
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
    tavrin::set_windows_app_identity();
    QApplication app(argc, argv);
    FirstShow first_show(clock);
    app.installEventFilter(&first_show);
    const auto window = tavrin::start_up(app, tavrin::detect_startup_paths());
    return QApplication::exec();
}
