/*
 * Builds a test document by adding numbered lines until it is past the background loading
 * threshold, then appends a heading and an open fence.
 */
#include "editor_helpers.h"

#include "ui/editor_subwindow.h"


namespace tavrin::testing {

QByteArray large_markdown(const QByteArray& last_line) {
    QByteArray text = "# Título\n\n";
    for (int i = 0; text.size() < background_load_chars + 100; ++i) {
        text += "linea " + QByteArray::number(i) + " con **negrita**\n";
    }
    return text + "## Final\n```\n" + last_line;
}

} // namespace tavrin::testing
