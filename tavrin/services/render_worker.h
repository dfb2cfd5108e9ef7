#pragma once

#include "services/markdown_renderer.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QThread;

namespace tavrin {

// Renders documents on a thread of its own, so that a long or hostile
// document never holds up typing. Jobs are asked for on the owner's thread;
// at most one renders at a time, and a job asked for while one renders waits
// for it, replacing any job that was already waiting, so renders never pile
// up. Only the newest job's result is told: an older one that finishes late
// is dropped.
class RenderWorker : public QObject {
    Q_OBJECT

public:
    // What renders one job, on the worker thread.
    using RenderFunction = std::function<RenderResult(const QString& text, const QString& theme)>;
    // Called once, on the worker thread, to make the render function; by
    // default one that owns a MarkdownRenderer.
    using RendererFactory = std::function<RenderFunction()>;

    // How long a render may run before running_long is told.
    static constexpr int default_long_render_ms = 5000;

    explicit RenderWorker(QObject* parent = nullptr, RendererFactory factory = {},
                          int long_render_ms = default_long_render_ms);
    // Never waits for a running render: it finishes on its own and its
    // result is thrown away.
    ~RenderWorker() override;
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // Asks for the text to be rendered and returns the job's number, which
    // grows with every call. Returns at once.
    quint64 request(const QString& text, const QString& theme = QString());
    // The number of the newest job asked for; 0 before the first.
    quint64 newest() const { return newest_; }
    // True while a job renders or waits.
    bool busy() const;

Q_SIGNALS:
    // The newest job's page.
    void rendered(quint64 job, const tavrin::RenderResult& result);
    // The newest job's render threw; what() as text.
    void failed(quint64 job, const QString& error);
    // A render has run for long_render_ms without finishing; told once per
    // render.
    void running_long(quint64 job);

private:
    struct Shared;
    void finished(quint64 job, const std::shared_ptr<const RenderResult>& result,
                  const QString& error);
    void started(quint64 job);

    std::shared_ptr<Shared> shared_;
    QObject* relay_; // receives what the worker posts; see Shared
    QThread* thread_;
    QTimer long_render_;
    quint64 newest_ = 0;
    quint64 running_ = 0;
};

} // namespace tavrin
