/*
 * Searches the files under a directory, and replaces in them, on a worker thread while the dialog
 * shows progress and results. search() and replace_all() cancel the running job, prepare the
 * dialog and pass a new worker to start(), which numbers the job and runs it. The worker's signals
 * come back to the dialog's thread, where handlers ignore those of an older job. A finish handler
 * calls end_job() before it reports, and a replacement ends with a fresh search. Open documents
 * are searched by the texts their editors give, and replacements in them are made in the editors.
 */
#include "ui/search_in_files_dialog.h"

#include "ui/dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tavrin {

SearchInFilesDialog::SearchInFilesDialog(QWidget* parent, QString root_dir)
    : QDialog(parent)
    , root_dir_(std::move(root_dir)) {
    setWindowTitle(QStringLiteral("Buscar en directorio"));
    resize(860, 560);

    label_ = new QLabel(QStringLiteral("Directorio: %1").arg(root_dir_));
    query_ = new QLineEdit;
    replace_ = new QLineEdit;
    case_ = new QCheckBox(QStringLiteral("Distinguir mayúsculas"));
    whole_ = new QCheckBox(QStringLiteral("Palabras completas"));
    status_ = new QLabel;
    results_ = new QTreeWidget;
    results_->setColumnCount(2);
    results_->setHeaderLabels({QStringLiteral("Archivo / Línea"), QStringLiteral("Texto")});
    results_->setColumnWidth(0, file_column_width);
    btn_search_ = new QPushButton(QStringLiteral("Buscar"));
    btn_replace_all_ = new QPushButton(QStringLiteral("Reemplazar todo"));
    btn_cancel_ = new QPushButton(QStringLiteral("Cancelar"));
    btn_close_ = new QPushButton(QStringLiteral("Cerrar"));
    // Replacing is off until a search has found something, and cancelling until a job runs.
    btn_replace_all_->setEnabled(false);
    btn_cancel_->setEnabled(false);
    // Return in the text fields searches, never replaces or closes.
    btn_search_->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Buscar"), query_);
    form->addRow(QStringLiteral("Reemplazar"), replace_);
    auto* options = new QHBoxLayout;
    options->addWidget(case_);
    options->addWidget(whole_);
    options->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_search_);
    buttons->addWidget(btn_replace_all_);
    buttons->addWidget(btn_cancel_);
    buttons->addWidget(btn_close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addLayout(form);
    layout->addLayout(options);
    layout->addWidget(status_);
    layout->addWidget(results_, 1);
    layout->addLayout(buttons);

    connect(btn_search_, &QPushButton::clicked, this, &SearchInFilesDialog::search);
    connect(btn_replace_all_, &QPushButton::clicked, this, &SearchInFilesDialog::replace_all);
    connect(btn_cancel_, &QPushButton::clicked, this, &SearchInFilesDialog::cancel);
    connect(btn_close_, &QPushButton::clicked, this, &QDialog::reject);
    // Both file rows and match rows arrive here; open_from_item() sorts them out.
    connect(results_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { open_from_item(item); });
}

SearchInFilesDialog::~SearchInFilesDialog() {
    // Destroying a QThread whose thread still runs ends the whole program.
    // Cancelled, a job stops after the file in hand, so this wait is short;
    // it also covers a thread that has reported its end but not yet stopped.
    cancel();
    // start() makes the dialog the parent of every thread, so this also finds threads of earlier
    // jobs whose deletion is still pending, which thread_ no longer points to.
    for (QThread* thread : findChildren<QThread*>(Qt::FindDirectChildrenOnly)) {
        // Needed although finished() is connected to quit(): the QThread object belongs to the
        // dialog's thread, so that call would be queued there, and wait() keeps this thread from
        // handling it. Without the direct call the wait would never end.
        thread->quit();
        thread->wait();
    }
}

// Replaces any earlier set. Without one, a search gets no editor texts and a replacement no open
// paths.
void SearchInFilesDialog::set_open_documents(OpenDocuments documents) {
    open_documents_.emplace(std::move(documents));
}

