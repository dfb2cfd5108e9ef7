/*
 * Prepares workspaces and main windows for the window tests, and finds menus and actions by label.
 * The workspace helper wipes settings and autosave copies, so call it before building the window
 * that should start clean; the path it returns can go straight to open_workspace. The menu and
 * toolbar lookups share one exact label comparison.
 */
#include "window_helpers.h"

#include "services/autosave.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"
#include "ui/file_model.h"
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTextEdit>
#include <QToolBar>

namespace tavrin::testing {

QString fresh_small_workspace(const QString& folder) {
    // QSettings() finds its store by the application's names, so name_application has to run
    // first.
    QSettings().clear();
    // A copy left by an earlier test would be offered at the next start.
    QDir(AutosaveService().folder()).removeRecursively();
    // The folder has to exist: canonicalFilePath gives an empty string for a missing one.
    const QString root = QFileInfo(folder).canonicalFilePath() + QStringLiteral("/ws");
    QDir(root).removeRecursively();
    write_bytes(root + QStringLiteral("/a.md"), "# A\n");
    write_bytes(root + QStringLiteral("/B.md"), "b");
    write_bytes(root + QStringLiteral("/sub/c.md"), "c");
    write_bytes(root + QStringLiteral("/notas.txt"), "no");
    return root;
}

std::unique_ptr<MainWindow> make_window(const AppPreferences& prefs) {
    return std::make_unique<MainWindow>(std::make_unique<SettingsService>(), prefs);
}

std::unique_ptr<MainWindow> open_workspace(const QString& root) {
    auto window = make_window();
    window->show();
    window->open_directory_path(root);
    const QModelIndex top = window->fs_model()->index(root);
    // On failure QTRY_VERIFY returns without a value, which this function cannot do. The lambda
    // takes that return, so the window is handed back either way, with the failure recorded.
    [&] {
        QTRY_VERIFY(window->fs_model()->rowCount(top) > 0);
    }();
    return window;
}

QStringList open_keys(const MainWindow& window) {
    QStringList keys;
    for (const auto& [key, editor] : window.open_editors()) {
        keys.append(key);
    }
    return keys;
}

void type(EditorSubWindow& editor, const QString& text) {
    // textCursor() is a copy, but it edits the editor's own document. The editor's cursor moves
    // past the inserted text, so repeated calls type in sequence.
    editor.editor()->textCursor().insertText(text);
}

QStringList texts(const QList<QAction*>& actions) {
    QStringList result;
    for (QAction* action : actions) {
        result.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return result;
}

QMenu* menu_titled(QMainWindow& window, const QString& title) {
    QAction* entry = action_labelled(window.menuBar(), title);
    // Null also when the entry exists but opens no menu.
    return entry != nullptr ? entry->menu() : nullptr;
}

QAction* action_labelled(const QWidget* widget, const QString& label) {
    for (QAction* action : widget->actions()) {
        // The whole text has to match, including any "&" that marks a shortcut letter.
        if (action->text() == label) {
            return action;
        }
    }
    return nullptr;
}

QAction* toolbar_action(const QWidget& widget, const QString& label) {
    return action_labelled(widget.findChild<QToolBar*>(), label);
}

QApplication& app() {
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

} // namespace tavrin::testing
