#include "services/latest_job.h"

namespace tavrin {

LatestJob::LatestJob()
    : shared_(std::make_shared<Shared>())
    , relay_(new QObject) {
    shared_->relay = relay_;
}

LatestJob::~LatestJob() {
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->relay = nullptr;
    }
    // Posted results that have not run yet die with it.
    delete relay_;
}

} // namespace tavrin
