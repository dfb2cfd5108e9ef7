#include "services/document_find.h"

namespace tavrin {

namespace {

// The document search reads every no-break space of the text as a space (but
// not those of the find text), so a match it selects may hold one where the
// find text has a space.
QString as_searched(QString text) {
    return text.replace(QChar::Nbsp, QLatin1Char(' '));
}

} // namespace

QTextDocument::FindFlags find_flags(FindOptions options) {
    QTextDocument::FindFlags flags;
    if (options.case_sensitive) {
        flags |= QTextDocument::FindCaseSensitively;
    }
    if (options.whole_words) {
        flags |= QTextDocument::FindWholeWords;
    }
    return flags;
}

bool is_find_match(const QString& selected, const QString& find_text, bool case_sensitive) {
    const QString text = as_searched(selected);
    if (case_sensitive) {
        return text == find_text;
    }
    return text.toCaseFolded() == find_text.toCaseFolded();
}

} // namespace tavrin
