#pragma once

#include "ui/search_in_files_dialog.h"
#include "ui/workspace/open_editors.h"

#include <QBrush>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMdiArea;
class QUrl;
class QWidget;

namespace tavrin {

class EditorSubWindow;
class SettingsService;

// The open documents of the window's document area: each one in a
// sub-window of its own, filed once under its canonical path, and stored
// after every change so that the next start opens them again.
class DocumentArea : public QObject {
    Q_OBJECT

public:
    // What the area asks of the window. Questions and warnings have the
    // window behind them.
    struct Hooks {
        std::function<std::optional<QString>()> workspace_root;
        // A document the user opened, or saved under a new name: it belongs
        // at the head of the recent files.
        std::function<void(const QString& key)> filed_by_user;
    };

    DocumentArea(QWidget& window, QMdiArea& mdi, SettingsService& settings, Hooks hooks);

    const OpenEditors& editors() const { return editors_; }
    OpenEditors& editors() { return editors_; }

    // Brings the document's sub-window forward, opening it first when it is
    // not open; a file that cannot be read is reported and stays closed.
    void open(const QString& path);
    // Opens the document and selects the match; line and column 1-based.
    void open_at(const QString& path, int line, int col, int length);
    // A link the user followed in the preview of from_document.
    void follow_link(const QUrl& url, const QString& from_document);

    struct SaveCount {
        int saved = 0;
        int failed = 0;
    };
    // Saves every modified document, each reporting its own failure.
    SaveCount save_all();
    // Writes every modified document's text to its autosave copy; the paths
    // of those whose copy could not be written.
    QStringList write_autosave_copies();
    // Whether the program may end: every modified document's text is first
    // written to its autosave copy, and when one cannot be, the user is asked
    // whether to quit all the same.
    bool ready_to_quit();

    // Stores the open documents, so that the next start opens them again.
    void store_open_files();
    // Opens again the stored documents that still exist, in their order;
    // with_layout also brings back their split view and the front document.
    void restore_open_files(bool with_layout);
    // Offers, one by one, the autosave copies of documents that are gone and
    // that nothing open shows.
    void offer_vanished_copies();

    // The texts of open documents with unsaved edits, by canonical path.
    QHash<QString, QString> unsaved_texts() const;
    // The open documents as search and replace in files see them.
    SearchInFilesDialog::OpenDocuments open_documents();

    // Tabs for every mode but "subwindows", lower case or not.
    void apply_mode(const QString& mode);
    // The area's ground for the theme.
    void apply_background(const QString& theme);
    // Every document follows the look and the preferences as stored now.
    void apply_look();
    void apply_preferences();

private:
    // Connects what an editor reports to the area.
    void wire(EditorSubWindow* editor);
    void remove(EditorSubWindow* editor);
    // Files the editor under its new path after "Guardar como…".
    void rekey(EditorSubWindow* editor, const QString& file_path);
    void bring_forward(EditorSubWindow* editor);
    void restore_split_views();

    QWidget& window_;
    QMdiArea& mdi_;
    SettingsService& settings_;
    Hooks hooks_;
    OpenEditors editors_;
    // The area's own ground, kept for the light theme.
    const QBrush light_background_;
    // Reopening at start: nothing the user opened, so the recent list stays
    // as it was and the stored list is not cut short should a question be
    // left unanswered.
    bool restoring_ = false;
};

} // namespace tavrin
