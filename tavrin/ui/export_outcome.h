#pragma once

#include "ui/web_pdf_job.h"

#include <QString>

class QWidget;

namespace tavrin {

// How an export ends for the user, the same for one document and for the
// workspace: the box over the written file, the web engine's failure box,
// and the busy pointer while an export runs. The boxes run through the
// dialog seam.

// After an export: "Abrir" opens the file, "Abrir carpeta" its folder,
// "Cerrar" nothing. title says what was made ("PDF generado").
void post_export_open(QWidget* parent, const QString& file_path, const QString& title);

// The box over a written PDF or HTML file.
void show_pdf_written(QWidget* parent, const QString& file_path);
void show_html_written(QWidget* parent, const QString& file_path);

// The web engine's report of one PDF: the written box when it printed, the
// failure box with its reason otherwise. True when it printed.
bool show_web_pdf_outcome(QWidget* parent, WebPdfJob::Outcome outcome, const QString& file_path,
                          const QString& reason);

// The application's busy pointer while any export holds it; the window
// still answers meanwhile. What is still held goes back with the pointer's
// owner.
class BusyPointer {
public:
    BusyPointer() = default;
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

    void hold();
    void release();

private:
    int holds_ = 0;
};

} // namespace tavrin
