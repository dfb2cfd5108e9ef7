#include "ui/web_pdf_job.h"

#include "services/background.h"
#include "services/failure_reason.h"
#include "services/pdf_join.h"
#include "services/pending_file.h"
#include "services/text_file.h"
#include "ui/webengine_helpers.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <cerrno>

namespace tavrin {

namespace {

constexpr int poll_interval_ms = 100;

// True once the page's libraries are done. Highlighting and typesetting run
// synchronously in the page script's DOMContentLoaded handler, which has run
// by the time the document is complete (a library that failed to load never
// will); Mermaid draws asynchronously after that, so every diagram must hold
// its svg. The fonts KaTeX asks for must have arrived too, or the formulas
// print in a fallback font.
constexpr char scripts_done_script[] =
    "(function(){"
    "if(document.readyState!=='complete')return false;"
    "if(document.fonts&&document.fonts.status!=='loaded')return false;"
    "if(window.mermaid){var d=document.querySelectorAll('.mermaid');"
    "for(var i=0;i<d.length;i++){if(!d[i].querySelector('svg'))return false;}}"
    "return true;})()";

} // namespace

WebPdfJob* WebPdfJob::start(const QString& html, const QUrl& base_url, const QString& output_path,
                            bool wait_for_scripts, QObject* parent,
                            const std::optional<PageBands>& bands) {
    return start(QStringList{html}, base_url, output_path, wait_for_scripts, parent, bands);
}

QString WebPdfJob::failure_text(Outcome outcome, const QString& output_path,
                                const QString& reason) {
    const QString what = outcome == Outcome::load_failed
                             ? QStringLiteral("No se pudo renderizar el documento para PDF.")
                             : QStringLiteral("No se pudo generar el PDF.");
    return what + QLatin1Char('\n') + QDir::toNativeSeparators(output_path) +
           (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason);
}

WebPdfJob* WebPdfJob::start(const QStringList& pieces, const QUrl& base_url,
                            const QString& output_path, bool wait_for_scripts, QObject* parent,
                            const std::optional<PageBands>& bands) {
    if (!webengine_flag() || pieces.isEmpty()) {
        return nullptr;
    }
    auto* job = new WebPdfJob(parent);
    job->page_ = create_web_pdf_page(job);
    if (job->page_ == nullptr) {
        delete job;
        return nullptr;
    }
    job->output_path_ = output_path;
    job->pieces_ = pieces;
    job->base_url_ = base_url;
    if (bands) {
        // The engine takes its margins from the layout it prints with, not
        // from the page's @page rule.
        const PdfMargins m = margins_with_bands(bands->margins_mm, bands->settings);
        job->layout_ =
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                        QMarginsF(m.left, m.top, m.right, m.bottom), QPageLayout::Millimeter);
        job->layer_ = [bands = *bands, size = job->layout_.pageSize()](int pages) {
            return paint_page_bands(bands, pages, size);
        };
    }
    job->wait_for_scripts_ = wait_for_scripts;
    connect(job->page_, &WebPdfPage::load_finished, job, &WebPdfJob::on_loaded);
    connect(job->page_, &WebPdfPage::pdf_printing_finished, job,
            [job](const QString&, bool ok) { job->on_printed(ok); });
    try {
        job->pending_ = std::make_unique<PendingFile>(output_path);
    } catch (const FileError& error) {
        // The folder cannot take the file: the job fails as a print would,
        // reported from the event loop like every outcome.
        QTimer::singleShot(0, job, [job, reason = QString::fromUtf8(error.what())] {
            job->finish(Outcome::print_failed, reason);
        });
        return job;
    }
    job->load_next();
    return job;
}

void WebPdfJob::load_next() {
    if (done_) {
        return;
    }
    loaded_ = false;
    printing_ = false;
    page_->set_page(pieces_[next_piece_++], base_url_);
}

WebPdfJob::~WebPdfJob() = default;

void WebPdfJob::abandon() {
    if (done_) {
        return;
    }
    done_ = true;
    end();
}

