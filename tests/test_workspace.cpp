// The workspace tree: opening folders, its model, keys, menu and watcher, close all, quitting.
#include "services/autosave.h"
#include "services/settings.h"
#include "services/text_file.h"
#include "ui/dialogs.h"
#include "ui/editor_subwindow.h"
#include "ui/file_model.h"
#include "ui/main_window.h"

#include "scripted_dialogs.h"
#include "test_files.h"
#include "test_main.h"
#include "window_helpers.h"

#include <QAbstractFileIconProvider>
#include <QAbstractProxyModel>
#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

using namespace tavrin;
using tavrin::testing::read_bytes;
using tavrin::testing::write_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::make_window;
using tavrin::testing::open_keys;
using tavrin::testing::texts;
using tavrin::testing::type;

namespace {

// Drives the main window through its public calls, actions, keys and signals, and checks what the
// workspace tree, the editors, the settings and the files on disk show afterwards. Each test
// starts from a new small workspace made in init(), opens a window on it and scripts in advance
// the answers that the dialogs will give, so a prompt is checked by its place in the order asked.
// The tree shows a sorting proxy over the file system model, so the helpers map indexes between
// the two. Loading, layout and closing may finish after a call returns; such results are polled
// with the QTRY macros.
void trigger(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    // QFAIL records the failure and returns from this helper only; the calling test goes on with
    // its next line.
    QFAIL(qPrintable(QStringLiteral("no entry ") + text));
}

// Counts what the tree's model asks of the provider behind its cache.
class CountingIconProvider : public QAbstractFileIconProvider {
public:
    // Both overrides count before handing over to Qt's provider, so a test can tell an answer
    // taken from a cache from one asked anew.
    QIcon icon(const QFileInfo& info) const override {
        ++asked;
        return QAbstractFileIconProvider::icon(info);
    }
    QString type(const QFileInfo& info) const override {
        ++asked;
        return QAbstractFileIconProvider::type(info);
    }
    // Mutable because the overrides that raise it are const. Icons and type names share the one
    // count.
    mutable int asked = 0;
};

// The path of the tree's current item.
QString current_path(const MainWindow& window) {
    // The tree's current index belongs to the proxy, so it is mapped to the source model before
    // that model is asked for a path.
    return window.fs_model()->filePath(window.source_index(window.tree()->currentIndex()));
}

// The names of the tree's rows below a folder, in the order shown.
QStringList row_names(const MainWindow& window, const QString& folder) {
    // Reads the proxy rather than the file system model, since only the proxy's rows have the
    // shown order. A folder that is still loading gives a short list, so callers compare it with a
    // retry.
    const QAbstractItemModel* model = window.tree()->model();
    const QModelIndex parent = window.tree_index(folder);
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        names.append(model->index(row, 0, parent).data().toString());
    }
    return names;
}

// Sets the default locale while it lives.
class DefaultLocale {
public:
    // Members are initialised before this body runs, so before_ has already taken the old default
    // when the new one is set.
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(before_); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    // Default-constructed, which in Qt means a copy of the default locale at that moment. It must
    // stay without an initialiser that depends on the new locale, or the destructor would restore
    // the wrong one.
    const QLocale before_;
};

// QIcon has no comparison of its own, so two icons are compared by their pixels, drawn at one
// fixed size.
QImage icon_image(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage();
}

} // namespace

// Qt Test runs the private slots in order of declaration, with init() before and cleanup() after
// each one, and again for each row of a data-driven test. A slot whose name ends in _data supplies
// rows to the test named before the suffix. Helpers are kept out of the slots section, or they
// would be run as tests.
class TestWorkspace : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    // Set again by init() for every test, so no test sees files that another one wrote through it.
    QString root_;

    // Joined with a plain slash, the separator Qt uses in its paths on every platform, so the
    // result can be compared as a string with the window's editor keys.
    QString path(const QString& name) const { return root_ + QLatin1Char('/') + name; }

    std::unique_ptr<MainWindow> open_workspace() { return tavrin::testing::open_workspace(root_); }

