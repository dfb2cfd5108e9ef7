#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

namespace tavrin {

// Whether a file name (or path) is a Markdown file's: *.md, *.markdown, in
// the letter case of the platform's file names.
bool is_markdown_name(const QString& name);

// The name an entry of the workspace takes when the user types `typed` to
// rename it: the typed name, trimmed. A Markdown file's new name typed
// without an extension keeps the file's own, so that the file stays in the
// tree, in search and in export. Absent when there is nothing to rename: a
// blank name, or the current one.
std::optional<QString> renamed_entry_name(const QString& current, const QString& typed,
                                          bool is_folder);

// How many leading characters of an entry's name make its base name, the
// part a rename box selects: a file's name without its extension, a
// folder's whole name.
qsizetype base_name_length(const QString& name, bool is_folder);

// Every Markdown file (*.md, *.markdown; letter case as the platform's file
// names) below root at any depth, hidden ones included, without following
// links to folders; sorted by lower-cased full path with native separators.
QStringList list_markdown_files(const QString& root);

// The same, for a listing on a thread of its own: found counts the files
// met so far, for another thread to show, and a set cancelled ends the walk
// early with an empty list.
QStringList list_markdown_files(const QString& root, std::atomic_int& found,
                                const std::atomic_bool& cancelled);

// The folders to watch for a workspace: root first, then every folder below
// it in the order of a recursive walk (links to folders not followed), at
// most `limit` in all.
QStringList list_workspace_folders(const QString& root, int limit);

// Deletes a file, a link (never its target) or a folder with everything in
// it, never following a link out of the folder. Throws FileError; a delete
// that fails part-way leaves what it had not reached.
void remove_path(const QString& path);

} // namespace tavrin
