/*
 * Lets the user arrange a directory's Markdown files in a list and writes them, combined, into one
 * PDF or HTML file. Rows come at once from the constructor's file list, or in slices after a
 * background search. An export takes the rows top to bottom, has render_then turn them into
 * entries, and passes those to the HTML writer, the native engine's thread or the web engine's
 * job. render_job_, native_run_ and web_job_ hold whatever is in progress, and abandon() drops all
 * three. Closing goes through done(), which stores the row order before it tears anything down.
 */
#include "ui/export_dialog.h"

#include "services/background.h"
#include "services/directory_render.h"
#include "services/file_paths.h"
#include "services/html_export.h"
#include "services/pending_file.h"
#include "services/print_layout.h"
#include "services/text_file.h"
#include "services/vendor_assets.h"
#include "services/workspace_files.h"
#include "ui/dialogs.h"
#include "ui/export_outcome.h"
#include "ui/web_pdf_job.h"
#include "ui/webengine_helpers.h"

#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace tavrin {

// Held jointly by native_run_ and the two lambdas of export_native, so the pending file outlives
// the dialog's interest in it: abandon() drops one reference while the painting thread still has
// its own.
struct ExportDirectoryDialog::NativeRun {
    std::unique_ptr<PendingFile> pending; // goes, with its file, unless committed
    std::optional<QString> error;         // written by the thread before it ends
    bool abandoned = false;               // user-interface thread only
};

// Shared with the listing thread, which outlives a dialog closed meanwhile.
struct ExportDirectoryDialog::Listing {
    // Counted up during the search and read by a timer on the user-interface thread, hence atomic.
    std::atomic_int found{0};
    // Set on the user-interface thread when the dialog closes and read by the search on its own
    // thread, hence atomic.
    std::atomic_bool cancelled{false};
    // Written by the thread before it ends.
    ListOrder order;
    // Count of rows already in the list, and so the index in order.relatives where the next slice
    // starts.
    qsizetype filled = 0; // user-interface thread only
};

namespace {

const QString pdf_failure = QStringLiteral("No se pudo exportar el directorio a PDF:\n\n");
const QString html_failure = QStringLiteral("No se pudo exportar el directorio a HTML:\n\n");

// The web engine prints the page in pieces of about this many characters of
// body (some twenty files of ten kilobytes); its time per printed page grows
// with the size of the page, and a piece costs a load of the page libraries.
constexpr qsizetype web_piece_chars = 256 * 1024;

} // namespace

// The body reads root_dir_, not the parameter, which has been moved from. An empty file list is
// valid and leaves the list empty until list_files_in_background() fills it.
ExportDirectoryDialog::ExportDirectoryDialog(QWidget* parent, QString root_dir,
                                             const QStringList& files, const QString& title,
                                             OpenTexts open_texts)
    : QDialog(parent)
    , root_dir_(std::move(root_dir))
    , open_texts_(std::move(open_texts)) {
    setWindowTitle(title);
    resize(720, 520);

    label_ = new QLabel(QStringLiteral("Directorio: %1").arg(root_dir_));
    list_ = new QListWidget;
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows can be dragged as well as moved by the buttons. No separate model follows the moves:
    // export and store_order() read the rows as they stand.
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    // Every row is one line: without this the list measures each of a
    // workspace's hundred thousand rows.
    list_->setUniformItemSizes(true);
    status_ = new QLabel;
    btn_up_ = new QPushButton(QStringLiteral("Subir"));
    btn_down_ = new QPushButton(QStringLiteral("Bajar"));
    btn_sort_ = new QPushButton(QStringLiteral("Ordenar A→Z"));
    btn_html_ = new QPushButton(QStringLiteral("Exportar HTML…"));
    btn_pdf_ = new QPushButton(QStringLiteral("Exportar PDF…"));
    btn_cancel_ = new QPushButton(QStringLiteral("Cancelar"));

    auto* side = new QVBoxLayout;
    side->addWidget(btn_up_);
    side->addWidget(btn_down_);
    side->addWidget(btn_sort_);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(list_, 1);
    middle->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_);
    bottom->addStretch();
    bottom->addWidget(btn_html_);
    bottom->addWidget(btn_pdf_);
    bottom->addWidget(btn_cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addLayout(middle);
    layout->addLayout(bottom);

    connect(btn_up_, &QPushButton::clicked, this, &ExportDirectoryDialog::move_up);
    connect(btn_down_, &QPushButton::clicked, this, &ExportDirectoryDialog::move_down);
    connect(btn_sort_, &QPushButton::clicked, this, &ExportDirectoryDialog::sort);
    connect(btn_html_, &QPushButton::clicked, this, &ExportDirectoryDialog::export_html);
    connect(btn_pdf_, &QPushButton::clicked, this, &ExportDirectoryDialog::export_pdf);
    connect(btn_cancel_, &QPushButton::clicked, this, &ExportDirectoryDialog::cancel);
    // Comes last because it needs list_ to exist; settings_, which it also uses, was built before
    // the constructor's body began.
    fill_list(files);
}

