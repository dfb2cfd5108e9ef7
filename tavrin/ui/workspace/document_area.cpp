/*
 * Keeps the set of open documents in step with the sub-windows of a QMdiArea and with the list of
 * open files in the settings. editors_ maps canonical paths to editors, so paths must go through
 * canonical_path() before a lookup or a file may be opened twice. Dialogs, followed links and the
 * start-up restore all go through open(), which creates, wires and registers an editor. Opening,
 * closing and renaming then store the list again, except while restoring_ is set. Saving,
 * autosaving, looks and preferences are passed on by walking the registered editors.
 */
#include "ui/workspace/document_area.h"

#include "services/file_paths.h"
#include "services/link_routing.h"
#include "services/memory.h"
#include "services/settings.h"
#include "services/theme.h"
#include "ui/dialogs.h"
#include "ui/document/autosave_keeper.h"
#include "ui/editor_subwindow.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace tavrin {

// The area's background is captured here, so construction must come before the first
// apply_background(), which goes back to this brush for themes without a colour of their own.
DocumentArea::DocumentArea(QWidget& window, QMdiArea& mdi, SettingsService& settings, Hooks hooks)
    : QObject(&window)
    , window_(window)
    , mdi_(mdi)
    , settings_(settings)
    , hooks_(std::move(hooks))
    , light_background_(mdi.background()) {}

// Opens a document or, when its canonical path is already registered, only brings its sub-window
// forward; that path neither calls the hook nor stores the list.
void DocumentArea::open(const QString& path) {
    const QString key = canonical_path(path);
    if (EditorSubWindow* open = editors_.find(key)) {
        bring_forward(open);
        return;
    }
    EditorSubWindow* editor = nullptr;
    try {
        // The recovery question is put off here and asked by offer_recovery() at the end, once the
        // editor is registered and visible. If the constructor throws, nothing has been added to
        // the area or the registry yet.
        editor = new EditorSubWindow(key, nullptr, {}, EditorSubWindow::RecoveryQuestion::later);
    } catch (const std::exception& error) {
        show_critical(&window_, QStringLiteral("No se pudo abrir el archivo:\n%1\n\n%2")
                                    .arg(key, QString::fromStdString(error.what())));
        return;
    }
    QMdiSubWindow* sub = mdi_.addSubWindow(editor);
    wire(editor);
    // Closing the sub-window deletes it together with the editor inside it, so remove() has only
    // the registry entry to drop.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // What the document held goes back to the system once all of it is gone,
    // its widgets deleted after the sub-window's own destructor.
    connect(sub, &QObject::destroyed, &window_,
            [window = &window_] { QTimer::singleShot(0, window, &release_free_memory); });
    sub->show();
    editors_.add(key, editor);
    // Documents coming back at start do not count as filed by the user.
    if (!restoring_) {
        hooks_.filed_by_user(key);
    }
    store_open_files();
    // Asked with the document in front, so that the question is plainly about
    // it when several documents come back at start.
    mdi_.setActiveSubWindow(sub);
    editor->offer_recovery(hooks_.workspace_root());
}

void DocumentArea::open_at(const QString& path, int line, int col, int length) {
    open(path);
    // open() returns nothing and reports a failure in a dialog, so a second lookup tells whether
    // there is an editor to select in.
    if (EditorSubWindow* editor = editors_.find(canonical_path(path))) {
        editor->select_at(line, col, length);
    }
}

void DocumentArea::bring_forward(EditorSubWindow* editor) {
    // The area wraps the editor in a QMdiSubWindow, which is therefore its parent and the window
    // to activate.
    mdi_.setActiveSubWindow(qobject_cast<QMdiSubWindow*>(editor->parentWidget()));
}

void DocumentArea::wire(EditorSubWindow* editor) {
    // The function itself is handed over, not its present result, so the editor can ask for the
    // root when it needs it.
    editor->set_workspace_lookup(hooks_.workspace_root);
    connect(editor, &EditorSubWindow::request_close, this, [this, editor] { remove(editor); });
    connect(editor, &EditorSubWindow::file_path_changed, this,
            [this, editor](const QString& file_path) { rekey(editor, file_path); });
    // Queued: the link's page may belong to a sub-window that opening
    // another one reorders, and the engine is still inside its click.
    connect(
        editor, &EditorSubWindow::link_followed, this,
        [this, editor](const QUrl& url) { follow_link(url, editor->file_path()); },
        Qt::QueuedConnection);
}

void DocumentArea::remove(EditorSubWindow* editor) {
    editors_.remove(editor);
    store_open_files();
}

// After a change of path the entry must move to the new canonical key, or open() would miss the
// editor and load the same file again.
void DocumentArea::rekey(EditorSubWindow* editor, const QString& file_path) {
    const QString key = canonical_path(file_path);
    editors_.rekey(editor, key);
    hooks_.filed_by_user(key);
    store_open_files();
}

void DocumentArea::follow_link(const QUrl& url, const QString& from_document) {
    // Without a workspace the base is the folder of the document holding the link: for
    // /a/b/notes.md it is /a/b.
    const LinkRoute route =
        route_link(url, hooks_.workspace_root().value_or(QFileInfo(from_document).absolutePath()));
    switch (route.kind) {
    case LinkRoute::Kind::document:
        open(route.path);
        if (!route.fragment.isEmpty()) {
            if (EditorSubWindow* editor = editors_.find(canonical_path(route.path))) {
                editor->show_heading(route.fragment);
            }
        }
        return;
    case LinkRoute::Kind::outside:
        open_url(url);
        return;
    case LinkRoute::Kind::ignore:
        return;
    }
}

