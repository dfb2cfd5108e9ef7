#pragma once

#include "services/directory_page.h"
#include "services/directory_render.h"
#include "services/pdf_exporter.h"
#include "services/settings.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

namespace tavrin {

class DirectoryRenderJob;
class WebPdfJob;

// Exports every Markdown file of the workspace, in an order the user
// arranges, into one PDF or one HTML file. The files are rendered on threads
// of their own while the dialog shows the progress, and the PDF is printed on
// another thread (native engine) or asynchronously (web engine), so the
// window keeps repainting. Closing the dialog during an export abandons it: nothing is
// written and no box appears later.
class ExportDirectoryDialog : public QDialog {
    Q_OBJECT

public:
    // title: after the command that opened it, which names the format asked.
    // open_texts: the unsaved texts of open documents, exported in place of
    // their files.
    // files: the workspace's Markdown files, in the order of
    // list_markdown_files; the order the user gave them in this workspace
    // before comes back, with new files at the end.
    ExportDirectoryDialog(QWidget* parent, QString root_dir, const QStringList& files,
                          const QString& title = QStringLiteral("Exportar directorio a PDF"),
                          OpenTexts open_texts = {});
    ~ExportDirectoryDialog() override;

    // Lists the workspace's files on a thread of its own and fills the list
    // when done, counting them meanwhile; a workspace without any gets the
    // notice and the dialog closes. For a dialog made without files.
    void list_files_in_background();
    bool is_listing() const { return listing_ != nullptr; }

    // The selected rows, each once, ascending.
    QList<int> selected_rows() const;
    void move_up();
    void move_down();
    // By the items' lower-cased text, stable.
    void sort();
    // Directory to PDF ("export" in the button's words).
    void export_pdf();
    void export_html();

    // An export is under way: files being rendered or a PDF being printed.
    bool is_busy() const { return busy_; }

    void done(int result) override;

    const QString& root_dir() const { return root_dir_; }
    QLabel* label() const { return label_; }
    QListWidget* list() const { return list_; }
    QLabel* status() const { return status_; }
    QPushButton* btn_up() const { return btn_up_; }
    QPushButton* btn_down() const { return btn_down_; }
    QPushButton* btn_sort() const { return btn_sort_; }
    QPushButton* btn_export_html() const { return btn_html_; }
    QPushButton* btn_export_pdf() const { return btn_pdf_; }
    QPushButton* btn_cancel() const { return btn_cancel_; }

private:
    // The list's full paths, top to bottom, skipping items without one.
    QStringList ordered_files() const;
    // The rows in the order the user gave them last, with their full paths,
    // and the listing's own order; no widget is touched.
    struct ListOrder {
        QStringList relatives;
        QStringList paths;
        QStringList listed;
    };
    static ListOrder list_order(const QString& root_dir, const QStringList& files,
                                const QStringList& saved);
    void add_rows(const ListOrder& order, qsizetype from, qsizetype to);
    void fill_list(const QStringList& files);
    struct Listing;
    void fill_in_slices(const std::shared_ptr<Listing>& listing);
    // Kept for the workspace, unless it is the listing's own order.
    void store_order();
    // "Cancelar": stops an export under way and leaves the dialog open, or
    // closes the dialog.
    void cancel();
    // What the combined page needs from the settings, read at the export's start.
    DirectoryPageSettings page_settings() const;
    void set_busy(bool busy);
    // Renders the files off this thread, then hands their sections on; a file
    // that cannot be read ends the export with the box under failure_text.
    // A file that cannot be read stops the export with a question: left
    // out, the others are rendered again without it.
    void render_then(const QStringList& files, const QString& failure_text,
                     std::function<void(const std::vector<DirectoryEntry>&)> next);
    // The native engine on a thread of its own, into a pending file that
    // replaces the target only if the dialog still wants it when it is done.
    struct NativeRun;
    void export_native(const std::shared_ptr<NativeRun>& run, const PdfExportRequest& request,
                       const QString& output_path);
    void native_finished(NativeRun& run, const QString& output_path);
    // The page in pieces, printed one after the other into one PDF.
    void export_webengine(const QStringList& pieces, const QString& output_path,
                          const PageBands& bands);
    void abandon();

    const QString root_dir_;
    const OpenTexts open_texts_;
    PdfExporter pdf_;
    SettingsService settings_;
    std::unique_ptr<DirectoryRenderJob> render_job_;
    QPointer<WebPdfJob> web_job_;
    std::shared_ptr<NativeRun> native_run_;
    bool busy_ = false;
    std::shared_ptr<Listing> listing_;
    QStringList listed_order_; // relative paths, in the listing's own order

    QLabel* label_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* btn_up_ = nullptr;
    QPushButton* btn_down_ = nullptr;
    QPushButton* btn_sort_ = nullptr;
    QPushButton* btn_html_ = nullptr;
    QPushButton* btn_pdf_ = nullptr;
    QPushButton* btn_cancel_ = nullptr;
};

} // namespace tavrin
