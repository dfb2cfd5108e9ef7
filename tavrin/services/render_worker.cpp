#include "services/render_worker.h"

#include "services/background.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <exception>
#include <optional>
#include <utility>

namespace tavrin {

// What the owner's thread and the worker thread share; mutex guards every
// other member. The worker tells the owner through relay, by posting to it
// while it holds the mutex, so that the owner, which clears relay under the
// same mutex before it deletes it, is never posted to once it is going.
struct RenderWorker::Shared {
    struct Job {
        quint64 number;
        QString text;
        QString theme;
    };

    QMutex mutex;
    QWaitCondition wake;
    std::optional<Job> waiting;
    bool rendering = false;
    bool quit = false;
    QObject* relay = nullptr;
};

namespace {

RenderWorker::RenderFunction default_render_function() {
    const auto renderer = std::make_shared<MarkdownRenderer>();
    return [renderer](const QString& text, const QString& theme) {
        return renderer->render_html(text, theme);
    };
}

} // namespace

RenderWorker::RenderWorker(QObject* parent, RendererFactory factory, int long_render_ms)
    : QObject(parent)
    , shared_(std::make_shared<Shared>())
    , relay_(new QObject) {
    shared_->relay = relay_;
    long_render_.setSingleShot(true);
    long_render_.setInterval(long_render_ms);
    connect(&long_render_, &QTimer::timeout, this, [this] { Q_EMIT running_long(running_); });

    thread_ = QThread::create([shared = shared_, self = this, factory = std::move(factory)] {
        // Made here, so that the renderer belongs to this thread alone.
        const RenderFunction render = factory ? factory() : default_render_function();
        std::optional<BackgroundWork> counted;
        for (;;) {
            Shared::Job job;
            {
                QMutexLocker lock(&shared->mutex);
                while (!shared->waiting.has_value() && !shared->quit) {
                    shared->wake.wait(&shared->mutex);
                }
                if (shared->quit) {
                    return;
                }
                job = std::move(*shared->waiting);
                shared->waiting.reset();
                shared->rendering = true;
                // An owner gone mid-render leaves it to finish on its own.
                counted.emplace();
                if (shared->relay != nullptr) {
                    QMetaObject::invokeMethod(
                        shared->relay, [self, number = job.number] { self->started(number); },
                        Qt::QueuedConnection);
                }
            }
            std::shared_ptr<const RenderResult> result;
            QString error;
            try {
                result = std::make_shared<const RenderResult>(render(job.text, job.theme));
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            } catch (...) {
                error = QStringLiteral("error desconocido");
            }
            QMutexLocker lock(&shared->mutex);
            shared->rendering = false;
            counted.reset();
            if (shared->relay != nullptr) {
                QMetaObject::invokeMethod(
                    shared->relay,
                    [self, number = job.number, result, error] {
                        self->finished(number, result, error);
                    },
                    Qt::QueuedConnection);
            }
        }
    });
    thread_->setObjectName(QStringLiteral("render"));
    // A render cannot be stopped midway; a thread that outlives its owner
    // deletes its own object once it ends.
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    thread_->start();
}

RenderWorker::~RenderWorker() {
    bool rendering = false;
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->relay = nullptr;
        shared_->quit = true;
        shared_->waiting.reset();
        shared_->wake.wakeAll();
        rendering = shared_->rendering;
    }
    // Posted calls that have not run yet die with it.
    delete relay_;
    // An idle thread ends at once; one in a render is left to finish.
    if (!rendering) {
        thread_->wait();
    }
}

quint64 RenderWorker::request(const QString& text, const QString& theme) {
    ++newest_;
    QMutexLocker lock(&shared_->mutex);
    shared_->waiting = Shared::Job{newest_, text, theme};
    shared_->wake.wakeOne();
    return newest_;
}

bool RenderWorker::busy() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->rendering || shared_->waiting.has_value();
}

void RenderWorker::started(quint64 job) {
    running_ = job;
    long_render_.start();
}

void RenderWorker::finished(quint64 job, const std::shared_ptr<const RenderResult>& result,
                            const QString& error) {
    long_render_.stop();
    if (job != newest_) {
        return;
    }
    if (result != nullptr) {
        Q_EMIT rendered(job, *result);
    } else {
        Q_EMIT failed(job, error);
    }
}

} // namespace tavrin
