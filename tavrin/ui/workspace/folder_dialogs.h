#pragma once

#include "ui/search_in_files_dialog.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tavrin {

// The dialogs about the workspace folder: choosing it, and the two that work
// on all of it, search and replace in its files and its export. Each has
// parent behind it.

// Asks for a folder to open as the workspace; nothing when cancelled.
std::optional<QString> ask_workspace_folder(QWidget* parent);

// The workspace folder of the last run, when there is one and it still
// exists; otherwise tells the user why it cannot be opened again.
std::optional<QString> last_workspace_or_notice(QWidget* parent,
                                                const std::optional<QString>& last);

// The workspace folder; without one, tells the user to open one first.
std::optional<QString> workspace_or_notice(QWidget* parent, const std::optional<QString>& root);

// Searches the folder's files, the open documents' unsaved texts in place of
// their files. open_match opens a file at a match, line and column 1-based,
// for as long as parent lives. The dialog stays until its job ends.
void search_in_folder(
    QWidget* parent, const QString& root, SearchInFilesDialog::OpenDocuments open_documents,
    std::function<void(const QString& file_path, int line, int col, int length)> open_match);

// Exports the folder, the modified documents (canonical path to text) as the
// editors hold them; the dialog is titled by the format asked.
void export_folder(QWidget* parent, const QString& root, const QString& title,
                   const QHash<QString, QString>& unsaved_texts);

} // namespace tavrin
