#pragma once

#include <QString>

class QWidget;

namespace tavrin {

// After an export: "Abrir" opens the file, "Abrir carpeta" its folder,
// "Cerrar" nothing. Runs through the dialog seam.
void post_export_open(QWidget* parent, const QString& file_path, const QString& title);

} // namespace tavrin
