/*
 * Asks the user for a folder or a file and turns the empty path of a cancelled dialog into
 * nullopt, so a caller has one outcome to test. Neither function opens the document.
 */
#include "ui/workspace/document_commands.h"

#include "ui/dialogs.h"
#include "ui/workspace/workspace_file_actions.h"

namespace tavrin {

std::optional<QString> new_document(QWidget* parent, const std::optional<QString>& folder,
                                    const QString& start_folder) {
    QString where = folder.value_or(QString());
    // An empty string in folder counts as no folder and leads to the question too.
    if (where.isEmpty()) {
        where = dialogs().file_name(parent, {FileDialogMode::existing_directory,
                                             QStringLiteral("Carpeta del nuevo documento"),
                                             start_folder, QString()});
        if (where.isEmpty()) {
            return std::nullopt;
        }
    }
    return new_markdown_file(parent, where);
}

std::optional<QString> ask_document_to_open(QWidget* parent, const QString& start_folder) {
    const QString path = dialogs().file_name(
        parent, {FileDialogMode::open_file, QStringLiteral("Abrir archivo"), start_folder,
                 QStringLiteral("Markdown (*.md *.markdown);;Todos (*.*)")});
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // Handed back as the dialog gave it, not made canonical here.
    return path;
}

} // namespace tavrin
