/*
 * Tells the user how an export ended and shows a busy pointer while one runs. show_web_pdf_outcome
 * sends a printed PDF to show_pdf_written, which, like show_html_written, only picks the title for
 * post_export_open; other outcomes go to a failure box. BusyPointer counts its holds, so
 * overlapping exports share one override cursor.
 */
#include "ui/export_outcome.h"

#include "services/file_paths.h"
#include "ui/dialogs.h"

#include <QFileInfo>
#include <QGuiApplication>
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
    // Closing the box without a choice, or with "Cerrar", matches neither pointer, so nothing
    // opens.
    if (box.clickedButton() == open) {
        open_url(QUrl::fromLocalFile(path));
    } else if (box.clickedButton() == folder) {
        open_url(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
}

void show_pdf_written(QWidget* parent, const QString& file_path) {
    post_export_open(parent, file_path, QStringLiteral("PDF generado"));
}

void show_html_written(QWidget* parent, const QString& file_path) {
    post_export_open(parent, file_path, QStringLiteral("HTML generado"));
}

bool show_web_pdf_outcome(QWidget* parent, WebPdfJob::Outcome outcome, const QString& file_path,
                          const QString& reason) {
    if (outcome == WebPdfJob::Outcome::printed) {
        show_pdf_written(parent, file_path);
        return true;
    }
    show_critical(parent, WebPdfJob::failure_text(outcome, file_path, reason));
    return false;
}

BusyPointer::~BusyPointer() {
    // However many holds remain, hold() pushed a single cursor on Qt's stack, so a single restore
    // undoes them.
    if (holds_ > 0) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void BusyPointer::hold() {
    if (holds_++ == 0) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    }
}

void BusyPointer::release() {
    // Two holds and two releases count 1, 2, 1, 0, and only the last restores. A release at zero
    // does nothing, so it cannot pop a cursor set elsewhere.
    if (holds_ > 0 && --holds_ == 0) {
        QGuiApplication::restoreOverrideCursor();
    }
}

} // namespace tavrin
