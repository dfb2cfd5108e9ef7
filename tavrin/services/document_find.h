#pragma once

#include <QString>
#include <QTextDocument>

namespace tavrin {

struct FindOptions {
    bool case_sensitive = false;
    bool whole_words = false;
};

// The document search flags for the options; the search always runs forwards.
QTextDocument::FindFlags find_flags(FindOptions options);

// Whether a selected text is a match of the find text, as the document search
// would have found it: character for character, or after Unicode case folding
// when the case does not count. Like the search, it reads a no-break space of
// the selection as a space. Whole words play no part.
bool is_find_match(const QString& selected, const QString& find_text, bool case_sensitive);

} // namespace tavrin
