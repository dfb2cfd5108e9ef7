#pragma once

#include <QString>
#include <QUrl>

namespace tavrin {

// What a link the user follows in the preview leads to. The preview itself
// never leaves its page.
struct LinkRoute {
    enum class Kind {
        ignore,        // nothing happens
        document,      // a Markdown file, opened in a sub-window of its own
        outside,       // handed to the desktop's handler
    };
    const Kind kind = Kind::ignore;
    const QString path;     // the Markdown file, for document
    const QString fragment; // the place asked for in it, if any
};

// Web and mail addresses go to the desktop; a link to an existing Markdown
// file opens it. A document can point anywhere on the user's disk, so a link
// to another local file goes to the desktop only when the file lies below
// `own_folder` (the workspace, or the document's folder without one) and
// opening it runs nothing (no executable, no desktop entry). Every other
// address (javascript:, data:, a missing file, a folder) is ignored.
LinkRoute route_link(const QUrl& url, const QString& own_folder);

} // namespace tavrin
