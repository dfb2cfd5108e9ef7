/*
 * Keeps a side copy of one document's unsaved text in step with the document. A tick or a direct
 * call runs write_now, which passes the text to the store, and the copy is cleared again when the
 * document is saved or stops being modified. When a document opens, the copy is judged by
 * differing_copy and then offered, either at once through ask_to_recover or later through
 * hold_offer and offer. Path, text and settings are asked for through the KeptDocument callbacks
 * at the moment of use, so they have to stay callable as long as the keeper lives. The free
 * function at the end works without a keeper, on a store of its own, for copies whose document no
 * longer exists.
 */
#include "ui/document/autosave_keeper.h"

#include "services/text_file.h"
#include "services/text_stats.h"
#include "ui/dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextDocument>
#include <QTimer>

#include <utility>

namespace tavrin {

// The window is also the Qt parent, so destroying it destroys the keeper and its timer. The timer
// is only made here: nothing ticks until apply_settings has run.
AutosaveKeeper::AutosaveKeeper(KeptDocument document, QWidget* window)
    : QObject(window)
    , document_(std::move(document))
    , window_(window)
    , timer_(new QTimer(this)) {
    timer_->setObjectName(QStringLiteral("autosave_timer"));
    connect(timer_, &QTimer::timeout, this, &AutosaveKeeper::tick);
}

// Calling this while the timer runs begins the wait anew: with an interval of 30000 ms and 20000
// already gone, the next tick is again 30000 away.
void AutosaveKeeper::apply_settings() {
    const AutosaveSettings settings = document_.settings();
    timer_->setInterval(settings.interval_ms);
    if (settings.enabled) {
        timer_->start();
    } else {
        timer_->stop();
    }
}

void AutosaveKeeper::tick() {
    // The stored setting is read afresh, so switching autosave off stops the writing even before
    // apply_settings has stopped the timer.
    if (!document_.settings().enabled) {
        return;
    }
    write_now();
}

bool AutosaveKeeper::write_now() {
    // Having nothing to keep counts as success. A copy already in the store is left alone, and so
    // is failing_.
    if (!document_.modified()) {
        return true;
    }
    const QString path = document_.path();
    try {
        store_.write_autosave(path, document_.text());
    } catch (const FileError& error) {
        // The next tick tries again; the user hears of it once, not at every
        // tick, and not only when quitting asks.
        if (!std::exchange(failing_, true)) {
            document_.show_status(
                QStringLiteral("No se pudo escribir la copia de autoguardado de %1: %2")
                    .arg(QDir::toNativeSeparators(path), QString::fromStdString(error.what())));
        }
        return false;
    }
    // A success arms the notice again: two failures in a row speak once, but failure, success,
    // failure speaks twice.
    failing_ = false;
    return true;
}

std::optional<QString> AutosaveKeeper::differing_copy(const QString& disk_text) const {
    std::optional<QString> copy = store_.read_autosave(document_.path());
    // A copy that the editor refuses, or that equals the file's text, is only dropped from the
    // result; its file stays in the store.
    if (copy && (!editor_refusal(*copy).isEmpty() || *copy == disk_text)) {
        copy.reset();
    }
    return copy;
}

bool AutosaveKeeper::ask_to_recover(const std::optional<QString>& workspace_root) {
    const QString path = document_.path();
    const QDateTime copy_time = QFileInfo(store_.autosave_path_for(path)).lastModified();
    const QMessageBox::StandardButton answer = dialogs().message(
        window_, {MessageKind::question,
                  QStringLiteral("Tavrin"),
                  QStringLiteral("Se encontró una versión de autoguardado diferente para este "
                                 "archivo. ¿Recuperarla?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Discard,
                  QMessageBox::NoButton,
                  {{QMessageBox::Discard, QStringLiteral("Descartar copia")}},
                  recovery_details(path, workspace_root, copy_time, QDateTime::currentDateTime())});
    // Yes and No both leave the copy in the store; they differ only in the value returned.
    if (answer == QMessageBox::Discard) {
        store_.clear_autosave(path);
    }
    return answer == QMessageBox::Yes;
}

// The flag falls before the question is shown, so one hold_offer leads to one question at most,
// even if offer is called again while the box is open.
std::optional<QString> AutosaveKeeper::offer(const std::optional<QString>& workspace_root) {
    if (!std::exchange(offer_held_, false)) {
        return std::nullopt;
    }
    // Read again, because the copy may have been cleared since the question was held back. The
    // comparison with the file's text is not repeated here.
    std::optional<QString> copy = store_.read_autosave(document_.path());
    if (!copy || !ask_to_recover(workspace_root)) {
        return std::nullopt;
    }
    return copy;
}

// The path is asked for when the signal comes, so after a rename the copy under the new name is
// the one cleared. The connection ends with the keeper or the document, whichever goes first.
void AutosaveKeeper::watch(QTextDocument* document) {
    connect(document, &QTextDocument::modificationChanged, this, [this](bool modified) {
        if (!modified) {
            store_.clear_autosave(document_.path());
        }
    });
}

void AutosaveKeeper::document_saved(const QString& old_path) {
    const QString path = document_.path();
    // The text of a document whose file is gone now lives under the new
    // name; its old copy would be offered again at the next start.
    if (path != old_path && !QFileInfo::exists(old_path)) {
        store_.clear_autosave(old_path);
    }
    store_.clear_autosave(path);
}

// The document's path() must give the new name before this is called, since write_now files the
// copy under it. An unmodified document has no unsaved text to carry over.
void AutosaveKeeper::document_renamed(const QString& old_path) {
    if (document_.modified()) {
        store_.clear_autosave(old_path);
        write_now();
    }
}

void offer_vanished_copies(QWidget* window, const QStringList& shown_paths,
                           const std::function<void(const QString&)>& open) {
    // An optional, because making the store can throw while the store itself must outlive the try
    // block.
    std::optional<AutosaveService> store;
    try {
        store.emplace();
    } catch (const FileError&) {
        return;
    }
    const std::vector<AutosaveCopy> offered = vanished_copies(
        store->copies(), shown_paths, [](const QString& path) { return QFileInfo::exists(path); });
    for (const AutosaveCopy& copy : offered) {
        const auto answer = ask_question(
            window,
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
            window, {FileDialogMode::save_file, QStringLiteral("Guardar como"), copy.document_path,
                     QStringLiteral("Markdown (*.md *.markdown);;Todos (*.*)")});
        // Cancelling the file dialog counts like No: the copy is kept and the next one is offered.
        if (path.isEmpty()) {
            continue;
        }
        try {
            write_text_file(path, read_text_file(copy.copy_path));
        } catch (const FileError& error) {
            // The copy stays for the next start.
            show_critical(window, QStringLiteral("No se pudo guardar:\n%1\n\n%2")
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
