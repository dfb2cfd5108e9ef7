#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace tavrin {

class WebPdfPage;

// One PDF printed by the web engine from a page of any size. The PDF is
// written beside output_path under a temporary name and renamed over it only
// when complete; a failure or abandon() removes the temporary file and leaves
// any earlier file as it was. Each job reports finished exactly once, unless
// abandoned.
class WebPdfJob : public QObject {
    Q_OBJECT

public:
    enum class Outcome { printed, load_failed, print_failed };

    // nullptr when the web engine is not available in this run.
    // wait_for_scripts: print only once KaTeX, highlight.js and Mermaid have
    // finished in the page (polled; after 15 s what is there is printed).
    static WebPdfJob* start(const QString& html, const QUrl& base_url, const QString& output_path,
                            bool wait_for_scripts, QObject* parent);

    // The job ends without a report; its page and temporary file go.
    void abandon();

Q_SIGNALS:
    void finished(tavrin::WebPdfJob::Outcome outcome, const QString& output_path);

private:
    using QObject::QObject;
};

} // namespace tavrin
