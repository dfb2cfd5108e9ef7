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

DocumentLoadSave::DocumentLoadSave(Parts parts, Hooks hooks, QObject* parent)
    : QObject(parent)
    , parts_(parts)
    , hooks_(std::move(hooks)) {}

QString DocumentLoadSave::text() const {
    if (parts_.background.running()) {
        return parts_.background.text();
    }
    return document_text(*parts_.editor.document());
}

bool DocumentLoadSave::is_modified() const {
    if (parts_.background.running()) {
        return parts_.background.modified();
    }
    return parts_.editor.document()->isModified();
}

QTextEdit& DocumentLoadSave::loaded_editor() {
    parts_.background.finish();
    return parts_.editor;
}

void DocumentLoadSave::load(bool ask_recovery) {
    const QString disk_text = parts_.file.read();
    const std::optional<QString> copy = parts_.autosave.differing_copy(disk_text);
    bool restored = false;
    if (copy) {
        if (ask_recovery) {
            restored = parts_.autosave.ask_to_recover(std::nullopt);
        } else {
            parts_.autosave.hold_offer();
        }
    }
    take_text(restored ? *copy : disk_text, restored, 0, 0);
    hooks_.render_preview();
    hooks_.update_title();
}

void DocumentLoadSave::take_text(const QString& text, bool modified, int anchor, int position) {
    if (loads_in_background(text)) {
        // The old text stays in sight, read-only, until the new one is
        // there.
        parts_.background.start(text, modified, anchor, position, hooks_.theme());
        return;
    }
    QTextEdit& editor = parts_.editor;
    {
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
        ask_question(&parts_.window,
                     QStringLiteral("El archivo cambió en disco. Hay cambios sin guardar en "
                                    "el editor. ¿Recargar y perder cambios locales?"),
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        parts_.file.take_as_seen();
        return;
    }
    QString text;
    try {
        text = parts_.file.read();
    } catch (const ReadRefusal& refusal) {
        // Left unmodified, the editor's text would be saved over the file
        // without a word, or lost at closing.
        editor.document()->setModified(true);
        hooks_.update_title();
        show_warning(&parts_.window, outside_change_warning(parts_.file.path(), refusal));
        return;
    }
    // Unchanged text (bytes that differ only in their line ends, say) is left
    // alone, so the cursor and the undo history stay.
    if (is_modified() || text != this->text()) {
        const QTextCursor old = editor.textCursor();
        take_text(text, false, old.anchor(), old.position());
    }
    hooks_.render_preview();
    if (!parts_.background.running()) {
        hooks_.refresh_readouts();
    }
    hooks_.update_title();
}

void DocumentLoadSave::save_to(const QString& path) {
    QTextEdit& editor = loaded_editor();
    // A copy: the file's path changes with a save under a new name.
    const QString old_path = parts_.file.path();
    const SaveOutcome outcome = parts_.file.save(path, text());
    if (outcome.error) {
        show_critical(&parts_.window,
                      QStringLiteral("No se pudo guardar:\n%1\n\n%2").arg(path, *outcome.error));
    } else {
        if (path != old_path) {
            hooks_.path_changed(path);
        }
        editor.document()->setModified(false);
        parts_.autosave.document_saved(old_path);
        hooks_.update_title();
        if (outcome.backup_error) {
            show_warning(&parts_.window,
                         QStringLiteral("Se guardó el documento, pero no se pudo crear la copia "
                                        "de seguridad:\n%1\n\n%2")
                             .arg(outcome.backup_path, *outcome.backup_error));
        }
    }
    parts_.file.rewatch_later();
}

bool DocumentLoadSave::may_close() {
    if (!is_modified()) {
        return true;
    }
    parts_.autosave.write_now();
    const QString name = QFileInfo(parts_.file.path()).fileName();
    const auto answer = ask_question(
        &parts_.window, QStringLiteral("Hay cambios sin guardar en %1. ¿Guardar?").arg(name),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) {
        return false;
    }
    if (answer == QMessageBox::Yes) {
        save_to(parts_.file.path());
        // The error has been shown; closing now would leave the text only in
        // the autosave file.
        return !is_modified();
    }
    return true;
}

} // namespace tavrin