// Shared by both kinds of worker. connect_signals receives the job's number and makes the dialog's
// own connections; it is a parameter because each worker has different signals.
template <typename Worker, typename ConnectSignals>
void SearchInFilesDialog::start(Worker* worker, ConnectSignals connect_signals) {
    auto* thread = new QThread(this);
    // The worker now belongs to the new thread, so run() is executed there and its signals to the
    // dialog are queued.
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &Worker::run);
    // Raised before connecting, so that the handlers capture the new number. Signals of job 3
    // still in the queue when job 4 starts compare 3 with 4 and are dropped.
    connect_signals(++job_);
    // After the dialog's own connections, so that the dialog has dropped the
    // worker before the thread stops and deletes it.
    connect(worker, &Worker::finished, thread, &QThread::quit);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Qt still carries out deferred deletions after a thread's finished signal, so the worker is
    // deleted even though its event loop has ended.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    thread_ = thread;
    worker_ = worker;
    // Only now, with all connections made and the members set, can the worker begin to emit.
    thread->start();
}

void SearchInFilesDialog::search() {
    cancel();
    const QString needle = query_->text();
    results_->clear();
    // Results of the old search no longer justify a replacement; on_search_finished() enables the
    // button again if there are matches.
    btn_replace_all_->setEnabled(false);
    if (needle.isEmpty()) {
        return;
    }
    set_busy(true);
    status_->setText(QStringLiteral("Buscando…"));
    skipped_files_ = 0;

    // The editors' texts are collected here, on the dialog's thread, before the worker starts. The
    // worker gets them as a hash and need not touch the editors.
    auto* worker = new SearchWorker(root_dir_, needle, case_->isChecked(), whole_->isChecked(),
                                    open_documents_ ? open_documents_->modified_texts()
                                                    : QHash<QString, QString>());
    start(worker, [this, worker](int job) {
        // Passing the dialog as context makes the lambda run on its thread, where widgets may be
        // changed, and drops the connection when the dialog is destroyed.
        connect(worker, &SearchWorker::file_matches, this,
                [this, job](const QString& full, const QString& relative,
                            const QList<SearchMatch>& matches) {
                    if (job == job_) {
                        on_file_matches(full, relative, matches);
                    }
                });
        connect(worker, &SearchWorker::file_skipped, this,
                [this, job](const QString& relative_path, const QString& reason) {
                    if (job == job_) {
                        ++skipped_files_;
                        results_->addTopLevelItem(make_skipped_item(relative_path, reason));
                    }
                });
        connect(worker, &SearchWorker::progress, this, [this, job](int done, int total) {
            if (job == job_) {
                on_progress(done, total);
            }
        });
        connect(worker, &SearchWorker::finished, this, [this, job](int total) {
            if (job == job_) {
                on_search_finished(total);
            }
        });
    });
}

void SearchInFilesDialog::replace_all() {
    cancel();
    // Both texts are read before the question is asked, and the same copies go to the worker and
    // to the editors' pattern.
    const QString needle = query_->text();
    if (needle.isEmpty()) {
        return;
    }
    const QString replacement = replace_->text();
    if (ask_question(this, QStringLiteral("Esto reemplazará todas las coincidencias en los "
                                          "archivos Markdown del directorio. ¿Continuar?")) !=
        QMessageBox::Yes) {
        return;
    }
    set_busy(true);
    status_->setText(QStringLiteral("Reemplazando…"));

    // Only the paths go to the worker. When it reaches one, it reports it through
    // open_document_reached, and the dialog does the replacing.
    QSet<QString> open_paths;
    if (open_documents_) {
        const QHash<QString, QString> texts = open_documents_->modified_texts();
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            open_paths.insert(it.key());
        }
    }
    // These collect what the editors and the failed files add during the job, so they start afresh
    // each time.
    editor_replacements_ = 0;
    editor_documents_ = 0;
    not_written_.clear();
    // Used for the open documents, and built from the same needle and options the worker gets, so
    // both sides look for the same text.
    const QRegularExpression pattern =
        make_pattern(needle, case_->isChecked(), whole_->isChecked());
    auto* worker = new ReplaceWorker(root_dir_, needle, replacement, case_->isChecked(),
                                     whole_->isChecked(), open_paths);
    // The pattern and the replacement are captured by value, since the handlers run long after
    // this method has returned.
    start(worker, [this, worker, pattern, replacement](int job) {
        connect(worker, &ReplaceWorker::open_document_reached, this,
                [this, job, pattern, replacement](const QString& path) {
                    if (job == job_) {
                        on_open_document_reached(path, pattern, replacement);
                    }
                });
        connect(worker, &ReplaceWorker::file_not_written, this,
                [this, job](const QString& relative_path, const QString& reason) {
                    if (job == job_) {
                        not_written_.append(QStringLiteral("%1 (%2)").arg(relative_path, reason));
                    }
                });
        connect(worker, &ReplaceWorker::progress, this, [this, job](int done, int total) {
            if (job == job_) {
                on_progress(done, total);
            }
        });
        connect(worker, &ReplaceWorker::finished, this, [this, job](int replacements, int files) {
            if (job == job_) {
                on_replace_finished(replacements, files);
            }
        });
    });
}

