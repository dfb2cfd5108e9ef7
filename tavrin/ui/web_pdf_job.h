#pragma once

#include "services/pdf_exporter.h"
#include "services/pdf_join.h"
#include "services/pending_file.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace tavrin {

class WebPdfPage;

// One PDF printed by the web engine from a page of any size. The PDF is
// written beside output_path under a temporary name and renamed over it only
// when complete; a failure or abandon() removes the temporary file and leaves
// any earlier file as it was. Each job reports finished exactly once, unless
// abandoned. After its report (or abandon()) the job deletes itself later, so
// callers hold it in a QPointer; a job destroyed with its parent before then
// reports nothing and leaves no temporary file.
class WebPdfJob : public QObject {
    Q_OBJECT

public:
    enum class Outcome { printed, load_failed, print_failed };
    Q_ENUM(Outcome)

    // nullptr when the web engine is not available in this run.
    // wait_for_scripts: print only once KaTeX, highlight.js and Mermaid have
    // finished in the page (polled; after 15 s what is there is printed).
    // bands: the header and footer, stamped with their page numbers onto
    // the printed pages, whose margins must leave room for them
    // (margins_with_bands).
    static WebPdfJob* start(const QString& html, const QUrl& base_url, const QString& output_path,
                            bool wait_for_scripts, QObject* parent,
                            const std::optional<PageBands>& bands = std::nullopt);
    // One PDF of several pages printed one after the other and joined in
    // their order (see join_pdf_documents).
    static WebPdfJob* start(const QStringList& pieces, const QUrl& base_url,
                            const QString& output_path, bool wait_for_scripts, QObject* parent,
                            const std::optional<PageBands>& bands = std::nullopt);

    ~WebPdfJob() override;

    // The job ends without a report; its page and temporary file go.
    void abandon();

    // What the user is told of a job that did not print: what failed, the
    // PDF's path and the reason.
    static QString failure_text(Outcome outcome, const QString& output_path,
                                const QString& reason);

    // How long printing waits for the page's scripts at most.
    static constexpr int scripts_timeout_ms = 15000;

Q_SIGNALS:
    // reason says why a job failed, in a sentence for the user; empty when
    // it printed.
    void finished(tavrin::WebPdfJob::Outcome outcome, const QString& output_path,
                  const QString& reason);

private:
    using QObject::QObject;

    void on_loaded(bool ok);
    void poll_scripts();
    void print();
    void on_printed(bool ok);
    void load_next();
    void join_pieces();
    void finish(Outcome outcome, const QString& reason = QString());
    void end();

    QPointer<WebPdfPage> page_;
    std::unique_ptr<PendingFile> pending_;
    QString output_path_;
    QStringList pieces_;
    QUrl base_url_;
    PdfPageLayer layer_;
    // The web engine's own default unless bands are stamped.
    QPageLayout layout_{QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()};
    qsizetype next_piece_ = 0;
    QList<QByteArray> printed_; // the pieces printed so far, when there are several
    bool wait_for_scripts_ = false;
    bool loaded_ = false;
    bool printing_ = false;
    bool done_ = false;
    QElapsedTimer waiting_;
};

} // namespace tavrin
