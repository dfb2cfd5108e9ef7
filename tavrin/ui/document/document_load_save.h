#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QTextEdit;
class QWidget;

namespace tavrin {

class AutosaveKeeper;
class BackgroundLoad;
class DocumentFile;

// One document's text between its editor and its file: loading it with the
// offer of an autosaved copy, taking in a change another program made,
// saving with the reports of what failed, and the question about unsaved
// text at closing. Questions and reports have the sub-window behind them.
class DocumentLoadSave : public QObject {
public:
    // The collaborators of the sub-window that own the file, the copy, the
    // editor and a large text on its way.
    struct Keepers {
        QWidget& window;
        QTextEdit& editor;
        DocumentFile& file;
        AutosaveKeeper& autosave;
        BackgroundLoad& background;
    };
    // What the sub-window does as the text comes and goes.
    struct Hooks {
        // The theme a large text is coloured in on its way.
        std::function<QString()> theme;
        // A new text is in the editor, or on its way: the preview shows it.
        std::function<void()> render_preview;
        // The title follows the modified state and the file's name.
        std::function<void()> update_title;
        // A reloaded text that is already whole gets its outline and counts.
        std::function<void()> refresh_readouts;
        // A save under a new name wrote the document to path.
        std::function<void(const QString& path)> path_changed;
    };

    DocumentLoadSave(Keepers keepers, Hooks hooks, QObject* parent = nullptr);

    // The document's characters exactly as they are saved, and whether they
    // differ from the file's; a large text on its way counts as in.
    QString text() const;
    bool is_modified() const;
    // The editor with the document's whole text in it, once a large text
    // still on its way has arrived.
    QTextEdit& loaded_editor();

    // Reads the file into the editor (throws FileError when it cannot).
    // A differing autosaved copy is offered now, or held back for later.
    void load(bool ask_recovery);
    // Puts a text from the disk or from the autosave store in the editor,
    // without the signals of an edit, the cursor at anchor and position as
    // far as the text reaches; a large text through a background load.
    void take_text(const QString& text, bool modified, int anchor, int position);
    // Another program changed the file: reloads it, after a question when
    // that would lose edits.
    void take_outside_change();
    // Writes the text to path, reporting a failure. The document takes the
    // path only once its text is there: after a failed write the old file is
    // still the one it belongs to.
    void save_to(const QString& path);
    // Whether the document may close: unsaved text is first copied to the
    // autosave store, then the user chooses to save it, leave it or stay.
    // A save that fails keeps the document open.
    bool may_close();

private:
    Keepers keepers_;
    Hooks hooks_;
};

} // namespace tavrin
