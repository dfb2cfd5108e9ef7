// The main window: actions, menus, toolbar, area modes, theme, font, quitting, kept layout.
#include "scripted_dialogs.h"
#include "services/autosave.h"
#include "services/file_paths.h"
#include "services/settings.h"
#include "services/syntax_colours.h"
#include "services/text_file.h"
#include "services/theme.h"
#include "services/window_placement.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"
#include "ui/main_window.h"
#include "window_helpers.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QTreeView>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolBar>
#include <QTreeWidget>

#include <csignal>

using namespace tavrin;
using tavrin::testing::action_labelled;
using tavrin::testing::app;
using tavrin::testing::make_window;
using tavrin::testing::menu_titled;
using tavrin::testing::read_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::texts;
using tavrin::testing::write_bytes;

namespace {

// Builds preferences in memory without touching QSettings, so a test can start a window in a given
// state and still check that nothing was stored. The two std::nullopt arguments leave those
// optional preferences unset.
AppPreferences prefs_with(const QString& theme, const QString& mode,
                          const QStringList& recent = {}) {
    return AppPreferences(theme, std::nullopt, mode, std::nullopt, recent);
}

} // namespace

// Each private slot is one test, and a slot whose name ends in _data supplies the rows for its
// namesake. Windows come from make_window and live inside one test, while the settings, the
// application's theme and font and the autosave folder belong to the whole process and outlast
// them. ScriptedDialogs supplies the answers to message boxes and the font dialog and records what
// was asked, so an action can be triggered without a user.
class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function and again before each data row, so rows do not
    // see each other's settings, theme or autosave copies. The application font is not reset here;
    // font_chooser puts it back itself.
    void init() {
        // Several tests check that a key is absent from QSettings, which means something only when
        // the store starts empty.
        QSettings().clear();
        // The light theme leaves the application's style sheet empty, and theme_toggle relies on
        // that starting point.
        apply_theme(app(), QStringLiteral("light"));
        // A copy left by an earlier test would be offered at the next start.
        QDir(AutosaveService().folder()).removeRecursively();
    }

    // Each row pairs an action's object name with its visible label, its shortcut and whether it
    // can be checked. An empty QKeySequence states that the action has no shortcut, so adding one
    // to the window fails the row.
    void actions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<bool>("checkable");
        QTest::newRow("open dir") << "action_open_dir" << "Abrir directorio…"
                                  << QKeySequence(QStringLiteral("Ctrl+O")) << false;
        QTest::newRow("reopen") << "action_reopen_last_dir" << "Reabrir última carpeta"
                                << QKeySequence() << false;
        QTest::newRow("search") << "action_search_in_files" << "Buscar en directorio…"
                                << QKeySequence(QStringLiteral("Ctrl+Shift+F")) << false;
        QTest::newRow("export pdf") << "action_export_dir_pdf" << "Exportar directorio a PDF…"
                                    << QKeySequence() << false;
        QTest::newRow("export html") << "action_export_dir_html" << "Exportar directorio a HTML…"
                                     << QKeySequence() << false;
        QTest::newRow("save all") << "action_save_all" << "Guardar todo"
                                  << QKeySequence(QStringLiteral("Ctrl+Alt+S")) << false;
        QTest::newRow("close all") << "action_close_all" << "Cerrar todo" << QKeySequence()
                                   << false;
        // A standard key resolves to the platform's own binding, so this row and the two zoom rows
        // follow the desktop instead of fixing a key combination.
        QTest::newRow("exit") << "action_exit" << "Salir" << QKeySequence(QKeySequence::Quit)
                              << false;
        QTest::newRow("dark") << "action_theme_dark" << "Tema oscuro" << QKeySequence() << true;
        QTest::newRow("font") << "action_font" << "Fuente…" << QKeySequence() << false;
        QTest::newRow("pdf") << "action_pdf_margins" << "Márgenes PDF…" << QKeySequence() << false;
        QTest::newRow("preferences") << "action_preferences" << "Preferencias…"
                                     << QKeySequence(QStringLiteral("Ctrl+,")) << false;
        QTest::newRow("tabs") << "action_mdi_tabs" << "Modo pestañas" << QKeySequence() << true;
        QTest::newRow("statistics") << "action_statistics" << "Estadísticas" << QKeySequence()
                                    << true;
        QTest::newRow("new document") << "action_new_document" << "Nuevo documento…"
                                      << QKeySequence(QStringLiteral("Ctrl+N")) << false;
        QTest::newRow("open file") << "action_open_file" << "Abrir archivo…"
                                   << QKeySequence(QStringLiteral("Ctrl+Shift+O")) << false;
        QTest::newRow("zoom in") << "action_zoom_in" << "Aumentar texto"
                                 << QKeySequence(QKeySequence::ZoomIn) << false;
        QTest::newRow("zoom out") << "action_zoom_out" << "Reducir texto"
                                  << QKeySequence(QKeySequence::ZoomOut) << false;
        QTest::newRow("zoom reset") << "action_zoom_reset" << "Tamaño normal del texto"
                                    << QKeySequence(QStringLiteral("Ctrl+0")) << false;
    }

    // Looks the action up by object name, as the other tests here do, so renaming an action breaks
    // more than its own row.
    void actions() {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QKeySequence, shortcut);
        QFETCH(bool, checkable);
        const auto window = make_window();
        auto* action = window->findChild<QAction*>(name);
        // A failed QVERIFY returns from the test, so the lines below can use the pointer without
        // checking it again.
        QVERIFY(action != nullptr);
        // findChild searches the whole tree below the window; this asks for more, that the window
        // itself is the parent.
        QCOMPARE(action->parent(), window.get());
        QCOMPARE(action->text(), label);
        QCOMPARE(action->shortcut(), shortcut);
        QCOMPARE(action->isCheckable(), checkable);
        // Counts every action whose name starts with action_, including those without a row above.
        // A new action with such a name needs this number raised even when it gets no row.
        QCOMPARE(window->findChildren<QAction*>(QRegularExpression(QStringLiteral("^action_")))
                     .size(),
                 26);
    }

    // Compares whole lists, so a missing, extra or moved entry fails. In these lists "---" marks a
    // separator, and a submenu such as Recientes appears under its title like any other entry.
    void menus_and_toolbar() {
        const auto window = make_window();
        QCOMPARE(texts(window->menuBar()->actions()),
                 (QStringList{"Archivo", "Ver", "Formato", "Ventana", "Ayuda"}));
        QCOMPARE(texts(menu_titled(*window, QStringLiteral("Archivo"))->actions()),
                 (QStringList{"Nuevo documento…", "Abrir archivo…", "Abrir directorio…",
                              "Reabrir última carpeta", "Buscar en directorio…",
                              "Recientes", "Exportar directorio a PDF…",
                              "Exportar directorio a HTML…", "Guardar todo", "---", "Cerrar todo",
                              "---", "Salir"}));
        QCOMPARE(texts(menu_titled(*window, QStringLiteral("Ver"))->actions()),
                 (QStringList{"Tema oscuro", "Fuente…", "Márgenes PDF…", "Preferencias…",
                              "Modo pestañas", "---", "Aumentar texto", "Reducir texto",
                              "Tamaño normal del texto", "Estadísticas", "---",
                              "Modo concentración", "Desplazamiento de máquina de escribir",
                              "Pantalla completa sin distracciones"}));
        QCOMPARE(texts(menu_titled(*window, QStringLiteral("Formato"))->actions()),
                 (QStringList{"Alinear tabla"}));
        QCOMPARE(texts(menu_titled(*window, QStringLiteral("Ventana"))->actions()),
                 (QStringList{"Mosaico", "Cascada"}));
        QCOMPARE(texts(menu_titled(*window, QStringLiteral("Ayuda"))->actions()),
                 (QStringList{"Acerca de", "Diagnóstico…"}));
        // The entries of these two menus have no rows in actions_data for their shortcuts, so
        // their lack of one is checked here.
        for (QMenu* menu : {menu_titled(*window, QStringLiteral("Ventana")),
                            menu_titled(*window, QStringLiteral("Ayuda"))}) {
            for (QAction* action : menu->actions()) {
                QVERIFY(action->shortcut().isEmpty());
            }
        }

        const QList<QToolBar*> toolbars = window->findChildren<QToolBar*>();
        // The count comes first because a failed comparison leaves the test, which keeps the
        // toolbars[0] below within the list.
        QCOMPARE(toolbars.size(), 1);
        QCOMPARE(toolbars[0]->windowTitle(), QStringLiteral("Principal"));
        QVERIFY(!toolbars[0]->isMovable());
        QCOMPARE(window->toolBarArea(toolbars[0]), Qt::TopToolBarArea);
        QCOMPARE(texts(toolbars[0]->actions()),
                 (QStringList{"Abrir directorio…", "Exportar directorio a PDF…",
                              "Exportar directorio a HTML…", "Guardar todo"}));
        QCOMPARE(window->windowTitle(), QStringLiteral("Tavrin"));
        // The size of a window that has not been asked to restore its layout;
        // window_layout_comes_back relies on the same 1200 by 800.
        QCOMPARE(window->size(), QSize(1200, 800));
        QCOMPARE(window->centralWidget(), window->mdi_area());
    }

    // The view mode and the toggle's state are separate columns because they can disagree:
    // "flotante" opens the area with tabs, yet its toggle starts unchecked. Upper and lower case
    // make no difference to the known values.
    void mdi_modes_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("tabbed");
        QTest::addColumn<bool>("checked");
        QTest::newRow("tabbed") << "tabbed" << true << true;
        QTest::newRow("TABBED") << "TABBED" << true << true;
        // Empty text counts as the tabbed mode for both the area and the toggle, unlike an unknown
        // word.
        QTest::newRow("empty") << "" << true << true;
        QTest::newRow("subwindows") << "subwindows" << false << false;
        QTest::newRow("SubWindows") << "SubWindows" << false << false;
        // Any other text gives tabs while the toggle starts unchecked.
        QTest::newRow("unknown") << "flotante" << true << false;
    }

    // The mode is handed to the window through its preferences and not through QSettings, so the
    // last check can tell whether building the window wrote anything.
    void mdi_modes() {
        QFETCH(QString, stored);
        QFETCH(bool, tabbed);
        QFETCH(bool, checked);
        const auto window = make_window(prefs_with(QStringLiteral("light"), stored));
        QMdiArea* mdi = window->mdi_area();
        QCOMPARE(mdi->viewMode(), tabbed ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
        // Closable tabs, movable tabs and document mode follow the view mode, not the toggle: the
        // "flotante" row expects all three on while the toggle is off.
        QCOMPARE(mdi->tabsClosable(), tabbed);
        QCOMPARE(mdi->tabsMovable(), tabbed);
        QCOMPARE(mdi->documentMode(), tabbed);
        auto* toggle = window->findChild<QAction*>(QStringLiteral("action_mdi_tabs"));
        QCOMPARE(toggle->isChecked(), checked);
        // Building the window stored nothing.
        QVERIFY(!QSettings().contains(QStringLiteral("ui/mdi_mode")));
    }

    // Follows one switch to subwindows and back. The recent file "/r.md" is there to show that
    // changing the mode replaces that one preference and keeps the others.
    void toggling_tabs_keeps_documents() {
        const auto window = make_window(prefs_with(QStringLiteral("light"), QStringLiteral("tabbed"),
                                                   {QStringLiteral("/r.md")}));
        // A plain QTextEdit is enough here, since the area wraps any widget in a sub-window and
        // the mode change acts on the area.
        QMdiSubWindow* sub = window->mdi_area()->addSubWindow(new QTextEdit);
        sub->show();
        auto* toggle = window->findChild<QAction*>(QStringLiteral("action_mdi_tabs"));
        // The toggle starts checked, so this is a real change of state and emits the signal that
        // runs the handler. Setting it to the state it already has would emit nothing.
        toggle->setChecked(false);
        QCOMPARE(window->mdi_area()->viewMode(), QMdiArea::SubWindowView);
        // A new SettingsService reads what was written to storage, while the next line reads the
        // window's own copy. Both must change, or a later save could bring the old mode back.
        QCOMPARE(SettingsService().load_preferences().mdi_mode(), QStringLiteral("subwindows"));
        QCOMPARE(window->preferences().mdi_mode(), QStringLiteral("subwindows"));
        QCOMPARE(window->preferences().recent_files(), QStringList{QStringLiteral("/r.md")});
        QCOMPARE(window->mdi_area()->subWindowList().size(), 1);
        toggle->setChecked(true);
        QCOMPARE(window->mdi_area()->viewMode(), QMdiArea::TabbedView);
        QCOMPARE(SettingsService().load_preferences().mdi_mode(), QStringLiteral("tabbed"));
    }

    // The upper-case "DARK" also shows that the stored theme is matched without regard to case.
    // The window ticks its toggle from the preference but leaves applying the theme to whoever
    // starts it.
    void theme_toggle() {
        const auto window = make_window(prefs_with(QStringLiteral("DARK"), QStringLiteral("tabbed")));
        auto* toggle = window->findChild<QAction*>(QStringLiteral("action_theme_dark"));
        QVERIFY(toggle->isChecked());
        // The initial state called no handler: nothing stored, nothing applied.
        QVERIFY(!QSettings().contains(QStringLiteral("ui/theme")));
        // init applied the light theme, so an empty style sheet proves that building a window with
        // a dark preference did not restyle the application.
        QVERIFY(app().styleSheet().isEmpty());

        toggle->setChecked(false);
        QCOMPARE(SettingsService().load_preferences().theme(), QStringLiteral("light"));
        QCOMPARE(window->preferences().theme(), QStringLiteral("light"));
        QVERIFY(app().styleSheet().isEmpty());
        toggle->setChecked(true);
        QCOMPARE(SettingsService().load_preferences().theme(), QStringLiteral("dark"));
        QCOMPARE(window->preferences().theme(), QStringLiteral("dark"));
        // The palette and the style sheet are both checked because a theme is made of the two; one
        // without the other would leave widgets in mixed colours.
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(37, 37, 38));
        QCOMPARE(app().styleSheet(), dark_style_sheet);
    }

    // Goes through the font dialog twice, first leaving it without a choice and then picking a
    // font, to show that a cancelled dialog changes neither the application, the settings nor the
    // preferences.
    void font_chooser() {
        const auto window = make_window();
        // The font belongs to the whole process and init does not reset it, so it is kept here and
        // set back at the end for the tests that follow.
        const QFont before = QApplication::font();
        ScriptedDialogs dialogs;
        // std::nullopt stands for a dialog closed without choosing. The answer is scripted before
        // the trigger because the dialog runs inside it.
        dialogs.answer_font(std::nullopt);
        window->findChild<QAction*>(QStringLiteral("action_font"))->trigger();
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("font"));
        QCOMPARE(dialogs.asked()[0].title, QStringLiteral("Selecciona la fuente"));
        // The dialog opens on the font in use, so accepting it unchanged keeps the present look.
        QCOMPARE(dialogs.asked()[0].font, window->font());
        QCOMPARE(QApplication::font(), before);
        QVERIFY(!QSettings().contains(QStringLiteral("ui/font")));
        QVERIFY(!window->preferences().font().has_value());

        QFont chosen(QStringLiteral("DejaVu Sans Mono"));
        chosen.setPointSize(17);
        dialogs.answer_font(chosen);
        // Calls the function directly, as the path through the menu action was taken above.
        window->choose_font();
        QCOMPARE(QApplication::font().family(), chosen.family());
        QCOMPARE(window->font().pointSize(), 17);
        QCOMPARE(window->preferences().font()->family(), chosen.family());
        // Reading through a new SettingsService shows that the font survives being written and
        // parsed back, size included: 17 points go in and 17 must come out.
        const std::optional<QFont> stored = SettingsService().load_preferences().font();
        QVERIFY(stored.has_value());
        QCOMPARE(stored->pointSize(), 17);
        QApplication::setFont(before);
    }

    // The three commands that work on a whole directory; each must refuse in the same way while
    // none is open.
    void workspace_commands_without_workspace_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("search") << "action_search_in_files";
        QTest::newRow("export pdf") << "action_export_dir_pdf";
        QTest::newRow("export html") << "action_export_dir_html";
    }

    // The single recorded dialog matters as much as its text: a second one would mean the command
    // went on, for instance to ask for a file name.
    void workspace_commands_without_workspace() {
        QFETCH(QString, action);
        const auto window = make_window();
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        window->findChild<QAction*>(action)->trigger();
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("information"));
        QCOMPARE(dialogs.asked()[0].title, QStringLiteral("Tavrin"));
        QCOMPARE(dialogs.asked()[0].text, QStringLiteral("Primero abre un directorio."));
    }

    // The about entry is found through its menu and label, not by an object name, so the label
    // given here must match the menu's text exactly.
    void about_box() {
        const auto window = make_window();
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        action_labelled(menu_titled(*window, QStringLiteral("Ayuda")), QStringLiteral("Acerca de"))
            ->trigger();
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("about"));
        QCOMPARE(dialogs.asked()[0].title, QStringLiteral("Acerca de Tavrin"));
        QVERIFY(dialogs.asked()[0].text.contains(QStringLiteral("Markdown")));
        QVERIFY(!dialogs.asked()[0].text.contains(QStringLiteral("0.1")));
    }

    // Uses the subwindows mode, where tiling and cascading set each sub-window's own geometry, and
    // shows the window so that the area's viewport has been laid out before it is measured.
    void window_arrangements() {
        const auto window = make_window(prefs_with(QString(), QStringLiteral("subwindows")));
        window->show();
        QMdiArea* mdi = window->mdi_area();
        for (int i = 0; i < 2; ++i) {
            QMdiSubWindow* sub = mdi->addSubWindow(new QTextEdit);
            // A small size chosen so that the later checks can only pass if the arranging commands
            // resized the windows.
            sub->resize(200, 150);
            sub->show();
        }
        QMenu* menu = menu_titled(*window, QStringLiteral("Ventana"));
        action_labelled(menu, QStringLiteral("Mosaico"))->trigger();
        const QList<QMdiSubWindow*> subs = mdi->subWindowList();
        // Tiled side by side, they fill the area between them.
        QCOMPARE(subs[0]->height(), mdi->viewport()->height());
        // Two tiles in one row share the width: a viewport 1000 wide gives widths that add up to
        // 1000, each as high as the viewport.
        QCOMPARE(subs[0]->width() + subs[1]->width(), mdi->viewport()->width());
        // Cascading must undo the tiling: the windows get different corners and become narrower
        // than the viewport.
        action_labelled(menu, QStringLiteral("Cascada"))->trigger();
        QVERIFY(subs[0]->pos() != subs[1]->pos());
        QVERIFY(subs[0]->width() < mdi->viewport()->width());
    }

    // The answers travel as int, a type QFETCH can read without registering the enum, and the test
    // casts them back.
    void quitting_without_autosave_copies_asks_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("no keeps the window open") << int(QMessageBox::No) << false;
        QTest::newRow("yes quits") << int(QMessageBox::Yes) << true;
    }

    // When a copy of unsaved text cannot be written, closing has to ask, since the text would be
    // lost. Of the two open files only the modified one is at risk, and the question must name
    // just that one.
    void quitting_without_autosave_copies_asks() {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QTemporaryDir dir;
        // The window refers to this file by its canonical path, and a temporary folder may be
        // reached through a symbolic link, so the path is resolved before it is compared with the
        // dialog's text.
        const QString modified = canonical_path(dir.filePath(QStringLiteral("cambiado.md")));
        const QString clean = dir.filePath(QStringLiteral("limpio.md"));
        write_bytes(modified, "uno");
        write_bytes(clean, "dos");
        const auto window = make_window();
        window->show();
        window->open_file(modified);
        window->open_file(clean);
        // The cursor starts at the beginning, so the editor now holds "mío uno" while the file
        // still holds "uno".
        window->editor_for(modified)->editor()->textCursor().insertText(QStringLiteral("mío "));
        // A full or unwritable data folder.
        const QString folder = AutosaveService().folder();
        // Makes every write below the autosave folder fail and leaves other paths alone. The
        // function keeps a reference to folder, so it must be removed before this test returns.
        set_write_fault_for_testing([&folder](const QString& p) { return p.startsWith(folder); });
        ScriptedDialogs dialogs;
        dialogs.answer(static_cast<QMessageBox::StandardButton>(answer));
        // close() runs the question to its end and returns whether the window accepted closing, so
        // the scripted answer must already be in place.
        const bool closed = window->close();
        // Lifted before the first check, because a failing check returns at once and would leave
        // the fault active for later tests.
        set_write_fault_for_testing({});
        QCOMPARE(closed, closes);
        QCOMPARE(window->isVisible(), !closes);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("question"));
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("No se pudo escribir la copia de autoguardado de:\n%1\n\nSi sales "
                                "ahora se perderán sus cambios sin guardar. ¿Salir de todos "
                                "modos?")
                     .arg(modified));
        // Whatever the answer, quitting must not write the unsaved text into the user's own file.
        QCOMPARE(read_bytes(modified), QByteArray("uno"));
    }

    void termination_signals_write_the_autosave_copies_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    // Runs a separate program, because the signal ends the process that gets it. The child opens
    // the file, changes it and reports that it is ready; after the signal, the copy it left is
    // read from here, so both processes must use the same autosave folder.
    void termination_signals_write_the_autosave_copies() {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("señal.md"));
        write_bytes(path, "texto");
        const AutosaveService store;
        QProcess child;
        // The child's error output goes straight to the test's own, where its messages can be
        // read, while standard output stays free for the "ready" line.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(TAVRIN_TERMINATION_CHILD), {path});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(30000));
        // The handshake keeps the order right: a signal sent earlier could reach a child that has
        // no handler or no unsaved text yet.
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        // With no copy before the signal, the one found afterwards must come from handling it.
        QVERIFY(!store.read_autosave(path).has_value());
        QCOMPARE(::kill(static_cast<pid_t>(child.processId()), signal), 0);
        QVERIFY(child.waitForFinished(30000));
        // A process killed by the signal's default action counts as a crash exit, so NormalExit
        // with code 0 shows that the child shut down in order.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // The file holds "texto", so the words in front can only be the child's unsaved edit.
        QCOMPARE(store.read_autosave(path),
                 std::optional<QString>(QStringLiteral("sin guardar texto")));
        store.clear_autosave(path);
    }

    // A frame stored on another screen comes back whole on this one.
    void keep_on_screen_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("kept");
        const QRect screen(0, 0, 1280, 800);
        QTest::newRow("already on it") << QRect(100, 50, 900, 600) << QRect(100, 50, 900, 600);
        // The frame moves just far enough and keeps its size: 1280 - 900 = 380 and 800 - 600 = 200
        // give its new corner.
        QTest::newRow("off the right and the bottom")
            << QRect(2500, 1500, 900, 600) << QRect(380, 200, 900, 600);
        // Negative coordinates are raised to the screen's own corner, here 0 and 0, again without
        // a change of size.
        QTest::newRow("above and left of it")
            << QRect(-400, -90, 900, 600) << QRect(0, 0, 900, 600);
        // A frame of 3000 by 2000 cannot fit, so its size is cut to 1280 by 800, which leaves the
        // corner as its only place.
        QTest::newRow("larger than it") << QRect(30, 30, 3000, 2000) << screen;
    }

    void keep_on_screen() {
        QFETCH(QRect, frame);
        QFETCH(QRect, kept);
        // The namespace is needed because this slot has the same name and would hide the function
        // under test.
        QCOMPARE(tavrin::keep_on_screen(frame, QRect(0, 0, 1280, 800)), kept);
    }

    // What the window looked like at the last quit comes back at the next
    // start, when start-up asks for it: size and place, the document in
    // front, and the split view with its share.
    void window_layout_comes_back() {
        QTemporaryDir dir;
        const QString root = canonical_path(dir.path());
        const QString first = root + QStringLiteral("/uno.md");
        const QString second = root + QStringLiteral("/dos.md");
        write_bytes(first, "# Uno\n");
        write_bytes(second, "# Dos\n");
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // As large as the screen lets it: the panes' least widths would
        // otherwise decide the share.
        const QSize size(available.width() - 60, available.height() - 80);
        {
            // This window lives in a block of its own, so it has been closed and destroyed before
            // its layout is read back.
            const auto window = make_window();
            window->open_directory_path(root);
            window->resize(size);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            window->open_file(first);
            window->open_file(second);
            // The second file was opened last and would be in front by itself. Bringing the first
            // one forward proves that the active document is remembered, not just the latest.
            EditorSubWindow* front = window->editor_for(first);
            window->mdi_area()->setActiveSubWindow(
                qobject_cast<QMdiSubWindow*>(front->parentWidget()));
            front->toggle_split_view(true);
            QTRY_VERIFY(front->preview()->isVisible());
            // The share is set after the preview is visible, since a splitter has no sizes to
            // divide for a hidden pane.
            front->set_split_ratio(0.6);
            QVERIFY(window->close());
        }
        QCOMPARE(SettingsService().load_active_file(), first);
        QVERIFY(SettingsService().load_split_view());
        // Whole pixels and the splitter's handle keep the share from being exactly 0.6, so
        // anything between 0.58 and 0.62 passes.
        QVERIFY(std::abs(SettingsService().load_split_ratio() - 0.6) < 0.02);

        // Without the request, as in every other test: today's size.
        const auto plain = make_window();
        QCOMPARE(plain->size(), QSize(1200, 800));

        const auto window = make_window();
        // Restored before the window is shown, so it appears at its kept size at once; the check
        // that follows does not wait.
        window->restore_window_layout();
        QCOMPARE(window->size(), size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The documents may reopen only after the event loop has run, so the count is polled. The
        // cast gives both sides the same type, which QCOMPARE requires.
        QTRY_COMPARE(window->open_editors().size(), std::size_t(2));
        EditorSubWindow* front = window->editor_for(first);
        QTRY_COMPARE(window->mdi_area()->activeSubWindow(),
                     qobject_cast<QMdiSubWindow*>(front->parentWidget()));
        QVERIFY(front->split_mode());
        QTRY_VERIFY(std::abs(front->split_ratio() - 0.6) < 0.02);
        // Only the first document was split by hand, but the split view is kept as one setting and
        // so applies to both after the restart.
        QVERIFY(window->editor_for(second)->split_mode());
    }

    // The theme reaches the open documents' colours and the empty area.
    void theme_reaches_documents_and_area() {
        QTemporaryDir dir;
        const QString path = canonical_path(dir.path()) + QStringLiteral("/t.md");
        write_bytes(path, "# T\n");
        const auto window = make_window();
        const QBrush light_area = window->mdi_area()->background();
        window->open_file(path);
        const QTextDocument* document = window->editor_for(path)->editor()->document();
        // Highlighting is kept in the block layout's extra formats and not in the text's own
        // character format. value(0) gives a default entry when there are none, so a missing
        // colour fails the comparison instead of reading past the list.
        const auto heading = [document] {
            return document->firstBlock().layout()->formats().value(0).format.foreground().color();
        };
        QCOMPARE(heading(),
                 *syntax_colour(MarkdownStyle::heading1, QStringLiteral("light")).foreground);
        auto* toggle = window->findChild<QAction*>(QStringLiteral("action_theme_dark"));
        toggle->setChecked(true);
        QCOMPARE(heading(),
                 *syntax_colour(MarkdownStyle::heading1, QStringLiteral("dark")).foreground);
        QCOMPARE(window->mdi_area()->background().color(),
                 *document_area_background(QStringLiteral("dark")));
        // Lightness runs from 0 to 255. This holds the area to being dark even if the colour named
        // in the theme were changed.
        QVERIFY(window->mdi_area()->background().color().lightness() < 40);
        toggle->setChecked(false);
        QCOMPARE(heading(),
                 *syntax_colour(MarkdownStyle::heading1, QStringLiteral("light")).foreground);
        // Compares the whole brush with the one taken before the switch, so going back must
        // restore the original background and not just a similar colour.
        QCOMPARE(window->mdi_area()->background(), light_area);
    }

    // Started in the dark theme and switched to the light one, every part of
    // the window takes the light colours, the documents' tree included.
    void switching_from_dark_reaches_every_widget() {
        // The theme is applied before the window exists, as in a start with the dark theme, so its
        // widgets take the dark colours while they are built.
        apply_theme(app(), QStringLiteral("dark"));
        const auto window = make_window(prefs_with(QStringLiteral("dark"), QStringLiteral("tabbed")));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->findChild<QAction*>(QStringLiteral("action_theme_dark"))->setChecked(false);
        // The style's standard palette gives the expected light colours without asking the
        // application's palette, which is part of what is being tested.
        const QColor base = QApplication::style()->standardPalette().color(QPalette::Base);
        QCOMPARE(window->tree()->palette().color(QPalette::Base), base);
        // The viewport is the widget that paints the rows, and a palette set on it would hold
        // there even when the tree around it had changed, so both are checked.
        QCOMPARE(window->tree()->viewport()->palette().color(QPalette::Base), base);
        QCOMPARE(window->dock()->palette().color(QPalette::WindowText),
                 QApplication::style()->standardPalette().color(QPalette::WindowText));
    }

    void close_all_and_exit() {
        const auto window = make_window();
        window->show();
        for (int i = 0; i < 3; ++i) {
            window->mdi_area()->addSubWindow(new QTextEdit)->show();
        }
        window->findChild<QAction*>(QStringLiteral("action_close_all"))->trigger();
        // Closed sub-windows may leave the list only when the event loop deletes them, so the
        // count is polled, not read once.
        QTRY_COMPARE(window->mdi_area()->subWindowList().size(), 0);
        // No document is left and no dialog is scripted, so the window is expected to go without a
        // question.
        window->findChild<QAction*>(QStringLiteral("action_exit"))->trigger();
        QVERIFY(!window->isVisible());
    }

};

// The class is declared in a source file, so the code that moc makes for its Q_OBJECT must be
// included here, after the class is complete.
TAVRIN_TEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
