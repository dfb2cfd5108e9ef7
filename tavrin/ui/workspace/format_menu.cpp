/*
 * Builds a menu whose single command aligns the table at the cursor of whichever editor is in
 * front when it is triggered.
 */
#include "ui/workspace/format_menu.h"

#include "ui/document/writing_keys.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>

namespace tavrin {

QMenu* add_format_menu(QMenuBar& bar, std::function<QTextEdit*()> front_editor) {
    QMenu* menu = bar.addMenu(QStringLiteral("Formato"));
    QAction* align = menu->addAction(QStringLiteral("Alinear tabla"));
    align->setObjectName(QStringLiteral("format_align_table"));
    align->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    // The lambda keeps the callback as long as the connection lives, so whatever front_editor
    // captures must last as long.
    QObject::connect(align, &QAction::triggered, menu, [front_editor = std::move(front_editor)] {
        if (QTextEdit* editor = front_editor()) {
            align_table_at_cursor(*editor);
        }
    });
    return menu;
}

} // namespace tavrin