// Only asks the worker to stop and returns at once; the job counts as running until its finished
// signal arrives. With no job, worker_ is null, both casts give null and nothing happens. The call
// is direct because run() occupies the worker's thread, and a queued call would wait until it had
// ended.
void SearchInFilesDialog::cancel() {
    // The worker lives until its thread stops, which is after its finished
    // handler here has dropped it, so a registered worker is always alive.
    if (auto* search = qobject_cast<SearchWorker*>(worker_)) {
        search->cancel();
    } else if (auto* replace = qobject_cast<ReplaceWorker*>(worker_)) {
        replace->cancel();
    }
}

// For an owner that is done with the dialog. A running job is left to end first: the finish
// handlers look at the flag and delete the dialog then, which avoids waiting in the destructor.
void SearchInFilesDialog::release_when_idle() {
    if (is_busy()) {
        release_when_idle_ = true;
    } else {
        deleteLater();
    }
}

void SearchInFilesDialog::set_busy(bool busy) {
    btn_search_->setEnabled(!busy);
    // Can only switch the button off. Starting a job disables it, so the call at the job's end
    // finds it disabled and leaves it so; on_search_finished() alone enables it, after end_job().
    btn_replace_all_->setEnabled(!busy && btn_replace_all_->isEnabled());
    btn_cancel_->setEnabled(busy);
    btn_close_->setEnabled(!busy);
}

// Must come first in a finish handler: the worker and its thread are deleted soon after, and
// cancel() must not reach them through these pointers.
void SearchInFilesDialog::end_job() {
    thread_ = nullptr;
    worker_ = nullptr;
    set_busy(false);
}

QTreeWidgetItem* SearchInFilesDialog::make_file_item(const QString& full_path,
                                                     const QString& relative_path,
                                                     const QList<SearchMatch>& matches) {
    auto* file_item = new QTreeWidgetItem;
    file_item->setText(0, QStringLiteral("%1 (%2)").arg(relative_path).arg(matches.size()));
    // The file row holds a string in the role where match rows hold a SearchMatch;
    // open_from_item() tells them apart by that type.
    file_item->setData(0, Qt::UserRole, full_path);
    QList<QTreeWidgetItem*> children;
    children.reserve(matches.size());
    for (const SearchMatch& match : matches) {
        auto* child = new QTreeWidgetItem;
        // Line and column as in "L12:5".
        child->setText(0, QStringLiteral("L%1:%2").arg(match.line()).arg(match.col()));
        child->setText(1, match.line_text().trimmed());
        child->setData(0, Qt::UserRole, QVariant::fromValue(match));
        children.append(child);
    }
    file_item->addChildren(children);
    return file_item;
}

// Holds no data in the user role, so a double click on such a row does nothing.
QTreeWidgetItem* SearchInFilesDialog::make_skipped_item(const QString& relative_path,
                                                        const QString& reason) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, relative_path);
    item->setText(1, QStringLiteral("No procesado: %1").arg(reason));
    // The reason can be longer than its column, so the tooltip repeats it in full.
    item->setToolTip(1, item->text(1));
    return item;
}

