#include "ui/workspace/folder_dialogs.h"

#include "ui/dialogs.h"
#include "ui/export_dialog.h"

#include <QFileInfo>

#include <utility>

namespace tavrin {

std::optional<QString> ask_workspace_folder(QWidget* parent) {
    const QString root = dialogs().file_name(parent, {FileDialogMode::existing_directory,
                                                      QStringLiteral("Selecciona un directorio"),
                                                      QString(), QString()});
    return root.isEmpty() ? std::nullopt : std::optional<QString>(root);
}

std::optional<QString> last_workspace_or_notice(QWidget* parent,
                                                const std::optional<QString>& last) {
    if (!last) {
        show_information(parent, QStringLiteral("No hay ninguna carpeta previa guardada."));
        return std::nullopt;
    }
    if (!QFileInfo(*last).isDir()) {
        show_information(parent, QStringLiteral("La última carpeta ya no existe."));
        return std::nullopt;
    }
    return last;
}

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