private Q_SLOTS:
    // The tests count on finding a.md, B.md and sub/c.md in this workspace. They may delete or
    // rename them freely, as the next test gets its own.
    void init() {
        root_ = tavrin::testing::fresh_small_workspace(temp_.path());
    }

    // Runs even when a test has failed halfway. The opener set in the context menu test holds a
    // reference to a local variable of that test, so it must not outlive it.
    void cleanup() { set_url_opener_for_testing({}); }

    // Of three open editors only B.md is modified, so closing all asks once. Cancel keeps that one
    // editor and does not hold back the other two, whichever side of it they were opened on.
    void close_all_asks_each_modified_editor() {
        const auto window = make_window();
        window->show();
        window->open_file(path(QStringLiteral("a.md")));
        window->open_file(path(QStringLiteral("B.md")));
        window->open_file(path(QStringLiteral("sub/c.md")));
        type(*window->editor_for(path(QStringLiteral("B.md"))), QStringLiteral("cambio"));
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Cancel);
        window->findChild<QAction*>(QStringLiteral("action_close_all"))->trigger();
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].text, QStringLiteral("Hay cambios sin guardar en B.md. ¿Guardar?"));
        // Retried so that the event loop can take the closed sub-windows out of the area before
        // they are counted.
        QTRY_COMPARE(window->mdi_area()->subWindowList().size(), 1);
        QCOMPARE(open_keys(*window), QStringList{path(QStringLiteral("B.md"))});
    }

    // Text typed but not saved must survive a quit without a prompt and without touching the file,
    // and be offered again when the file is next opened.
    void quitting_keeps_unsaved_text() {
        // Stored before the window is made, with the first argument false, so that keeping the
        // text on quitting is not shown to depend on autosave being on.
        SettingsService().save_autosave_settings(false, 8000);
        {
            // The inner scope destroys this window before the second one is made, as between two
            // runs. No answers are scripted here: quitting is expected to ask nothing.
            const auto window = make_window();
            window->show();
            window->open_file(path(QStringLiteral("a.md")));
            type(*window->editor_for(path(QStringLiteral("a.md"))), QStringLiteral("sin guardar "));
            window->findChild<QAction*>(QStringLiteral("action_exit"))->trigger();
            QVERIFY(!window->isVisible());
        }
        // The file still holds its old text, so what the second window recovers cannot have come
        // from it.
        QCOMPARE(read_bytes(path(QStringLiteral("a.md"))), QByteArray("# A\n"));
        const auto window = make_window();
        ScriptedDialogs dialogs;
        // Yes takes up the kept text. Typing went in at the start, so "sin guardar " before "#
        // A\n" gives the text expected below.
        dialogs.answer(QMessageBox::Yes);
        window->open_file(path(QStringLiteral("a.md")));
        QCOMPARE(dialogs.asked().size(), 1);
        EditorSubWindow* editor = window->editor_for(path(QStringLiteral("a.md")));
        QCOMPARE(editor->editor()->toPlainText(), QStringLiteral("sin guardar # A\n"));
        QVERIFY(editor->is_modified());
        // Marked unsaved at once: the text is not what the file holds.
        QCOMPARE(editor->windowTitle(), QStringLiteral("a.md *"));
    }

    // The hint has one text without a workspace and another with one, and shows only while no
    // document is open. The test walks through these states first with tabs and then with floating
    // sub-windows.
    void empty_area_hint() {
        const auto window = make_window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* hint = window->findChild<QLabel*>(QStringLiteral("document_area_hint"));
        QVERIFY(hint != nullptr);
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(),
                 QStringLiteral("Abre un directorio para empezar: Archivo → Abrir directorio…"));
        // Centred in the area, whole.
        QWidget* area = window->mdi_area()->viewport();
        QVERIFY(area->rect().contains(hint->geometry()));
        // The length adds the horizontal and vertical distances, so 2 allows one pixel of rounding
        // in each direction.
        QVERIFY((hint->geometry().center() - area->rect().center()).manhattanLength() <= 2);
        // A width below the size hint would mean that the text is cut or squeezed, even if the
        // label lies inside the area.
        QVERIFY(hint->width() >= hint->sizeHint().width());

        window->open_directory_path(root_);
        QCOMPARE(hint->text(),
                 QStringLiteral("Abre un documento con doble clic en el panel «Documentos»."));
        window->open_file(path(QStringLiteral("a.md")));
        QTRY_VERIFY(!hint->isVisible());
        window->open_file(path(QStringLiteral("B.md")));
        // The sub-window is the editor's parent and is what has to be closed. B.md is still open,
        // so closing one document must not bring the hint back.
        qobject_cast<QMdiSubWindow*>(window->editor_for(path(QStringLiteral("a.md")))->parentWidget())
            ->close();
        // Lets pending events run first. Without it the check could pass merely because a late
        // reaction to the close had not happened yet.
        QTest::qWait(0);
        QVERIFY(!hint->isVisible());
        window->mdi_area()->closeAllSubWindows();
        QTRY_VERIFY(hint->isVisible());
        // It stays in the middle as the window changes size.
        window->resize(1500, 900);
        QTRY_VERIFY((hint->geometry().center() - area->rect().center()).manhattanLength() <= 2);
        // In the floating mode too.
        window->toggle_mdi_tabs(false);
        window->open_file(path(QStringLiteral("a.md")));
        QTRY_VERIFY(!hint->isVisible());
        window->mdi_area()->closeAllSubWindows();
        QTRY_VERIFY(hint->isVisible());
    }

    void opening_folders() {
        {
            // This first window stands for one run of the program; leaving the scope ends it, and
            // what it stored is then read by the next one.
            const auto window = make_window();
            ScriptedDialogs dialogs;
            // Answers are used in the order of the calls below: the message box of the reopening
            // is prompt 0, the cancelled folder choice is 1 and the chosen folder is 2.
            dialogs.answer(QMessageBox::Ok).answer_file(QString()).answer_file(root_ + QStringLiteral("/sub/.."));
            window->reopen_last_directory();
            QCOMPARE(dialogs.asked()[0].text, QStringLiteral("No hay ninguna carpeta previa guardada."));
            window->open_directory(); // cancelled
            QVERIFY(!window->workspace_root());
            window->findChild<QAction*>(QStringLiteral("action_open_dir"))->trigger();
            QCOMPARE(dialogs.asked()[2].title, QStringLiteral("Selecciona un directorio"));
            // The folder was chosen as root/sub/.. but is kept as root itself, so the same folder
            // reached by another spelling has one path.
            QCOMPARE(window->workspace_root(), std::optional<QString>(root_));
            QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Directorio: %1").arg(root_));
            QCOMPARE(window->preferences().last_directory(), std::optional<QString>(root_));
            QCOMPARE(window->tree()->rootIndex(), window->tree_index(root_));
            QVERIFY(window->watched_folders().contains(root_));
            QVERIFY(window->watched_folders().contains(path(QStringLiteral("sub"))));
        }
        // The next start opens the stored folder again.
        const auto window = make_window(SettingsService().load_preferences());
        QCOMPARE(window->workspace_root(), std::optional<QString>(root_));

        // A stored folder that has gone is not opened, and reopening says so.
        QDir(root_).removeRecursively();
        // The preferences are loaded anew and still name the removed folder.
        const auto later = make_window(SettingsService().load_preferences());
        QVERIFY(!later->workspace_root());
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        later->findChild<QAction*>(QStringLiteral("action_reopen_last_dir"))->trigger();
        // This differs from the text for no stored folder above: the stored path is kept although
        // its folder has gone, which lets the window tell the two cases apart.
        QCOMPARE(dialogs.asked()[0].text, QStringLiteral("La última carpeta ya no existe."));
    }

    void dock_and_model() {
        const auto window = make_window();
        QDockWidget* dock = window->dock();
        QCOMPARE(dock->windowTitle(), QStringLiteral("Documentos"));
        // An exact comparison: the dock can be moved, but neither closed nor floated.
        QCOMPARE(dock->features(), QDockWidget::DockWidgetMovable);
        QCOMPARE(window->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
        QVERIFY(window->tree()->isHeaderHidden());
        QCOMPARE(window->tree()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!window->fs_model()->isReadOnly());
        QCOMPARE(window->fs_model()->nameFilters(),
                 (QStringList{QStringLiteral("*.md"), QStringLiteral("*.markdown")}));
        // False makes the model hide the files that do not match the filters; true would leave
        // them in the tree, greyed out.
        QVERIFY(!window->fs_model()->nameFilterDisables());
        // Without a workspace there is no menu, and the tree is empty.
        QVERIFY(window->build_tree_context_menu(QPoint(5, 5)) == nullptr);
        // Before a folder is opened either no model or an empty one will do; the test does not fix
        // which.
        QVERIFY(window->tree()->model() == nullptr || window->tree()->model()->rowCount() == 0);
        window->open_directory_path(root_);
        const auto* order = qobject_cast<QAbstractProxyModel*>(window->tree()->model());
        QVERIFY(order != nullptr);
        // Since a proxy stands between the two, an index of the tree must be mapped with
        // source_index() before it is used on fs_model(), and tree_index() gives indexes for the
        // tree.
        QCOMPARE(order->sourceModel(), window->fs_model());
    }

    // In a dock of the default width the names were cut ("README.…").
    void tree_shows_whole_names() {
        write_bytes(path(QStringLiteral("README.md")), "r");
        write_bytes(path(QStringLiteral("un nombre bastante largo.md")), "l");
        const auto window = open_workspace();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTreeView* tree = window->tree();
        QCOMPARE(tree->header()->sectionResizeMode(0), QHeaderView::ResizeToContents);
        QCOMPARE(tree->header()->visualIndex(0), 0);
        for (const QString& name :
             {QStringLiteral("README.md"), QStringLiteral("un nombre bastante largo.md")}) {
            // Looked up at each try: the model sorts its rows after loading them.
            const auto item = [&] { return window->tree_index(path(name)); };
            // What the item needs to be drawn whole, icon and margins included.
            const auto needed = [&] {
                // initFrom() takes the font metrics, palette and state from the tree but sets no
                // icon size, so that is filled in below; without it the needed width would leave
                // out the icon.
                QStyleOptionViewItem option;
                option.initFrom(tree);
                const int icon =
                    tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
                option.decorationSize = QSize(icon, icon);
                return tree->itemDelegate()->sizeHint(option, item()).width();
            };
            // The row has no valid rectangle until the model has loaded the folder and the view
            // has laid it out.
            QTRY_VERIFY(tree->visualRect(item()).isValid());
            // Guards the next check: a size hint no wider than the bare text would lack icon and
            // margins and prove too little.
            QVERIFY(needed() > tree->fontMetrics().horizontalAdvance(name));
            QTRY_VERIFY2(tree->visualRect(item()).width() >= needed(),
                         qPrintable(QStringLiteral("%1: %2 < %3")
                                        .arg(name)
                                        .arg(tree->visualRect(item()).width())
                                        .arg(needed())));
        }
    }

    void double_click_opens_files_only() {
        const auto window = open_workspace();
        QTreeView* tree = window->tree();
        // The signal is emitted directly with an index of the tree's model, as the view itself
        // does, so no mouse position is involved. A folder must open no editor.
        Q_EMIT tree->doubleClicked(window->tree_index(path(QStringLiteral("sub"))));
        QVERIFY(window->open_editors().empty());
        Q_EMIT tree->doubleClicked(window->tree_index(path(QStringLiteral("B.md"))));
        QCOMPARE(open_keys(*window), QStringList{path(QStringLiteral("B.md"))});
    }

    // The menu is the one of the row under the pointer, and its entries act
    // through the window's own file operations.
    void context_menu_acts_through_the_window() {
        const auto window = open_workspace();
        QTreeView* tree = window->tree();
        const QModelIndex item = window->tree_index(path(QStringLiteral("a.md")));
        // The menu is found by position, so the row needs a real rectangle before its centre is of
        // use.
        QTRY_VERIFY(tree->visualRect(item).isValid());
        const auto on_item = window->build_tree_context_menu(tree->visualRect(item).center());
        QVERIFY(on_item != nullptr);
        // A point below the rows is no item.
        const auto on_space =
            window->build_tree_context_menu(QPoint(5, tree->viewport()->height() - 2));
        // Empty space offers only what needs no item: the two creations and the refresh.
        QCOMPARE(texts(on_space->actions()),
                 (QStringList{"Nuevo Markdown…", "Nueva carpeta…", "---", "Refrescar"}));

        QUrl opened;
        // Replaces the system's opener, so that no file manager starts, and keeps the address for
        // the check.
        set_url_opener_for_testing([&opened](const QUrl& url) { opened = url; });
        trigger(on_item.get(), QStringLiteral("Abrir ubicación"));
        // For a file the location is its folder: a.md lies at the top, so the workspace root is
        // opened.
        QCOMPARE(opened, QUrl::fromLocalFile(root_));
    }

    // With the tree focused: Enter opens the current file, F2 renames it,
    // Delete asks to delete it.
    void tree_keys() {
        const auto window = open_workspace();
        window->activateWindow();
        // Keyboard focus is given only in an active window, so this comes before the focus is set
        // and checked.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTreeView* tree = window->tree();
        tree->setFocus();
        QTRY_VERIFY(tree->hasFocus());
        tree->setCurrentIndex(window->tree_index(path(QStringLiteral("B.md"))));
        ScriptedDialogs dialogs;
        // The rename is cancelled and the deletion refused, so B.md is still there under its name
        // for the Return key at the end.
        dialogs.answer_text(std::nullopt).answer(QMessageBox::No);
        QTest::keyClick(tree, Qt::Key_F2);
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].initial, QStringLiteral("B.md"));
        QTest::keyClick(tree, Qt::Key_Delete);
        QCOMPARE(dialogs.asked().size(), 2);
        QCOMPARE(dialogs.asked()[1].text, QStringLiteral("¿Borrar B.md?"));
        QVERIFY(window->open_editors().empty());
        // The prompts may have moved the focus, so it is set again before the last key.
        tree->setFocus();
        QTRY_VERIFY(tree->hasFocus());
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(open_keys(*window), QStringList{path(QStringLiteral("B.md"))});
    }

    void tree_follows_active_document() {
        const auto window = open_workspace();
        window->open_file(path(QStringLiteral("a.md")));
        window->open_file(path(QStringLiteral("sub/c.md")));
        // The tree follows with a delay, so the current path is retried.
        QTRY_COMPARE(current_path(*window), path(QStringLiteral("sub/c.md")));
        // The folder has to be expanded as well, or the current item would be hidden inside it.
        QVERIFY(window->tree()->isExpanded(window->tree_index(path(QStringLiteral("sub")))));
        window->open_file(path(QStringLiteral("a.md"))); // brings it forward
        QTRY_COMPARE(current_path(*window), path(QStringLiteral("a.md")));
    }

    // Names sort by collation even where the locale has none of its own, as
    // in the C locale of a bare system: "Índice" among the I's.
    void tree_sorts_by_collation() {
        // Set before the window is built and held to the end of the test, so the tree never sorts
        // under another default locale.
        const DefaultLocale plain(QLocale::c());
        for (const char* name : {"Tareas.md", "Índice.md", "nota10.md", "nota9.md", "zeta/z.md"}) {
            write_bytes(path(QString::fromUtf8(name)), "x");
        }
        const auto window = open_workspace();
        // Folders come first, then files with case and accents set aside: B.md follows a.md, and
        // Índice.md stands before the n's. Digits count as numbers, so nota9 comes before nota10,
        // though as plain text "1" would sort ahead of "9".
        QTRY_COMPARE(row_names(*window, root_),
                     (QStringList{"sub", "zeta", "a.md", "B.md", "Índice.md", "nota9.md",
                                  "nota10.md", "Tareas.md"}));
    }

    void watcher_follows_setting_and_cap() {
        // Stored before the window opens the folder, with the setting off, so nothing is watched
        // at first.
        SettingsService().save_tree_auto_refresh_enabled(false);
        const auto window = make_window();
        window->open_directory_path(root_);
        QVERIFY(window->watched_folders().isEmpty());
        SettingsService().save_tree_auto_refresh_enabled(true);
        for (int i = 0; i < 3; ++i) {
            QDir(root_).mkpath(QStringLiteral("d%1/e").arg(i));
        }
        // The same window opens the folder again after the setting has changed and the folders
        // exist; both are taken up without a new window.
        window->open_directory_path(root_);
        // The root, sub, d0 to d2 and the e inside each of those make 1 + 1 + 3 + 3 = 8, so nested
        // folders count too.
        QCOMPARE(window->watched_folders().size(), 8);
    }

    // The tree's icons are the file system model's own, though looked up
    // once per kind of entry; its type names are Spanish.
    void tree_icons_and_types_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        const QString markdown = QStringLiteral("Documento Markdown");
        QTest::newRow("folder") << QStringLiteral("sub") << QStringLiteral("Carpeta");
        QTest::newRow("markdown file") << QStringLiteral("a.md") << markdown;
        QTest::newRow("second file of a suffix") << QStringLiteral("B.md") << markdown;
        QTest::newRow("upper-case suffix") << QStringLiteral("C.MD") << markdown;
        QTest::newRow("long suffix") << QStringLiteral("d.markdown") << markdown;
    }
    void tree_icons_and_types() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        write_bytes(path(QStringLiteral("C.MD")), "c");
        write_bytes(path(QStringLiteral("d.markdown")), "d");
        MarkdownFileSystemModel model;
        model.set_root_path(root_);
        const QFileInfo info(path(name));
        const QAbstractFileIconProvider plain;
        // Looked up at each call, because the model loads its rows in the background and an
        // earlier index may not be valid yet.
        const auto item = [&](int column) {
            return model.index(path(name)).siblingAtColumn(column);
        };
        // Column 2 is the type column of Qt's file system model, and column 0, used for the icon
        // below, is the name.
        QTRY_COMPARE(item(2).data().toString(), type);
        QCOMPARE(icon_image(item(0).data(Qt::DecorationRole).value<QIcon>()),
                 icon_image(plain.icon(info)));
    }

    void tree_icons_asked_once_per_kind() {
        // Declared before the cache that keeps a pointer to it, so it is destroyed after it.
        CountingIconProvider counting;
        const KindIconProvider cached(&counting);
        for (const QString& name : {QStringLiteral("a.md"), QStringLiteral("B.md"),
                                    QStringLiteral("sub"), QStringLiteral("sub/c.md")}) {
            cached.icon(QFileInfo(path(name)));
            cached.type(QFileInfo(path(name)));
        }
        // One icon for the .md files and one for the folder; the type names
        // of those two kinds are the tree's own.
        QCOMPARE(counting.asked, 2);
        // A kind without a type name of its own goes to the provider behind, which raises the
        // count from 2 to 3.
        cached.type(QFileInfo(path(QStringLiteral("notas.txt"))));
        QCOMPARE(counting.asked, 3);
    }

    void refresh_keeps_current_item() {
        const auto window = open_workspace();
        // A file other than the first row, so a refresh that merely fell back to the top would be
        // noticed.
        window->tree()->setCurrentIndex(window->tree_index(path(QStringLiteral("B.md"))));
        write_bytes(path(QStringLiteral("sub/nuevo.md")), "n");
        window->refresh_workspace_tree();
        // Checked without a retry: the current item must be in place as soon as the refresh
        // returns, while the new file may turn up later.
        QCOMPARE(current_path(*window), path(QStringLiteral("B.md")));
        QTRY_VERIFY(window->fs_model()->index(path(QStringLiteral("sub/nuevo.md"))).isValid());
    }
};

// The .moc file is included after this because the class with Q_OBJECT is declared in a source
// file, and its meta-object code needs the full class.
TAVRIN_TEST_MAIN(TestWorkspace)
#include "test_workspace.moc"
