#pragma once

#include "services/settings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QApplication;
class QMainWindow;
class QMenu;
class QWidget;

namespace tavrin {
class EditorSubWindow;
class MainWindow;
} // namespace tavrin

namespace tavrin::testing {

// A main window over the test's own settings store, built but not shown.
std::unique_ptr<MainWindow> make_window(const AppPreferences& prefs = AppPreferences());

// A shown main window with the folder open as its workspace and the folder's
// top level loaded in the tree.
std::unique_ptr<MainWindow> open_workspace(const QString& root);

// A small workspace made afresh as "ws" below folder (a.md, B.md, sub/c.md and
// notas.txt), with the settings cleared and no autosave copies; its canonical
// path.
QString fresh_small_workspace(const QString& folder);

// The keys of the window's open documents, in their order.
QStringList open_keys(const MainWindow& window);

// Types the text at the editor's cursor, as the user would.
void type(EditorSubWindow& editor, const QString& text);

// The actions' labels in order, "---" for a separator.
QStringList texts(const QList<QAction*>& actions);

// The menu of the window's menu bar with this title, or null.
QMenu* menu_titled(QMainWindow& window, const QString& title);

// The action with this label among the widget's own (a menu's entries, a
// toolbar's buttons), or null.
QAction* action_labelled(const QWidget* widget, const QString& label);

// The action with this label on the widget's first toolbar, or null.
QAction* toolbar_action(const QWidget& widget, const QString& label);

QApplication& app();

} // namespace tavrin::testing
