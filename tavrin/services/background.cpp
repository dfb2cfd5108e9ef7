#include "services/background.h"

#include <QThread>

#include <utility>

namespace tavrin {

void run_in_background(QObject* receiver, std::function<void()> work,
                       std::function<void()> done) {
    // The thread object lives on the receiver's thread, so the call of done
    // and its deletion are both posted there.
    QThread* thread = QThread::create(std::move(work));
    QObject::connect(thread, &QThread::finished, receiver, std::move(done));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace tavrin
