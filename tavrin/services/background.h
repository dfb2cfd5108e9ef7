#pragma once

#include <QObject>

#include <functional>

namespace tavrin {

// Runs work on a thread of its own, then done on the receiver's thread once
// work has returned. Nothing waits for the thread: when the receiver is
// destroyed first, done is dropped and the thread ends on its own. What the
// two functions hold is released on the receiver's thread. Called on the
// receiver's thread.
void run_in_background(QObject* receiver, std::function<void()> work,
                       std::function<void()> done);

// Whether work on a thread that nothing waits for is still running: work
// started by run_in_background, or counted by a BackgroundWork. The program
// asks on its way out: such a thread would run into the application's
// teardown.
bool background_work_running();

// Counts work of a thread that nothing waits for while it lives.
class BackgroundWork {
public:
    BackgroundWork();
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;
};

} // namespace tavrin
