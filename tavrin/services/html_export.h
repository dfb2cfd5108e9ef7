#pragma once

#include <QHash>
#include <QString>

namespace tavrin {

// An exported HTML file is opened on other machines and from other folders,
// where this machine's files are not: these make its page stand on its own.
// Pure text functions, except that pictures are read from the disk.

// Every picture the page takes from this machine (an img whose src is a
// relative path, resolved from base_dir, or a file: URL) goes into the page
// as a data: URL. A picture that cannot be read stays as it was; so do
// pictures from the web and data: URLs.
QString embed_local_pictures(const QString& html, const QString& base_dir);

// The combined page of a workspace export: a link to another exported note
// (its path relative to the workspace with "/" separators, as
// rebase_relative_urls leaves it, any fragment dropped) leads to that note's
// section. section_by_path: the notes' relative paths and their anchors.
QString link_notes_to_sections(const QString& html, const QHash<QString, QString>& section_by_path);

} // namespace tavrin