// Covers a dialog destroyed without done() having run. After done() both steps find nothing left
// to stop.
ExportDirectoryDialog::~ExportDirectoryDialog() {
    if (listing_) {
        listing_->cancelled = true;
    }
    abandon();
}

// Maps each relative path back to its full path, because the saved order is kept in relative paths
// while the export needs full ones. Static and free of widgets, so the background search can run
// it on its own thread. relatives and paths stay parallel: index i in both is the same row. If two
// files gave the same relative path, the later full path would win.
ExportDirectoryDialog::ListOrder ExportDirectoryDialog::list_order(const QString& root_dir,
                                                                   const QStringList& files,
                                                                   const QStringList& saved) {
    ListOrder order;
    QHash<QString, QString> full_paths;
    full_paths.reserve(files.size());
    order.listed.reserve(files.size());
    for (const QString& file : files) {
        QString relative = directory_relative_path(root_dir, file);
        // Must precede the move below, which empties relative.
        full_paths.insert(relative, file);
        order.listed << std::move(relative);
    }
    order.relatives = apply_export_order(order.listed, saved);
    order.paths.reserve(order.relatives.size());
    for (const QString& relative : order.relatives) {
        // A relative path that is not in the table yields an empty string, and ordered_files()
        // later skips such a row.
        order.paths << full_paths.value(relative);
    }
    return order;
}

// Adds the half-open range [from, to), so consecutive slices meet without a gap or a repeated row.
// Each row shows the relative path and carries the full path under Qt::UserRole.
void ExportDirectoryDialog::add_rows(const ListOrder& order, qsizetype from, qsizetype to) {
    list_->setUpdatesEnabled(false);
    for (qsizetype i = from; i < to; ++i) {
        // Data set before the row goes in: no change report for each.
        auto* item = new QListWidgetItem(order.relatives[i]);
        item->setData(Qt::UserRole, order.paths[i]);
        list_->addItem(item);
    }
    list_->setUpdatesEnabled(true);
}

void ExportDirectoryDialog::fill_list(const QStringList& files) {
    const ListOrder order =
        list_order(root_dir_, files, settings_.load_directory_export_order(root_dir_));
    // Kept so that store_order() can tell a user's arrangement from the order the files came in.
    listed_order_ = order.listed;
    add_rows(order, 0, order.relatives.size());
}

// Adds one slice and queues itself for the next through the event loop. With 4500 files the calls
// add rows 0 to 1999, 2000 to 3999 and 4000 to 4499. listing_ stays set until the last slice is
// in, so is_listing() remains true and a half-filled list is not stored as the user's order.
void ExportDirectoryDialog::fill_in_slices(const std::shared_ptr<Listing>& listing) {
    // The dialog may have been closed between two slices; done() clears listing_, and a slice
    // still queued then stops here.
    if (listing_ != listing) {
        return;
    }
    // Slices short enough that the window keeps repainting while a
    // workspace of a hundred thousand files goes in.
    constexpr qsizetype slice = 2000;
    const qsizetype total = listing->order.relatives.size();
    const qsizetype to = std::min(total, listing->filled + slice);
    add_rows(listing->order, listing->filled, to);
    listing->filled = to;
    if (to < total) {
        // A zero timeout lets pending paint and input events run before the next slice. The
        // captured pointer keeps the listing alive until then.
        QTimer::singleShot(0, this, [this, listing] { fill_in_slices(listing); });
        return;
    }
    // Moving the list out is fine only now that the last slice is in, since the listing is dropped
    // on the next line.
    listed_order_ = std::move(listing->order.listed);
    listing_.reset();
    set_busy(false);
}