void WebPdfJob::on_loaded(bool ok) {
    // Only the page's own load counts; anything it loads later does not
    // start a second print.
    if (done_ || loaded_) {
        return;
    }
    loaded_ = true;
    if (!ok) {
        finish(Outcome::load_failed, QStringLiteral("El motor web no pudo cargar la página"));
        return;
    }
    if (wait_for_scripts_) {
        waiting_.start();
        poll_scripts();
        return;
    }
    print();
}

void WebPdfJob::poll_scripts() {
    if (done_ || printing_) {
        return;
    }
    page_->evaluate_script(QString::fromLatin1(scripts_done_script), [this](const QVariant& done) {
        if (done_ || printing_) {
            return;
        }
        if (done.toBool() || waiting_.elapsed() >= scripts_timeout_ms) {
            print();
            return;
        }
        QTimer::singleShot(poll_interval_ms, this, &WebPdfJob::poll_scripts);
    });
}

void WebPdfJob::print() {
    if (done_ || printing_) {
        return;
    }
    printing_ = true;
    page_->print_to_pdf(pending_->path(), layout_);
}

void WebPdfJob::on_printed(bool ok) {
    if (done_ || !printing_) {
        return;
    }
    if (!ok) {
        // The engine tells no more than that.
        finish(Outcome::print_failed, QStringLiteral("El motor web no pudo imprimir la página"));
        return;
    }
    if (pieces_.size() > 1 || layer_) {
        // Each piece is printed into the pending file and kept in memory
        // until the last one is done; the layer goes over the joined pages.
        QFile piece(pending_->path());
        errno = 0;
        if (!piece.open(QIODevice::ReadOnly)) {
            finish(Outcome::print_failed,
                   QStringLiteral("No se pudo leer %1: %2")
                       .arg(QDir::toNativeSeparators(piece.fileName()),
                            failure_reason(piece, errno)));
            return;
        }
        printed_ << piece.readAll();
        piece.close();
        if (next_piece_ < pieces_.size()) {
            // Not from inside the page's own signal.
            QTimer::singleShot(0, this, &WebPdfJob::load_next);
            return;
        }
        join_pieces();
        return;
    }
    try {
        pending_->commit();
    } catch (const FileError& error) {
        finish(Outcome::print_failed, QString::fromUtf8(error.what()));
        return;
    }
    finish(Outcome::printed);
}

void WebPdfJob::join_pieces() {
    // Joining thousands of pages takes a while; the window keeps repainting
    // meanwhile. The thread only computes: the file is written here, so an
    // abandoned job leaves no file behind whenever the thread ends.
    struct Joined {
        QByteArray bytes;
        bool ok = false;
        QString error;
    };
    auto joined = std::make_shared<Joined>();
    run_in_background(
        this,
        [joined, pieces = std::move(printed_), layer = layer_] {
            try {
                joined->bytes = join_pdf_documents(pieces, layer);
                joined->ok = true;
            } catch (const std::exception& error) {
                joined->error = QString::fromUtf8(error.what());
            }
        },
        [this, joined] {
            if (done_) {
                return;
            }
            if (!joined->ok) {
                finish(Outcome::print_failed,
                       QStringLiteral("No se pudieron unir las páginas: %1").arg(joined->error));
                return;
            }
            try {
                QFile out(pending_->path());
                errno = 0;
                if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                    out.write(joined->bytes) != joined->bytes.size() || !out.flush()) {
                    throw FileError(QStringLiteral("No se pudo escribir %1: %2")
                                        .arg(QDir::toNativeSeparators(out.fileName()),
                                             failure_reason(out, errno))
                                        .toStdString());
                }
                out.close();
                pending_->commit();
            } catch (const FileError& error) {
                finish(Outcome::print_failed, QString::fromUtf8(error.what()));
                return;
            }
            finish(Outcome::printed);
        });
    printed_.clear();
}

void WebPdfJob::finish(Outcome outcome, const QString& reason) {
    if (done_) {
        return;
    }
    done_ = true;
    end();
    Q_EMIT finished(outcome, output_path_, reason);
}

void WebPdfJob::end() {
    if (pending_ != nullptr) {
        pending_->discard();
    }
    if (page_ != nullptr) {
        page_->disconnect(this);
        // Not deleted at once: this may run inside one of the page's signals.
        page_->deleteLater();
    }
    deleteLater();
}

} // namespace tavrin
