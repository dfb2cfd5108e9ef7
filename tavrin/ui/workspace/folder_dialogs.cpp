#include "ui/workspace/folder_dialogs.h"

#include "ui/dialogs.h"
#include "ui/export_dialog.h"

#include <utility>

namespace tavrin {

std::optional<QString> workspace_or_notice(QWidget* parent, const std::optional<QString>& root) {
    if (!root) {
        show_information(parent, QStringLiteral("Primero abre un directorio."));
    }
    return root;
}

void search_in_folder(
    QWidget* parent, const QString& root, SearchInFilesDialog::OpenDocuments open_documents,
    std::function<void(const QString& file_path, int line, int col, int length)> open_match) {
    auto* dialog = new SearchInFilesDialog(parent, root);
    dialog->set_open_documents(std::move(open_documents));
    QObject::connect(dialog, &SearchInFilesDialog::open_match_requested, parent,
                     std::move(open_match));
    dialogs().exec(*dialog);
    // A job still running finishes into the hidden dialog; the dialog and its
    // results go once it is idle instead of piling up with every use.
    dialog->release_when_idle();
}

void export_folder(QWidget* parent, const QString& root, const QString& title,
                   const QHash<QString, QString>& unsaved_texts) {
    // A workspace of many thousand files takes seconds to list: the dialog
    // shows the count growing meanwhile.
    ExportDirectoryDialog dialog(parent, root, {}, title, unsaved_texts);
    dialog.list_files_in_background();
    dialogs().exec(dialog);
}

} // namespace tavrin
