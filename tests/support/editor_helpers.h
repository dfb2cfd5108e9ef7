#pragma once

#include <QByteArray>
#include <QString>

class QTreeWidgetItem;

namespace tavrin {
class EditorSubWindow;
}

namespace tavrin::testing {

// Types the text at the editor's cursor, as an edit of the user's.
void type(EditorSubWindow& editor, const QString& text);

// Markdown just long enough to be made into the editor's document off the
// window's thread, with a fence opened far below the top and never closed.
QByteArray large_markdown(const QByteArray& last_line);

// "title@line" for each entry of the outline below parent, children in
// brackets.
QString outline_shape(QTreeWidgetItem* parent);

} // namespace tavrin::testing