void SearchInFilesDialog::on_file_matches(const QString& full_path, const QString& relative_path,
                                          const QList<SearchMatch>& matches) {
    // The item is complete before it enters the tree, so the view hears of
    // one new row per file, not of every match.
    results_->addTopLevelItem(make_file_item(full_path, relative_path, matches));
}

void SearchInFilesDialog::on_progress(int done, int total) {
    // With no files to process there is no ratio to show, and the earlier status stays.
    if (total > 0) {
        status_->setText(QStringLiteral("Procesando archivos: %1/%2").arg(done).arg(total));
    }
}

void SearchInFilesDialog::on_search_finished(int total_matches) {
    end_job();
    // After end_job(), which leaves the button disabled.
    btn_replace_all_->setEnabled(total_matches > 0);
    QString status = QStringLiteral("Coincidencias: %1").arg(total_matches);
    if (skipped_files_ > 0) {
        status += QStringLiteral(" | No procesados: %1").arg(skipped_files_);
    }
    status_->setText(status);
    if (total_matches == 0) {
        show_information(this, QStringLiteral("No se encontraron coincidencias."));
    }
    // Checked after the message, so that a job begun in the meantime is not cut off; its own
    // finish handler then releases the dialog.
    if (release_when_idle_ && !is_busy()) {
        deleteLater();
    }
}

// Runs on the dialog's thread while the worker goes on, so the editors are changed where they
// live.
void SearchInFilesDialog::on_open_document_reached(const QString& path,
                                                   const QRegularExpression& pattern,
                                                   const QString& replacement) {
    if (!open_documents_) {
        return;
    }
    // A document without a match adds nothing, so only those really changed are counted.
    if (const int count = open_documents_->replace_in(path, pattern, replacement); count > 0) {
        editor_replacements_ += count;
        ++editor_documents_;
    }
}

void SearchInFilesDialog::on_replace_finished(int total_replacements, int changed_files) {
    end_job();
    btn_replace_all_->setEnabled(false);
    // Documents changed in their editors count like changed files.
    total_replacements += editor_replacements_;
    changed_files += editor_documents_;
    status_->setText(
        QStringLiteral("Reemplazos: %1 | Archivos: %2").arg(total_replacements).arg(changed_files));
    const QString summary = QStringLiteral("Reemplazos realizados: %1\nArchivos modificados: %2")
                                .arg(total_replacements)
                                .arg(changed_files);
    if (not_written_.isEmpty()) {
        show_information(this, summary);
    } else {
        show_warning(this, summary + QStringLiteral("\n\nNo se pudieron modificar %1 archivos:\n%2")
                                         .arg(not_written_.size())
                                         .arg(not_written_.join(QLatin1Char('\n'))));
    }
    // The list then shows what is left.
    search();
    // The search just started normally makes the dialog busy again, and on_search_finished()
    // releases it later. If the search field has been emptied, search() returns without a job, and
    // the release happens here.
    if (release_when_idle_ && !is_busy()) {
        deleteLater();
    }
}

void SearchInFilesDialog::open_from_item(QTreeWidgetItem* item) {
    const QVariant data = item->data(0, Qt::UserRole);
    // File rows carry a path string and skipped rows nothing, so only match rows pass.
    if (data.metaType() != QMetaType::fromType<SearchMatch>()) {
        return;
    }
    const SearchMatch match = data.value<SearchMatch>();
    // The dialog opens nothing itself: it passes on the place, and the receiver of the signal does
    // the rest.
    Q_EMIT open_match_requested(match.file_path(), match.line(), match.col(), match.length());
}

// The close button is disabled during a job, but the window can still be closed. The job is then
// told to stop without waiting for it, and its finish handler still runs if the dialog lives on.
void SearchInFilesDialog::closeEvent(QCloseEvent* event) {
    cancel();
    QDialog::closeEvent(event);
}

} // namespace tavrin
