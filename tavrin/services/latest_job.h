#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <utility>

namespace tavrin {

// Work for the window that is too slow for its thread on a large document
// (counting, finding headings) but quick enough not to need a thread of its
// own: it runs on Qt's global thread pool, and its result comes back on the
// owner's thread only while it is the newest asked for and the owner lives.
// Used from one thread, the one that makes it.
class LatestJob {
public:
    LatestJob();
    // Results still on their way are dropped; work under way finishes on its
    // own and its result is thrown away.
    ~LatestJob();
    LatestJob(const LatestJob&) = delete;
    LatestJob& operator=(const LatestJob&) = delete;

    // work runs on a pool thread; deliver gets its result on this thread,
    // unless run or drop_pending is called again first.
    template <typename Result>
    void run(std::function<Result()> work, std::function<void(Result)> deliver) {
        const quint64 job = ++shared_->newest;
        QThreadPool::globalInstance()->start(
            [shared = shared_, job, work = std::move(work), deliver = std::move(deliver)] {
                auto result = std::make_shared<Result>(work());
                QMutexLocker lock(&shared->mutex);
                if (shared->relay == nullptr) {
                    return;
                }
                QMetaObject::invokeMethod(
                    shared->relay,
                    [shared, job, result, deliver] {
                        if (job == shared->newest) {
                            deliver(std::move(*result));
                        }
                    },
                    Qt::QueuedConnection);
            });
    }

    // Drops the results of the work asked for so far: the owner has just
    // computed a newer one itself.
    void drop_pending() { ++shared_->newest; }

private:
    // relay, which lives on the owner's thread, receives the results; the
    // pool thread posts to it only under mutex, and the owner clears it
    // under mutex before deleting it. newest is read and written on the
    // owner's thread alone.
    struct Shared {
        QMutex mutex;
        QObject* relay = nullptr;
        quint64 newest = 0;
    };
    std::shared_ptr<Shared> shared_;
    QObject* relay_;
};

} // namespace tavrin