// Searches on another thread, then fills the rows on this one. The local shared pointer goes into
// every lambda, and comparing it with listing_ tells whether this search is still the one wanted.
// The buttons other than "Cancelar" stay disabled until the rows are complete.
void ExportDirectoryDialog::list_files_in_background() {
    auto listing = std::make_shared<Listing>();
    listing_ = listing;
    set_busy(true);
    btn_cancel_->setEnabled(true);
    status_->setText(QStringLiteral("Buscando archivos: 0"));
    // Polls the shared count ten times a second, so the searching thread never has to touch a
    // widget.
    auto* counter = new QTimer(this);
    counter->setInterval(100);
    connect(counter, &QTimer::timeout, this, [this, listing] {
        status_->setText(QStringLiteral("Buscando archivos: %1").arg(listing->found.load()));
    });
    counter->start();
    run_in_background(
        this,
        [listing, root = root_dir_, saved = settings_.load_directory_export_order(root_dir_)] {
            const QStringList files = list_markdown_files(root, listing->found, listing->cancelled);
            // A cancelled search may have returned only part of the files, so no order is built
            // from it.
            if (!listing->cancelled) {
                listing->order = list_order(root, files, saved);
            }
        },
        [this, listing, counter] {
            // The timer goes even when the listing is no longer wanted; otherwise it would keep
            // rewriting the status text.
            counter->deleteLater();
            if (listing_ != listing) {
                return;
            }
            status_->setText(QStringLiteral("Buscando archivos: %1").arg(listing->found.load()));
            if (listing->order.relatives.isEmpty()) {
                // Listing state ends before the box opens, because the box runs its own event loop
                // and the dialog must not count as still searching meanwhile.
                listing_.reset();
                set_busy(false);
                show_information(
                    this, QStringLiteral("No se encontraron archivos Markdown en el directorio."));
                reject();
                return;
            }
            fill_in_slices(listing);
        });
}

// Saves the rows' relative paths for this directory. If they match the listing's own order, an
// empty list is saved instead: with a.md and b.md listed, moving b.md up and then down again
// stores no arrangement. Without the first check, closing during a search would replace the saved
// order with a partial one.
void ExportDirectoryDialog::store_order() {
    if (is_listing() || list_->count() == 0) {
        return;
    }
    QStringList order;
    order.reserve(list_->count());
    for (int row = 0; row < list_->count(); ++row) {
        order << list_->item(row)->text();
    }
    settings_.save_directory_export_order(root_dir_,
                                          order == listed_order_ ? QStringList() : order);
}

// A search also sets busy_, so it needs its own test: cancelling a search closes the dialog, while
// cancelling an export only returns to the list.
void ExportDirectoryDialog::cancel() {
    if (!busy_ || is_listing()) {
        reject();
        return;
    }
    // Whatever was rendered or printed so far goes; the target stays as it
    // was.
    abandon();
    set_busy(false);
    // Set after set_busy(false), which clears the status text.
    status_->setText(QStringLiteral("Exportación cancelada."));
}

