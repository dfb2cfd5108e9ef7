#pragma once

#include <QByteArray>
#include <QString>

namespace tavrin {
class EditorSubWindow;
}

namespace tavrin::testing {

// Types the text at the editor's cursor, as an edit of the user's.
void type(EditorSubWindow& editor, const QString& text);

// Markdown just long enough to be made into the editor's document off the
// window's thread, with a fence opened far below the top and never closed.
QByteArray large_markdown(const QByteArray& last_line);

} // namespace tavrin::testing
