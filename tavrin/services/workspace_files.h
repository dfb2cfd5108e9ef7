#pragma once

#include <QString>
#include <QStringList>

namespace tavrin {

// Whether a file name (or path) is a Markdown file's: *.md, *.markdown, in
// the letter case of the platform's file names.
bool is_markdown_name(const QString& name);

// Every Markdown file (*.md, *.markdown; letter case as the platform's file
// names) below root at any depth, hidden ones included, without following
// links to folders; sorted by lower-cased full path with native separators.
QStringList list_markdown_files(const QString& root);

// The folders to watch for a workspace: root first, then every folder below
// it in the order of a recursive walk (links to folders not followed), at
// most `limit` in all.
QStringList list_workspace_folders(const QString& root, int limit);

// Deletes a file, a link (never its target) or a folder with everything in
// it, never following a link out of the folder. Throws FileError; a delete
// that fails part-way leaves what it had not reached.
void remove_path(const QString& path);

} // namespace tavrin
