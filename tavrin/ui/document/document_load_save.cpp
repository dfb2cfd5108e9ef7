/*
 * Carries a document's text between the disk, the autosaved copy and the editor. Opening and
 * reloading both go through take_text, which fills the editor at once or hands a large text to the
 * background load. While that load runs the editor still holds the old text, so text() and
 * is_modified() answer from the load, and loaded_editor() ends it before a reload or a save
 * touches the editor. The modified flag decides whether the user is asked before text is lost.
 */
#include "ui/document/document_load_save.h"

#include "services/document_text.h"
#include "services/text_stats.h"
#include "ui/dialogs.h"
#include "ui/document/autosave_keeper.h"
#include "ui/document/background_load.h"
#include "ui/document/document_file.h"

#include <QFileInfo>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <optional>
#include <utility>

namespace tavrin {

DocumentLoadSave::DocumentLoadSave(Keepers keepers, Hooks hooks, QObject* parent)
    : QObject(parent)
    , keepers_(keepers)
    , hooks_(std::move(hooks)) {}

QString DocumentLoadSave::text() const {
    if (keepers_.background.running()) {
        return keepers_.background.text();
    }
    return document_text(*keepers_.editor.document());
}

bool DocumentLoadSave::is_modified() const {
    if (keepers_.background.running()) {
        return keepers_.background.modified();
    }
    return keepers_.editor.document()->isModified();
}

QTextEdit& DocumentLoadSave::loaded_editor() {
    keepers_.background.finish();
    return keepers_.editor;
}

void DocumentLoadSave::load(bool ask_recovery) {
    // Read first: when this throws, the editor, the preview and the title are still untouched.
    const QString disk_text = keepers_.file.read();
    const std::optional<QString> copy = keepers_.autosave.differing_copy(disk_text);
    bool restored = false;
    if (copy) {
        if (ask_recovery) {
            restored = keepers_.autosave.ask_to_recover(std::nullopt);
        } else {
            keepers_.autosave.hold_offer();
        }
    }
    // A restored copy goes in as modified because it differs from the file, so closing asks about
    // it; the disk's own text goes in unmodified.
    take_text(restored ? *copy : disk_text, restored, 0, 0);
    hooks_.render_preview();
    hooks_.update_title();
}

void DocumentLoadSave::take_text(const QString& text, bool modified, int anchor, int position) {
    if (loads_in_background(text)) {
        // The old text stays in sight, read-only, until the new one is
        // there.
        keepers_.background.start(text, modified, anchor, position, hooks_.theme());
        return;
    }
    QTextEdit& editor = keepers_.editor;
    {
        // Silences only the editor widget, not its document, and ends with this block, so the
        // cursor move after it is signalled. setPlainText clears the modified flag, hence
        // setModified comes after it.
        const QSignalBlocker blocker(&editor);
        choose_text_direction(*editor.document(), has_right_to_left(text));
        editor.setPlainText(text);
        editor.document()->setModified(modified);
    }
    place_cursor(editor, anchor, position);
}

void DocumentLoadSave::take_outside_change() {
    QTextEdit& editor = loaded_editor();
    if (is_modified() &&
        ask_question(&keepers_.window,
                     QStringLiteral("El archivo cambió en disco. Hay cambios sin guardar en "
                                    "el editor. ¿Recargar y perder cambios locales?"),
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        keepers_.file.take_as_seen();
        return;
    }
    QString text;
    try {
        // Read after the question, so whatever was written while the box stood open is included.
        text = keepers_.file.read();
    } catch (const ReadRefusal& refusal) {
        // Left unmodified, the editor's text would be saved over the file
        // without a word, or lost at closing.
        editor.document()->setModified(true);
        hooks_.update_title();
        show_warning(&keepers_.window, outside_change_warning(keepers_.file.path(), refusal));
        return;
    }
    // Unchanged text (bytes that differ only in their line ends, say) is left
    // alone, so the cursor and the undo history stay.
    if (is_modified() || text != this->text()) {
        // Reached with equal text too when the flag is set: edits that happen to match the disk's
        // new text still need the flag cleared. The cursor's numbers are taken before the text is
        // replaced.
        const QTextCursor old = editor.textCursor();
        take_text(text, false, old.anchor(), old.position());
    }
    hooks_.render_preview();
    if (!keepers_.background.running()) {
        hooks_.refresh_readouts();
    }
    hooks_.update_title();
}

void DocumentLoadSave::save_to(const QString& path) {
    QTextEdit& editor = loaded_editor();
    // A copy: the file's path changes with a save under a new name.
    const QString old_path = keepers_.file.path();
    const SaveOutcome outcome = keepers_.file.save(path, text());
    if (outcome.error) {
        show_critical(&keepers_.window,
                      QStringLiteral("No se pudo guardar:\n%1\n\n%2").arg(path, *outcome.error));
    } else {
        // The file object already holds the new path here: a save from a.md to b.md gives b.md to
        // the hook and a.md to the autosave keeper.
        if (path != old_path) {
            hooks_.path_changed(path);
        }
        // Cleared before the title is updated and before the backup warning opens its event loop.
        editor.document()->setModified(false);
        keepers_.autosave.document_saved(old_path);
        hooks_.update_title();
        if (outcome.backup_error) {
            show_warning(&keepers_.window,
                         QStringLiteral("Se guardó el documento, pero no se pudo crear la copia "
                                        "de seguridad:\n%1\n\n%2")
                             .arg(outcome.backup_path, *outcome.backup_error));
        }
    }
    keepers_.file.rewatch_later();
}

bool DocumentLoadSave::may_close() {
    if (!is_modified()) {
        return true;
    }
    keepers_.autosave.write_now();
    const QString name = QFileInfo(keepers_.file.path()).fileName();
    const auto answer = ask_question(
        &keepers_.window, QStringLiteral("Hay cambios sin guardar en %1. ¿Guardar?").arg(name),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) {
        return false;
    }
    if (answer == QMessageBox::Yes) {
        // save_to returns nothing; the modified flag tells the outcome, cleared on success and
        // left set on failure.
        save_to(keepers_.file.path());
        // The error has been shown; closing now would leave the text only in
        // the autosave file.
        return !is_modified();
    }
    return true;
}

} // namespace tavrin
