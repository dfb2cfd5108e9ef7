/*
 * Shows where an exported file was written and opens the file or its folder, as the user chooses.
 */
#include "ui/export_prompt.h"

#include "services/file_paths.h"
#include "ui/dialogs.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace tavrin {

void post_export_open(QWidget* parent, const QString& file_path, const QString& title) {
    const QString path = canonical_path(file_path);
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Tavrin"));
    box.setIcon(QMessageBox::Information);
    box.setText(title);
    box.setInformativeText(path);
    QPushButton* open = box.addButton(QStringLiteral("Abrir"), QMessageBox::AcceptRole);
    QPushButton* folder = box.addButton(QStringLiteral("Abrir carpeta"), QMessageBox::ActionRole);
    box.addButton(QStringLiteral("Cerrar"), QMessageBox::RejectRole);
    dialogs().exec(box);
    // The box owns its buttons and lives on this stack frame, so both pointers can still be
    // compared after exec returns. The folder is derived from the same canonical path that the box
    // shows.
    if (box.clickedButton() == open) {
        open_url(QUrl::fromLocalFile(path));
    } else if (box.clickedButton() == folder) {
        open_url(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
}

} // namespace tavrin
