/*
 * Walks the autosave copies whose documents are gone and asks about each in turn. A copy is
 * discarded only when the user says so or once its text has been written elsewhere; every other
 * path through the loop leaves it in the store.
 */
#include "ui/workspace/vanished_copies.h"

#include "services/autosave.h"
#include "services/text_file.h"
#include "ui/dialogs.h"

#include <QFileInfo>

#include <optional>
#include <vector>

namespace tavrin {

void offer_unsaved_copies_of_vanished(QWidget* parent, const QStringList& shown,
                                      const std::function<void(const QString& path)>& open) {
    // Held in an optional because construction may throw; without a store there is nothing to
    // offer and start-up goes on silently.
    std::optional<AutosaveService> store;
    try {
        store.emplace();
    } catch (const FileError&) {
        return;
    }
    // Settled before the first question, so files saved during the loop do not change what is
    // offered.
    const std::vector<AutosaveCopy> offered = vanished_copies(
        store->copies(), shown, [](const QString& path) { return QFileInfo::exists(path); });
    for (const AutosaveCopy& copy : offered) {
        const auto answer = ask_question(
            parent,
            QStringLiteral("Se encontró texto sin guardar de «%1», que ya no existe. ¿Guardarlo "
                           "como…?")
                .arg(QFileInfo(copy.document_path).fileName()),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Discard, QMessageBox::Yes,
            {{QMessageBox::Discard, QStringLiteral("Descartar copia")}});
        if (answer == QMessageBox::Discard) {
            store->discard(copy);
            continue;
        }
        if (answer != QMessageBox::Yes) {
            continue;
        }
        const QString path = dialogs().file_name(
            parent, {FileDialogMode::save_file, QStringLiteral("Guardar como"), copy.document_path,
                     QStringLiteral("Markdown (*.md *.markdown);;Todos (*.*)")});
        // Cancelling the file dialog keeps the copy, just as answering No does.
        if (path.isEmpty()) {
            continue;
        }
        try {
            // The copy is read in full before writing begins, so an unreadable one throws without
            // touching the target file.
            write_text_file(path, read_text_file(copy.copy_path));
        } catch (const FileError& error) {
            // The copy stays for the next start.
            show_critical(parent, QStringLiteral("No se pudo guardar:\n%1\n\n%2")
                                      .arg(path, QString::fromStdString(error.what())));
            continue;
        }
        // Gone before the document opens, or opening it would offer the same
        // text again.
        store->discard(copy);
        open(path);
    }
}

} // namespace tavrin