// Unmodified documents count in neither total. An editor still modified after save() counts as
// failed, as does one that throws: of four documents, one unmodified, one throwing and two
// written, the result is 2 saved and 1 failed.
DocumentArea::SaveCount DocumentArea::save_all() {
    SaveCount count;
    editors_.for_each_live([&count](const QString&, EditorSubWindow& editor) {
        try {
            if (!editor.is_modified()) {
                return;
            }
            editor.save();
            editor.is_modified() ? ++count.failed : ++count.saved;
        } catch (const std::exception&) {
            ++count.failed;
        }
    });
    return count;
}

QStringList DocumentArea::write_autosave_copies() {
    QStringList unwritten;
    editors_.for_each_live([&unwritten](const QString&, EditorSubWindow& editor) {
        if (!editor.write_autosave_now()) {
            unwritten.append(editor.file_path());
        }
    });
    return unwritten;
}

bool DocumentArea::ready_to_quit() {
    const QStringList unsaved = write_autosave_copies();
    // Without its autosave copy a modified document's text would end with
    // the program.
    return unsaved.isEmpty() ||
           ask_question(&window_,
                        QStringLiteral("No se pudo escribir la copia de autoguardado de:\n%1\n\n"
                                       "Si sales ahora se perderán sus cambios sin guardar. "
                                       "¿Salir de todos modos?")
                            .arg(unsaved.join(QLatin1Char('\n'))),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void DocumentArea::store_open_files() {
    // Each open() during a restore would otherwise overwrite the stored list with a partial one:
    // restoring A, B and C, it would hold A alone after the first step, and B and C would be lost
    // if the program ended there.
    if (restoring_) {
        return;
    }
    settings_.save_open_files(editors_.keys());
}

void DocumentArea::restore_open_files(bool with_layout) {
    const QStringList files = settings_.load_open_files();
    if (files.isEmpty()) {
        return;
    }
    restoring_ = true;
    for (const QString& file : files) {
        if (QFileInfo(file).isFile()) {
            open(file);
        }
    }
    restoring_ = false;
    // Stored once for the whole restore, which also drops files that no longer exist or could not
    // be opened.
    store_open_files();
    if (!with_layout) {
        return;
    }
    if (settings_.load_split_view()) {
        restore_split_views();
    }
    // store_window_place() saves this path in canonical form, so it can be looked up as it is. If
    // that document did not come back, the front one stays as opening left it.
    if (EditorSubWindow* front = editors_.find(settings_.load_active_file())) {
        bring_forward(front);
    }
}

// One stored share serves all the documents, since only the front document's split view is saved
// on leaving.
void DocumentArea::restore_split_views() {
    const double share = settings_.load_split_ratio();
    editors_.for_each_live([share](const QString&, EditorSubWindow& editor) {
        editor.toggle_split_view(true);
        // Once the area has given the sub-window its size: the share is of
        // the width the split view finally has.
        QTimer::singleShot(0, &editor,
                           [editor = &editor, share] { editor->set_split_ratio(share); });
    });
}

void DocumentArea::offer_vanished_copies() {
    // The qualification is needed: inside the class the plain name finds this method, which takes
    // no arguments, and hides the free function.
    tavrin::offer_vanished_copies(&window_, editors_.keys(),
                                  [this](const QString& path) { open(path); });
}

QHash<QString, QString> DocumentArea::unsaved_texts() const {
    QHash<QString, QString> texts;
    editors_.for_each_live([&texts](const QString& key, EditorSubWindow& editor) {
        if (editor.is_modified()) {
            texts.insert(key, editor.text());
        }
    });
    return texts;
}

SearchInFilesDialog::OpenDocuments DocumentArea::open_documents() {
    // The dialog may keep these callbacks longer than this object lives; they then give an empty
    // map and 0 replacements.
    const QPointer<DocumentArea> self(this);
    return {
        [self] { return self ? self->unsaved_texts() : QHash<QString, QString>(); },
        [self](const QString& path, const QRegularExpression& pattern, const QString& replacement) {
            // The path is looked up as given, so callers must pass it in canonical form, like the
            // keys from unsaved_texts().
            EditorSubWindow* editor = self ? self->editors_.find(path) : nullptr;
            return editor ? editor->replace_in_text(pattern, replacement) : 0;
        },
    };
}

void DocumentArea::apply_mode(const QString& mode) {
    // Anything but "subwindows", in whatever case, means tabs: "SubWindows" gives free windows, an
    // empty or unknown value gives tabs.
    const bool tabbed = mode.toLower() != QLatin1String("subwindows");
    mdi_.setViewMode(tabbed ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
    mdi_.setTabsClosable(tabbed);
    mdi_.setTabsMovable(tabbed);
    mdi_.setDocumentMode(tabbed);
}

void DocumentArea::apply_background(const QString& theme) {
    const std::optional<QColor> ground = document_area_background(theme);
    mdi_.setBackground(ground ? QBrush(*ground) : light_background_);
}

void DocumentArea::apply_look() {
    editors_.for_each_live([](const QString&, EditorSubWindow& editor) { editor.apply_look(); });
}

void DocumentArea::apply_preferences() {
    editors_.for_each_live([](const QString&, EditorSubWindow& editor) {
        try {
            editor.apply_preferences();
        } catch (...) {
            // One editor that cannot follow must not keep the others back.
        }
    });
}

} // namespace tavrin
