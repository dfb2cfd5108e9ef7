#pragma once

#include "services/autosave.h"
#include "services/settings.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTextDocument;
class QTimer;
class QWidget;

namespace tavrin {

// How the keeper reaches the document it keeps a copy of.
struct KeptDocument {
    std::function<QString()> path;
    std::function<bool()> modified;
    // The characters exactly as they are saved.
    std::function<QString()> text;
    // Says something in the window's status bar.
    std::function<void(const QString&)> show_status;
    // The autosave settings as they are stored now.
    std::function<AutosaveSettings()> settings;
};

// The private copy of one document's unsaved text: written at every tick of
// its timer while the document is modified, offered back when the document
// opens with a copy that differs from the file, gone once the text is saved
// or back to what the file holds, and following the document to a new name.
class AutosaveKeeper : public QObject {
    Q_OBJECT

public:
    // The copies' folder is made here: throws FileError when it cannot be.
    // Questions about a copy are asked over window.
    AutosaveKeeper(KeptDocument document, QWidget* window);

    // Starts or stops the timer and sets its interval from the settings.
    void apply_settings();
    // A tick of the timer: writes the copy if autosave is on.
    void tick();
    // Writes the text to the copy if the document is modified, whatever the
    // setting. False when a modified document's text could not be written.
    bool write_now();

    // The copy, when there is one that the editor takes and that differs
    // from the file's text.
    std::optional<QString> differing_copy(const QString& disk_text) const;
    // Asks whether to recover the copy; the question names the document,
    // its folder within workspace_root and the copy's time. "Descartar
    // copia" deletes the copy. True when the user chose to recover it.
    bool ask_to_recover(const std::optional<QString>& workspace_root);
    // Holds the question back until offer() is called.
    void hold_offer() { offer_held_ = true; }
    // Asks about the copy held back, if any, and still there; the copy's
    // text when the user chose to recover it.
    std::optional<QString> offer(const std::optional<QString>& workspace_root);

    // Undo that brings the text back to what the file holds leaves nothing
    // unsaved: a copy kept then would be offered back at the next start, and
    // accepting it would put the undone text over the file.
    void watch(QTextDocument* document);
    // The document was written to its path, coming from old_path.
    void document_saved(const QString& old_path);
    // The document was renamed elsewhere from old_path: its unsaved text
    // follows it to the new name.
    void document_renamed(const QString& old_path);

private:
    KeptDocument document_;
    QWidget* window_;
    AutosaveService store_;
    QTimer* timer_;
    bool offer_held_ = false;
    // The last write failed, and the status bar said so.
    bool failing_ = false;
};

// Offers, one by one, the copies of documents that are gone and that none of
// shown_paths shows: saved under a new name (then opened with open), kept
// for the next start, or discarded.
void offer_vanished_copies(QWidget* window, const QStringList& shown_paths,
                           const std::function<void(const QString&)>& open);

} // namespace tavrin
