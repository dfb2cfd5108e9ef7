#include "services/background.h"

#include <QThread>

#include <atomic>
#include <memory>
#include <utility>

namespace tavrin {

namespace {

std::atomic<int> running_work{0};

} // namespace

BackgroundWork::BackgroundWork() {
    ++running_work;
}

BackgroundWork::~BackgroundWork() {
    --running_work;
}

bool background_work_running() {
    return running_work.load() > 0;
}

void run_in_background(QObject* receiver, std::function<void()> work,
                       std::function<void()> done) {
    // Counted from now, not from when the thread gets going. The thread
    // object lives on the receiver's thread, so the call of done and its
    // deletion are both posted there.
    auto counted = std::make_unique<BackgroundWork>();
    QThread* thread =
        QThread::create([counted = std::move(counted), work = std::move(work)]() mutable {
            work();
            counted.reset();
        });
    QObject::connect(thread, &QThread::finished, receiver, std::move(done));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace tavrin
