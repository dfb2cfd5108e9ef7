#pragma once

#include <QString>

#include <vector>

namespace tavrin {

// File names that are not valid UTF-8. A name on Linux is bytes; Qt decodes
// it as UTF-8, puts U+FFFD where the bytes are not, and its folder listings
// leave such entries out, while the decoded name leads to no file at all. The
// program shows these entries and says why it cannot use them, so that the
// user knows to rename them.

// An entry of a folder whose name is not valid UTF-8: its name as Qt decodes
// it, and whether it is a folder (a link counts as what it leads to).
struct UndecodableEntry {
    QString name;
    bool is_folder = false;

    friend bool operator==(const UndecodableEntry&, const UndecodableEntry&) = default;
};

// The folder's entries whose names are not valid UTF-8, in the order the
// system lists them; none when the folder cannot be read.
std::vector<UndecodableEntry> undecodable_entries(const QString& folder);

// Whether the path is the decoded name of an entry whose name is not valid
// UTF-8: no file bears the decoded name, and the folder holds an entry that
// decodes to it.
bool has_undecodable_name(const QString& path);

// Why such a file cannot be used, for the messages and lists that name it.
QString undecodable_name_reason();

} // namespace tavrin