// Qt gives selected items in no promised order, so the rows are sorted: move_up() depends on
// ascending rows and move_down() on their exact reverse.
QList<int> ExportDirectoryDialog::selected_rows() const {
    QList<int> rows;
    for (const QListWidgetItem* item : list_->selectedItems()) {
        rows << list_->row(item);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void ExportDirectoryDialog::move_up() {
    // Selected rows already at the top stay where they are, and so keep their
    // order: the row below such a block must not jump over it.
    int blocked = 0;
    // Rows are handled in ascending order because moving one changes only itself and the row
    // above, leaving later indexes valid. With A B C D and rows 0, 1 and 3 selected, blocked
    // climbs to 2, A and B stay, and D moves to row 2, giving A B D C.
    for (const int row : selected_rows()) {
        if (row == blocked) {
            ++blocked;
            continue;
        }
        QListWidgetItem* item = list_->takeItem(row);
        list_->insertItem(row - 1, item);
        // Taking an item out of the list loses its selection. Selecting it again lets repeated
        // clicks carry the same rows further.
        item->setSelected(true);
    }
}

// Mirror of move_up(): rows go bottom to top, and blocked counts up from the last row. With A B C
// D and rows 1 and 3 selected, D stays, blocked becomes 2, and B moves to row 2, giving A C B D.
void ExportDirectoryDialog::move_down() {
    QList<int> rows = selected_rows();
    std::reverse(rows.begin(), rows.end());
    int blocked = list_->count() - 1;
    for (const int row : rows) {
        if (row == blocked) {
            --blocked;
            continue;
        }
        QListWidgetItem* item = list_->takeItem(row);
        list_->insertItem(row + 1, item);
        item->setSelected(true);
    }
}

// Takes every item out, sorts the pointers and puts the same items back, so each keeps its full
// path. Between the two loops the list does not own them. Names equal but for case keep their
// order: b.md, A.md, B.md becomes A.md, b.md, B.md.
void ExportDirectoryDialog::sort() {
    QList<QListWidgetItem*> items;
    while (list_->count() > 0) {
        items << list_->takeItem(0);
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const QListWidgetItem* a, const QListWidgetItem* b) {
                         return a->text().toLower() < b->text().toLower();
                     });
    for (QListWidgetItem* item : items) {
        list_->addItem(item);
    }
    list_->clearSelection();
}

QStringList ExportDirectoryDialog::ordered_files() const {
    QStringList files;
    for (int row = 0; row < list_->count(); ++row) {
        const QVariant data = list_->item(row)->data(Qt::UserRole);
        if (data.typeId() == QMetaType::QString && !data.toString().isEmpty()) {
            files << data.toString();
        }
    }
    return files;
}

// Leaving the busy state also clears the status text, so a message meant to remain has to be set
// after this call.
void ExportDirectoryDialog::set_busy(bool busy) {
    busy_ = busy;
    // "Cancelar" stays: it stops the export.
    for (QPushButton* button : {btn_up_, btn_down_, btn_sort_, btn_html_, btn_pdf_}) {
        button->setEnabled(!busy);
    }
    if (!busy) {
        status_->clear();
    }
}

// Read once at the start of an export and captured by value, so the date and settings stay the
// same however long rendering takes.
DirectoryPageSettings ExportDirectoryDialog::page_settings() const {
    const PdfStructure structure = settings_.load_pdf_structure();
    return {QDir::toNativeSeparators(root_dir_),
            settings_.load_pdf_theme(),
            structure.include_cover_dir,
            structure.include_index_dir,
            export_date_text(QDateTime::currentDateTime()),
            asset_urls()};
}

// Starts the rendering and returns at once; next runs later, from the job's finished signal, and
// only if no file failed. The dialog is still busy when next is called, so next has to end that
// state itself. On a failure the user may leave the file out, and the whole rendering starts over
// with the remaining files: if one of three fails, the count restarts at 0/2.
void ExportDirectoryDialog::render_then(
    const QStringList& files, const QString& failure_text,
    std::function<void(const std::vector<DirectoryEntry>&)> next) {
    set_busy(true);
    status_->setText(QStringLiteral("Procesando archivos: %1/%2").arg(0).arg(files.size()));
    render_job_ = std::make_unique<DirectoryRenderJob>(root_dir_, files, open_texts_);
    DirectoryRenderJob* job = render_job_.get();
    connect(job, &DirectoryRenderJob::progress, this, [this](int done, int total) {
        status_->setText(QStringLiteral("Procesando archivos: %1/%2").arg(done).arg(total));
    });
    connect(job, &DirectoryRenderJob::finished, this, [this, files, failure_text, next] {
        // The job's threads have ended; it goes once this handler returns.
        std::unique_ptr<DirectoryRenderJob> ended = std::move(render_job_);
        if (ended->error()) {
            const QString error = *ended->error();
            const std::optional<QString> failed = ended->error_file();
            // Deferred deletion, because the job is the sender of the signal being handled. Its
            // error and file name were copied out above.
            ended.release()->deleteLater();
            const QMessageBox::StandardButton answer = ask_question(
                this, failure_text + error, QMessageBox::Yes | QMessageBox::Cancel,
                QMessageBox::Cancel, {{QMessageBox::Yes, QStringLiteral("Omitir y continuar")}});
            // busy_ is checked again because the question runs its own event loop, in which the
            // dialog may have been closed. Without a named file there is nothing to leave out, so
            // the export ends.
            if (answer != QMessageBox::Yes || !failed || !busy_) {
                set_busy(false);
                return;
            }
            QStringList others = files;
            others.removeAll(*failed);
            render_then(others, failure_text, next);
            return;
        }
        // Copied so that next does not depend on the job, which is handed over for deletion before
        // the call.
        const std::vector<DirectoryEntry> entries = ended->entries();
        ended.release()->deleteLater();
        next(entries);
    });
    job->start();
}

void ExportDirectoryDialog::export_pdf() {
    const QString output =
        dialogs().file_name(this, {FileDialogMode::save_file, QStringLiteral("Guardar PDF"),
                                   QDir(root_dir_).filePath(QStringLiteral("directorio.pdf")),
                                   QStringLiteral("PDF (*.pdf)")});
    if (output.isEmpty()) {
        return;
    }
    const QStringList files = ordered_files();
    try {
        const PdfMargins margins = settings_.load_pdf_margins_mm();
        const bool web = prints_with_webengine(settings_.load_pdf_engine());
        const PdfHeaderFooter header_footer = settings_.load_pdf_header_footer();
        const DirectoryPageSettings page = page_settings();
        // Captures the settings by value, since export_pdf() has returned by the time this runs.
        render_then(files, pdf_failure, [=, this](const std::vector<DirectoryEntry>& entries) {
            if (web) {
                export_webengine(build_directory_pdf_pieces(entries, page, margins, header_footer,
                                                            web_piece_chars),
                                 output,
                                 PageBands{margins, header_footer, directory_export_title(),
                                           page.date, page.root_text});
                return;
            }
            const QString html =
                build_directory_pdf_page(entries, page, margins, header_footer, web);
            // A separate try, because the outer one has already been left when the rendering
            // finishes. It covers creating the pending file and preparing the request.
            try {
                auto run = std::make_shared<NativeRun>();
                run->pending = std::make_unique<PendingFile>(output);
                export_native(
                    run,
                    native_pdf_request(html, output, root_dir_,
                                       PageBands{margins, header_footer, directory_export_title(),
                                                 page.date, page.root_text}),
                    output);
            } catch (const std::exception& e) {
                set_busy(false);
                show_critical(this, pdf_failure + QString::fromUtf8(e.what()));
            }
        });
    } catch (const std::exception& e) {
        set_busy(false);
        show_critical(this, pdf_failure + QString::fromUtf8(e.what()));
    }
}

void ExportDirectoryDialog::export_native(const std::shared_ptr<NativeRun>& run,
                                          const PdfExportRequest& request,
                                          const QString& output_path) {
    native_run_ = run;
    // Laying out and painting hundreds of pages takes seconds; Qt's text
    // document and printer may work on another thread.
    // The run's pending file stands for the target, so the engine paints
    // straight into it.
    run_in_background(
        this,
        [run, request, pdf = pdf_, path = run->pending->path()] {
            try {
                pdf.paint_pdf(request, path);
            } catch (const std::exception& e) {
                // An exception must not leave the thread's function, so its text is stored and
                // native_finished() reports it.
                run->error = QString::fromUtf8(e.what());
            }
        },
        // A dialog closed meanwhile does not wait for the thread, and the
        // run's pending file goes when the thread has ended.
        [this, run, output_path] {
            if (!run->abandoned) {
                native_finished(*run, output_path);
            }
        });
}

void ExportDirectoryDialog::native_finished(NativeRun& run, const QString& output_path) {
    // Cleared first, so that the abandon() reached through accept() finds no run. The reference
    // parameter stays valid because the calling lambda still holds the run.
    native_run_.reset();
    try {
        if (run.error) {
            // Thrown so that a painting error and a failed commit share the one handler below. The
            // commit is reached only when painting left no error.
            throw FileError(run.error->toStdString());
        }
        run.pending->commit();
    } catch (const std::exception& e) {
        set_busy(false);
        show_critical(this, pdf_failure + QString::fromUtf8(e.what()));
        return;
    }
    set_busy(false);
    show_pdf_written(this, output_path);
    accept();
}

void ExportDirectoryDialog::export_webengine(const QStringList& pieces, const QString& output_path,
                                             const PageBands& bands) {
    set_busy(true);
    // The trailing slash makes the directory itself the base: with /w/docs/, the relative path
    // img/a.png resolves to /w/docs/img/a.png, and without it to /w/img/a.png.
    const QUrl base_url = QUrl::fromLocalFile(canonical_path(root_dir_) + QLatin1Char('/'));
    WebPdfJob* job = WebPdfJob::start(pieces, base_url, output_path, true, this, bands);
    if (job == nullptr) {
        set_busy(false);
        show_critical(this, QStringLiteral("No se pudo renderizar el documento para PDF."));
        return;
    }
    web_job_ = job;
    connect(job, &WebPdfJob::finished, this,
            [this, job](WebPdfJob::Outcome outcome, const QString& path, const QString& reason) {
                // Cleared before the outcome is shown and before accept(), whose route through
                // done() would otherwise abandon a job that has already finished.
                web_job_.clear();
                job->deleteLater();
                set_busy(false);
                // The dialog closes only if this returns true; otherwise it stays open with the
                // rows as they were, ready for another try.
                if (show_web_pdf_outcome(this, outcome, path, reason)) {
                    accept();
                }
            });
}

void ExportDirectoryDialog::export_html() {
    const QString output =
        dialogs().file_name(this, {FileDialogMode::save_file, QStringLiteral("Guardar HTML"),
                                   QDir(root_dir_).filePath(QStringLiteral("directorio.html")),
                                   QStringLiteral("HTML (*.html)")});
    if (output.isEmpty()) {
        return;
    }
    const QStringList files = ordered_files();
    try {
        const DirectoryPageSettings settings = page_settings();
        // The file is opened elsewhere: the libraries come from the CDN and
        // the pictures go into the page.
        const DirectoryPageSettings page{settings.root_text,     settings.theme,
                                         settings.include_cover, settings.include_index,
                                         settings.date,          cdn_asset_urls()};
        // Writes the page on the user-interface thread once rendering has ended. Errors need the
        // inner try, since export_html() has returned by then.
        render_then(files, html_failure, [=, this](const std::vector<DirectoryEntry>& entries) {
            try {
                write_text_file(output, embed_local_pictures(
                                            build_directory_html_page(entries, page), root_dir_));
            } catch (const std::exception& e) {
                set_busy(false);
                show_critical(this, html_failure + QString::fromUtf8(e.what()));
                return;
            }
            set_busy(false);
            show_html_written(this, output);
            accept();
        });
    } catch (const std::exception& e) {
        set_busy(false);
        show_critical(this, html_failure + QString::fromUtf8(e.what()));
    }
}

// Stops whichever export stage is active and does nothing if none is. Each member is emptied, so
// calling it again from the destructor after done() has no further effect.
void ExportDirectoryDialog::abandon() {
    // Destroying the job waits only for the file each of its threads has in
    // hand, and no report of it is delivered afterwards.
    render_job_.reset();
    if (native_run_) {
        // The painting thread is not interrupted. The flag makes its completion lambda skip
        // native_finished(), so nothing is committed and no box opens.
        native_run_->abandoned = true;
        native_run_.reset();
    }
    if (web_job_) {
        WebPdfJob* job = web_job_;
        web_job_.clear();
        job->abandon();
        job->deleteLater();
    }
}

// accept() and reject() both end here, so success, cancelling and closing share one cleanup.
// store_order() relies on listing_ still being set to recognise an unfinished list.
void ExportDirectoryDialog::done(int result) {
    // Before the listing goes: a list still filling holds no order to keep.
    store_order();
    if (listing_) {
        listing_->cancelled = true;
        listing_.reset();
    }
    abandon();
    set_busy(false);
    QDialog::done(result);
}

} // namespace tavrin
