#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace tavrin {

// The rules by which a pasted or dropped picture becomes a file beside its
// document and a link in its text.

// "imagen-YYYY-MM-DD-N.png" for the day, with the smallest N from 1 that no
// name of the folder (existing) already has.
QString pasted_picture_name(const QDate& day, const QStringList& existing);

// The name a file copied into the folder gets: its own when free, otherwise
// "STEM-N.EXT" with the smallest N from 2 that is free.
QString copied_file_name(const QString& name, const QStringList& existing);

// Whether the name's extension is one of a picture the preview shows.
bool has_picture_extension(const QString& name);

// The file's path from the document's folder, with "/" between its parts and
// written so that a Markdown link destination takes it whole and a browser
// finds the file: "%" and the characters that end or break a destination
// (spaces, parentheses, angle brackets, "#", "?", "\") are percent-encoded;
// other characters, accented letters among them, stay readable.
QString link_target(const QString& document_folder, const QString& file);

// "![](target)".
QString picture_markdown(const QString& target);

// "[label](target)", with the label's brackets and backslashes escaped.
QString file_link_markdown(const QString& label, const QString& target);

} // namespace tavrin
