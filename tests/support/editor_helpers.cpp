#include "editor_helpers.h"

#include "ui/editor_subwindow.h"

#include <QStringList>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidgetItem>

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

QString outline_shape(QTreeWidgetItem* parent) {
    QStringList parts;
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* item = parent->child(i);
        QString part = item->text(0) + QLatin1Char('@') +
                       QString::number(item->data(0, Qt::UserRole).toList().value(0).toInt());
        if (item->childCount() > 0) {
            part += QLatin1Char('[') + outline_shape(item) + QLatin1Char(']');
        }
        parts += part;
    }
    return parts.join(QLatin1Char(','));
}

} // namespace tavrin::testing
