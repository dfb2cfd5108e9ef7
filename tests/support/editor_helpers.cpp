#include "editor_helpers.h"

#include "ui/editor_subwindow.h"

#include <QTextCursor>
#include <QTextEdit>

namespace tavrin::testing {

void type(EditorSubWindow& editor, const QString& text) {
    editor.editor()->textCursor().insertText(text);
}

QByteArray large_markdown(const QByteArray& last_line) {
    QByteArray text = "# Título\n\n";
    for (int i = 0; text.size() < background_load_chars + 100; ++i) {
        text += "linea " + QByteArray::number(i) + " con **negrita**\n";
    }
    return text + "## Final\n```\n" + last_line;
}

} // namespace tavrin::testing
