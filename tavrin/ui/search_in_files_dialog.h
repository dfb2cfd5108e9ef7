#pragma once

#include "services/search_in_files.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavrin {

// Searches the workspace's Markdown files for a literal text, lists the
// matches grouped by file and replaces them all at once. Each job runs its
// worker on a thread of its own; the dialog never waits for one, except when
// it is destroyed with a job still running.
class SearchInFilesDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int file_column_width = 340;

    SearchInFilesDialog(QWidget* parent, QString root_dir);
    ~SearchInFilesDialog() override;

    // The documents open in editors with unsaved edits. Search reads them
    // from their editors and replace changes them there, leaving their files
    // alone, so that the list and the replace agree and no file is rewritten
    // under unsaved edits.
    struct OpenDocuments {
        // Canonical path to the editor's text, for each modified document.
        const std::function<QHash<QString, QString>()> modified_texts;
        // Replaces in the document's text as one undo step; the number of
        // replacements.
        const std::function<int(const QString& path, const QRegularExpression& pattern,
                                const QString& replacement)>
            replace_in;
    };
    void set_open_documents(OpenDocuments documents);

    void search();
    void replace_all();
    void cancel();

    // Deletes the dialog as soon as no job runs: at once, or when the running
    // job (and the search that follows a replace) has ended.
    void release_when_idle();
    bool is_busy() const { return worker_ != nullptr; }

    // The results' item of one file, with one child per match, collapsed.
    static QTreeWidgetItem* make_file_item(const QString& full_path, const QString& relative_path,
                                           const QList<SearchMatch>& matches);
    // The results' item of a file that was not searched, with the reason.
    static QTreeWidgetItem* make_skipped_item(const QString& relative_path, const QString& reason);

    const QString& root_dir() const { return root_dir_; }
    QLabel* label() const { return label_; }
    QLineEdit* query() const { return query_; }
    QLineEdit* replacement() const { return replace_; }
    QCheckBox* case_box() const { return case_; }
    QCheckBox* whole_box() const { return whole_; }
    QPushButton* btn_search() const { return btn_search_; }
    QPushButton* btn_replace_all() const { return btn_replace_all_; }
    QPushButton* btn_cancel() const { return btn_cancel_; }
    QPushButton* btn_close() const { return btn_close_; }
    QTreeWidget* results() const { return results_; }
    QLabel* status() const { return status_; }

Q_SIGNALS:
    void open_match_requested(const QString& file_path, int line, int col, int length);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void set_busy(bool busy);
    void on_file_matches(const QString& full_path, const QString& relative_path,
                         const QList<tavrin::SearchMatch>& matches);
    void on_progress(int done, int total);
    void on_search_finished(int total_matches);
    void on_replace_finished(int total_replacements, int changed_files);
    void on_open_document_reached(const QString& path, const QRegularExpression& pattern,
                                  const QString& replacement);
    void open_from_item(QTreeWidgetItem* item);
    // Starts the worker on a new thread of its own; connect_signals wires the
    // worker to the handlers under the new job's number.
    template <typename Worker, typename ConnectSignals>
    void start(Worker* worker, ConnectSignals connect_signals);
    void end_job();

    const QString root_dir_;
    // Both live while a job runs and are dropped by its finished handler;
    // the thread then deletes itself and the worker.
    QPointer<QThread> thread_;
    QObject* worker_ = nullptr;
    // Signals of a job that was cancelled and replaced by another are still
    // on their way; the number tells them from the current job's.
    int job_ = 0;
    bool release_when_idle_ = false;
    std::optional<OpenDocuments> open_documents_;
    // What the running replace did in open editors, and the files it could
    // not write ("relative path (reason)").
    int editor_replacements_ = 0;
    int editor_documents_ = 0;
    QStringList not_written_;
    // Files the running search could not go through; their items are in the
    // results.
    int skipped_files_ = 0;

    QLabel* label_ = nullptr;
    QLineEdit* query_ = nullptr;
    QLineEdit* replace_ = nullptr;
    QCheckBox* case_ = nullptr;
    QCheckBox* whole_ = nullptr;
    QPushButton* btn_search_ = nullptr;
    QPushButton* btn_replace_all_ = nullptr;
    QPushButton* btn_cancel_ = nullptr;
    QPushButton* btn_close_ = nullptr;
    QTreeWidget* results_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace tavrin
