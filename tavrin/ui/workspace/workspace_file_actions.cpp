/*
 * Asks the user for a name or a confirmation, checks the disk, and then creates, renames, deletes
 * or shows an entry of the workspace. Renaming and deleting also work on OpenEditors, where
 * documents are filed by canonical path, so both take the entry's key before they touch the disk
 * and use it afterwards to find the documents concerned. Failures end in a message box and a plain
 * return value; no FileError caught here travels on to the caller.
 */
#include "ui/workspace/workspace_file_actions.h"

#include "services/failure_reason.h"
#include "services/file_paths.h"
#include "services/text_file.h"
#include "services/workspace_files.h"
#include "ui/dialogs.h"
#include "ui/editor_subwindow.h"
#include "ui/workspace/open_editors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <vector>

namespace tavrin {

namespace {

// The name typed in a text dialog, trimmed; absent when cancelled or blank.
// The dialog starts with the initial text, its first `selected` characters
// selected (all when negative).
std::optional<QString> ask_name(QWidget* parent, const QString& label,
                                const QString& initial = QString(), qsizetype selected = -1) {
    const std::optional<QString> answer =
        dialogs().text_input(parent, {QStringLiteral("Tavrin"), label, initial, selected});
    if (!answer || answer->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return answer->trimmed();
}

// QFileInfo::isDir() follows links, so a link to a folder would pass for one. It counts as a file
// here, because renaming or deleting it concerns the link, and the question about deleting
// contents would be wrong.
bool is_folder(const QFileInfo& info) {
    return info.isDir() && !info.isSymLink();
}

// Files the documents at or below old_key under the same places below
// new_key and points their editors there.
bool follow_move(OpenEditors& open, const QString& old_key, const QString& new_key) {
    bool moved = false;
    for (const auto& [key, editor] : open.live()) {
        // Absent for a document outside old_key. With a move from /w/a to /w/b, a document at
        // /w/a/n.md gets /w/b/n.md.
        const std::optional<QString> new_path = path_after_move(key, old_key, new_key);
        if (!new_path || editor.isNull()) {
            continue;
        }
        // The registry and the editor each hold the path, so both change together; otherwise the
        // document would be filed under one path and saved under another.
        open.rekey(editor, *new_path);
        editor->set_file_path(*new_path);
        moved = true;
    }
    return moved;
}

} // namespace

std::optional<QString> target_folder(const std::optional<QString>& root,
                                     const std::optional<QString>& path) {
    if (!root) {
        return std::nullopt;
    }
    if (!path) {
        return root;
    }
    // A link to a folder counts as a folder here, since isDir() follows it. A path that does not
    // exist is no folder either, so it gives the folder above it.
    const QFileInfo info(*path);
    return info.isDir() ? *path : info.absolutePath();
}

std::optional<QString> new_markdown_file(QWidget* parent, const QString& folder) {
    const std::optional<QString> typed =
        ask_name(parent, QStringLiteral("Nombre del archivo Markdown"));
    if (!typed) {
        return std::nullopt;
    }
    QString name = *typed;
    // Lower case serves the comparison alone, and the typed letters stay: "Notas.MD" is kept as it
    // is, while "notas.txt" becomes "notas.txt.md".
    const QString lower = name.toLower();
    if (!lower.endsWith(QLatin1String(".md")) && !lower.endsWith(QLatin1String(".markdown"))) {
        name += QStringLiteral(".md");
    }
    const QString file = canonical_path(QDir(folder).filePath(name));
    // Checked before writing, because the write below puts an empty text at this path.
    if (QFileInfo::exists(file)) {
        show_information(parent, QStringLiteral("El archivo ya existe."));
        return std::nullopt;
    }
    try {
        write_text_file(file, QString());
    } catch (const FileError& error) {
        show_critical(parent, QStringLiteral("No se pudo crear el archivo:\n\n%1")
                                  .arg(QString::fromStdString(error.what())));
        return std::nullopt;
    }
    return file;
}

void new_folder(QWidget* parent, const QString& folder) {
    const std::optional<QString> name = ask_name(parent, QStringLiteral("Nombre de la carpeta"));
    if (!name) {
        return;
    }
    const QString target = canonical_path(QDir(folder).filePath(*name));
    // mkpath() also reports success for a folder that already exists, so without this check the
    // user would not learn that nothing was made.
    if (QFileInfo::exists(target)) {
        show_information(parent, QStringLiteral("La carpeta ya existe."));
        return;
    }
    if (!QDir().mkpath(target)) {
        show_critical(
            parent,
            QStringLiteral("No se pudo crear la carpeta:\n\n%1")
                .arg(QStringLiteral("no se pudo crear %1").arg(QDir::toNativeSeparators(target))));
    }
}

bool rename_entry(QWidget* parent, const QString& path, OpenEditors& open) {
    const QFileInfo info(path);
    const QString current = info.fileName();
    const bool folder = is_folder(info);
    const std::optional<QString> typed = ask_name(parent, QStringLiteral("Nuevo nombre"), current,
                                                  base_name_length(current, folder));
    // A cancelled dialog and a name that renamed_entry_name turns down both leave this empty, and
    // the rename ends without a box.
    const std::optional<QString> name =
        typed ? renamed_entry_name(current, *typed, folder) : std::nullopt;
    if (!name) {
        return false;
    }
    const QString new_path = QDir(info.absolutePath()).filePath(*name);
    // exists() follows links and is false for a link whose target is gone. The second test finds
    // such a link, which takes up the name all the same.
    if (QFileInfo::exists(new_path) || QFileInfo(new_path).isSymLink()) {
        show_information(parent, QStringLiteral("Ya existe un archivo/carpeta con ese nombre."));
        return false;
    }
    // Taken while the entry is still at its old place; the open documents are filed under this
    // key, and follow_move needs it after the rename.
    const QString old_key = canonical_path(path);
    // A folder renames like a file: one rename of the entry.
    QFile entry(path);
    // Cleared so that the value handed to failure_reason cannot be left over from an earlier call.
    errno = 0;
    if (!entry.rename(new_path)) {
        show_critical(
            parent,
            QStringLiteral("No se pudo renombrar:\n\n%1").arg(failure_reason(entry, errno)));
        return false;
    }
    return follow_move(open, old_key, canonical_path(new_path));
}

bool delete_entry(QWidget* parent, const QString& path, const QString& root, OpenEditors& open) {
    const QString key = canonical_path(path);
    // Both sides are canonical, so another spelling of the workspace folder is recognised too. It
    // is refused before the question is asked.
    if (key == canonical_path(root)) {
        return false;
    }
    const QFileInfo info(path);
    const bool folder = is_folder(info);
    QString question = QStringLiteral("¿Borrar %1?").arg(info.fileName());
    if (folder) {
        question += QStringLiteral("\n\nSe borrará la carpeta y todo su contenido.");
    }
    // No is the default: Enter must not delete what cannot be brought back.
    if (ask_question(parent, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes) {
        return false;
    }
    try {
        remove_path(path);
    } catch (const FileError& error) {
        show_critical(
            parent,
            QStringLiteral("No se pudo borrar:\n\n%1").arg(QString::fromStdString(error.what())));
        return false;
    }
    // The key matches a document open on the deleted entry itself. The return is true even if the
    // user keeps the window open, because the document has already left the registry.
    if (EditorSubWindow* editor = open.find(key)) {
        // Out of the registry before its own close asks about unsaved text: a
        // document kept open there has no file any more.
        open.remove(editor);
        if (QWidget* sub = editor->parentWidget()) {
            sub->close();
        }
        return true;
    }
    if (folder) {
        // Documents below the deleted folder are marked but stay filed, so the registry is
        // unchanged and the function goes on to return false.
        open.for_each_live([&key](const QString& open_key, EditorSubWindow& editor) {
            if (is_within(open_key, key)) {
                editor.mark_gone_from_disk();
            }
        });
    }
    return false;
}

void open_location(const QString& path) {
    const QFileInfo info(path);
    const QString target = info.isDir() ? path : info.absolutePath();
    open_url(QUrl::fromLocalFile(canonical_path(target)));
}

} // namespace tavrin
