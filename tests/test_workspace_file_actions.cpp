// The workspace tree's file operations: new Markdown file, new folder,
// rename and delete, and what they do to the documents open on those files.
#include "scripted_dialogs.h"
#include "services/autosave.h"
#include "services/settings.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/dialogs.h"
#include "ui/editor_subwindow.h"
#include "ui/file_model.h"
#include "ui/main_window.h"
#include "ui/workspace/workspace_file_actions.h"
#include "window_helpers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

using namespace tavrin;
using tavrin::testing::make_window;
using tavrin::testing::open_keys;
using tavrin::testing::read_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::type;
using tavrin::testing::write_bytes;

// Checks creating, renaming and deleting files and folders from the workspace tree, and how open
// editors follow. Each test queues its dialog answers first and then calls the window's tree
// operations; the prompts are checked afterwards by their index, so a prompt too many or too few
// shifts all later ones. After an operation the tests compare the disk, the window's list of open
// keys and the editors themselves, since a rename or deletion has to keep these three in step.
class TestWorkspaceFileActions : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    // Renewed before each test and each data row, which lets the tests rename and delete in it
    // without regard to one another.
    QString root_;

    QString path(const QString& name) const { return root_ + QLatin1Char('/') + name; }

    // Hands over a window already opened on root_; tests that need other steps first call
    // make_window() and open the folder themselves.
    std::unique_ptr<MainWindow> open_workspace() { return tavrin::testing::open_workspace(root_); }

private Q_SLOTS:
    void init() {
        root_ = tavrin::testing::fresh_small_workspace(temp_.path());
    }

    void target_folder_data() {
        QTest::addColumn<bool>("workspace");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("folder");
        // Here the folder column is not compared: without a workspace the test only checks that no
        // target comes back.
        QTest::newRow("no workspace: nowhere") << false << "" << "";
        QTest::newRow("nothing chosen: the workspace") << true << "" << ".";
        QTest::newRow("a folder: inside it") << true << "sub" << "sub";
        QTest::newRow("a file: beside it") << true << "sub/c.md" << "sub";
        QTest::newRow("a file of the top: the workspace") << true << "a.md" << ".";
    }

    // The test bears the name of the function it checks, so the call below must be qualified;
    // inside the class the plain name would find this slot.
    void target_folder() {
        QFETCH(bool, workspace);
        QFETCH(QString, chosen);
        QFETCH(QString, folder);
        const std::optional<QString> root = workspace ? std::optional(root_) : std::nullopt;
        // An empty choice in the rows is passed as no value at all, not as the path of the root
        // with a trailing slash.
        const std::optional<QString> target = tavrin::target_folder(
            root, chosen.isEmpty() ? std::nullopt : std::optional(path(chosen)));
        QCOMPARE(target.has_value(), workspace);
        if (target) {
            // Both sides are made canonical because the rows write the root as ".", which gives a
            // path ending in "/." that would differ as a string.
            QCOMPARE(QDir(*target).canonicalPath(), QDir(path(folder)).canonicalPath());
        }
    }

    void new_markdown_names_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("created");
        QTest::newRow("extension added") << "" << "notas" << "notas.md";
        QTest::newRow("upper-case extension kept") << "" << "notas.MD" << "notas.MD";
        QTest::newRow("markdown kept") << "" << "notas.markdown" << "notas.markdown";
        // Only .md and .markdown count as Markdown extensions, in either case. Another suffix is
        // taken as part of the name, so notas.txt becomes notas.txt.md.
        QTest::newRow("other extension gains .md") << "" << "notas.txt" << "notas.txt.md";
        QTest::newRow("trimmed") << "" << "  espacios  " << "espacios.md";
        QTest::newRow("on a file: beside it") << "sub/c.md" << "d" << "sub/d.md";
        QTest::newRow("on a folder: inside it") << "sub" << "e" << "sub/e.md";
        // The typed separator is kept as a path below the target folder, so sub/f lands in the
        // existing sub.
        QTest::newRow("separator makes a subfolder path") << "" << "sub/f" << "sub/f.md";
    }

    void new_markdown_names() {
        QFETCH(QString, target);
        QFETCH(QString, typed);
        QFETCH(QString, created);
        const auto window = make_window();
        window->open_directory_path(root_);
        ScriptedDialogs dialogs;
        dialogs.answer_text(typed);
        window->tree_new_markdown(target.isEmpty() ? std::optional<QString>()
                                                   : std::optional<QString>(path(target)));
        QCOMPARE(dialogs.asked()[0].text, QStringLiteral("Nombre del archivo Markdown"));
        // The created file is empty and is opened at once, so its key is the only one in the list
        // below.
        QVERIFY(QFileInfo(path(created)).isFile());
        QCOMPARE(QFileInfo(path(created)).size(), 0);
        QCOMPARE(open_keys(*window), QStringList{path(created)});
    }

    void new_items_refused() {
        const auto window = make_window();
        window->open_directory_path(root_);
        // A folder with a Markdown name: the check for an existing item must look at folders as
        // well as files.
        QVERIFY(QDir(root_).mkdir(QStringLiteral("carpeta.md")));
        // Taken after the folder above is made, so any difference later comes from the refused
        // operations alone.
        const QStringList before = QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        ScriptedDialogs dialogs;
        // The prompts run as follows: 0 is the blank name, 1 the cancelled box, 2 carpeta.md with
        // its message as 3, 4 is sub with its message as 5, and 6 is nueva/honda. Blank and
        // cancelled names are dropped without a message; if either raised one, the indexes below
        // would no longer fit.
        dialogs.answer_text(QStringLiteral("   "))
            .answer_text(std::nullopt)
            .answer_text(QStringLiteral("carpeta.md"))
            .answer(QMessageBox::Ok)
            .answer_text(QStringLiteral("sub"))
            .answer(QMessageBox::Ok)
            .answer_text(QStringLiteral("nueva/honda"));
        window->tree_new_markdown(std::nullopt);
        window->tree_new_markdown(std::nullopt);
        window->tree_new_markdown(std::nullopt);
        QCOMPARE(dialogs.asked()[3].text, QStringLiteral("El archivo ya existe."));
        window->tree_new_folder(std::nullopt);
        QCOMPARE(dialogs.asked()[4].text, QStringLiteral("Nombre de la carpeta"));
        QCOMPARE(dialogs.asked()[5].text, QStringLiteral("La carpeta ya existe."));
        // The comparison comes before the last call, which does create something.
        QCOMPARE(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        window->tree_new_folder(std::nullopt);
        // Both levels were missing, so a new folder's name may hold a path whose parents are made
        // along with it.
        QVERIFY(QFileInfo(path(QStringLiteral("nueva/honda"))).isDir());
        // Unlike a new Markdown file, a new folder opens no editor.
        QVERIFY(window->open_editors().empty());
    }

    void rename_refiles_open_editor() {
        const auto window = make_window();
        window->open_directory_path(root_);
        window->open_file(path(QStringLiteral("a.md")));
        window->open_file(path(QStringLiteral("B.md")));
        EditorSubWindow* editor = window->editor_for(path(QStringLiteral("a.md")));
        // An index of the file system model, not of the tree's proxy: that is the kind
        // tree_rename() takes here.
        const QModelIndex index = window->fs_model()->index(path(QStringLiteral("a.md")));
        ScriptedDialogs dialogs;
        // The same name and the blank one end without a message, so the taken name is prompt 2,
        // its message 3 and the last rename 4.
        dialogs.answer_text(QStringLiteral("a.md"))
            .answer_text(QStringLiteral(" "))
            .answer_text(QStringLiteral("B.md"))
            .answer(QMessageBox::Ok)
            .answer_text(QStringLiteral("z"));
        window->tree_rename(index); // same name
        QCOMPARE(dialogs.asked()[0].text, QStringLiteral("Nuevo nombre"));
        // The box starts with the name, its base name selected.
        QCOMPARE(dialogs.asked()[0].initial, QStringLiteral("a.md"));
        // The count of selected characters: the base name of a.md is one letter long, which leaves
        // the extension out of what typing replaces.
        QCOMPARE(dialogs.asked()[0].selected, 1);
        window->tree_rename(index); // blank
        window->tree_rename(index); // taken
        QCOMPARE(dialogs.asked()[3].text, QStringLiteral("Ya existe un archivo/carpeta con ese nombre."));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("a.md"))));
        window->tree_rename(index); // typed without its extension, which it keeps
        QVERIFY(QFileInfo::exists(path(QStringLiteral("z.md"))));
        // The renamed entry is filed again at the end: a.md was opened first, but its new key z.md
        // stands after B.md.
        QCOMPARE(open_keys(*window), (QStringList{path(QStringLiteral("B.md")), path(QStringLiteral("z.md"))}));
        QCOMPARE(editor->windowTitle(), QStringLiteral("z.md"));

        // Opening the new name finds the same sub-window; saving writes it.
        window->open_file(path(QStringLiteral("z.md")));
        // Still two sub-windows, so the open under the new name found the existing editor instead
        // of making a second one.
        QCOMPARE(window->mdi_area()->subWindowList().size(), 2);
        type(*editor, QStringLiteral("x"));
        editor->save();
        // Saving must not bring the old file back, which it would if the editor still held its
        // former path.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("a.md"))));
        QCOMPARE(read_bytes(path(QStringLiteral("z.md"))), QByteArray("x# A\n"));
        // Closing it later takes out the entry under its new name.
        qobject_cast<QMdiSubWindow*>(editor->parentWidget())->close();
        QCOMPARE(open_keys(*window), QStringList{path(QStringLiteral("B.md"))});
    }

    // The real text dialog selects what it is asked to, not its whole text.
    void rename_box_selects_base_name() {
        // Setting null puts the real dialogs in place of the test provider and gives back the one
        // that was set. The guard restores it on every way out, or later tests would meet real
        // dialogs.
        DialogProvider* strict = set_dialogs(nullptr);
        const auto restore = qScopeGuard([strict] { set_dialogs(strict); });
        // text_input() blocks in the dialog's own event loop, so the checks are queued beforehand
        // and run from inside that loop.
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            // A failed QVERIFY returns from the lambda at once. The guard still closes the box
            // then; otherwise text_input() would never return and the test would hang.
            const auto close = qScopeGuard([box] {
                if (box) {
                    box->reject();
                }
            });
            QVERIFY(box);
            const auto* edit = box->findChild<QLineEdit*>();
            QVERIFY(edit);
            QTRY_COMPARE(edit->selectedText(), QStringLiteral("Tareas"));
        });
        // The last value, 6, is the length of "Tareas", the part to select. The box is rejected,
        // so no text comes back.
        QVERIFY(!dialogs().text_input(nullptr, {QStringLiteral("Tavrin"),
                                                 QStringLiteral("Nuevo nombre"),
                                                 QStringLiteral("Tareas.md"), 6}));
    }

    // The documents of a renamed folder follow it: their keys, paths, titles,
    // autosave copies, watchers, saves and "Guardar como…".
    void renamed_folder_takes_its_documents() {
        // A document two levels down shows that the whole path below the renamed folder is carried
        // over, not just its direct children.
        write_bytes(path(QStringLiteral("sub/hondo/d.md")), "d");
        const auto window = open_workspace();
        window->open_file(path(QStringLiteral("sub/c.md")));
        window->open_file(path(QStringLiteral("a.md")));
        window->open_file(path(QStringLiteral("sub/hondo/d.md")));
        EditorSubWindow* c = window->editor_for(path(QStringLiteral("sub/c.md")));
        EditorSubWindow* d = window->editor_for(path(QStringLiteral("sub/hondo/d.md")));
        type(*c, QStringLiteral("x"));
        // Makes an autosave copy under the old path, so that the rename has one to move.
        QVERIFY(c->write_autosave_now());
        ScriptedDialogs dialogs;
        // The first answer is the new folder name; the second cancels the file dialog of the
        // save_as() at the end.
        dialogs.answer_text(QStringLiteral("nueva")).answer_file(QString());
        window->tree_rename(window->fs_model()->index(path(QStringLiteral("sub"))));
        QCOMPARE(dialogs.asked()[0].selected, 3); // a folder's whole name

        const QString moved_c = path(QStringLiteral("nueva/c.md"));
        const QString moved_d = path(QStringLiteral("nueva/hondo/d.md"));
        // The two moved documents are filed again after a.md, which was opened between them, and
        // keep their order with each other.
        QCOMPARE(open_keys(*window), (QStringList{path(QStringLiteral("a.md")), moved_c, moved_d}));
        // The stored list of open files is already up to date, so the next start looks for the
        // documents at their new paths.
        QCOMPARE(SettingsService().load_open_files(), open_keys(*window));
        QCOMPARE(c->file_path(), moved_c);
        QCOMPARE(d->file_path(), moved_d);
        QCOMPARE(c->windowTitle(), QStringLiteral("c.md *"));
        QCOMPARE(window->editor_for(moved_d), d);
        const AutosaveService autosave;
        // The typed x before the file's c gives "xc". The copy is found under the new path and no
        // longer under the old one, so it has been moved and not doubled.
        QCOMPARE(autosave.read_autosave(moved_c), std::optional<QString>(QStringLiteral("xc")));
        QVERIFY(!autosave.read_autosave(path(QStringLiteral("sub/c.md"))));

        // The watcher looks at the new place.
        write_bytes(moved_d, "fuera");
        // d has no unsaved changes, so a change of its file from outside is loaded into the
        // editor; retried, since the watcher reports it late.
        QTRY_COMPARE(d->text(), QStringLiteral("fuera"));
        c->save();
        QCOMPARE(read_bytes(moved_c), QByteArray("xc"));
        // Checked after the save, which would have made trouble visible if the editor still wrote
        // to the old folder.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("sub"))));
        c->save_as(); // proposed in the new folder; cancelled
        QCOMPARE(dialogs.asked()[1].text, moved_c);
    }

    // The documents of a deleted folder stay open, marked unsaved at once:
    // their text now lives only in their editors.
    void deleted_folder_leaves_its_documents_unsaved() {
        const auto window = open_workspace();
        window->open_file(path(QStringLiteral("sub/c.md")));
        window->open_file(path(QStringLiteral("a.md")));
        EditorSubWindow* c = window->editor_for(path(QStringLiteral("sub/c.md")));
        EditorSubWindow* a = window->editor_for(path(QStringLiteral("a.md")));
        ScriptedDialogs dialogs;
        // One answer is enough: the deletion is confirmed, and the editor on the deleted file
        // raises no prompt of its own.
        dialogs.answer(QMessageBox::Yes);
        window->tree_delete(path(QStringLiteral("sub")));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("sub"))));
        QVERIFY(c->is_modified());
        QCOMPARE(c->windowTitle(), QStringLiteral("c.md *"));
        // The message gives the full path of the document, while the title above shows only the
        // file's name.
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("%1 ya no existe en disco: su texto sigue en el editor, sin "
                                "guardar.")
                     .arg(path(QStringLiteral("sub/c.md"))));
        // A document outside the deleted folder is left as it was.
        QVERIFY(!a->is_modified());
        // Both keys stay, in the order of opening. This differs from deleting a single open file,
        // which takes its key out of the list.
        QCOMPARE(open_keys(*window),
                 (QStringList{path(QStringLiteral("sub/c.md")), path(QStringLiteral("a.md"))}));
        QCOMPARE(window->mdi_area()->subWindowList().size(), 2);
    }

    void delete_asks_and_closes_editors() {
        const auto window = make_window();
        window->show();
        window->open_directory_path(root_);
        window->open_file(path(QStringLiteral("a.md")));
        type(*window->editor_for(path(QStringLiteral("a.md"))), QStringLiteral("x"));
        ScriptedDialogs dialogs;
        // In order: No keeps sub, Yes deletes a.md, Cancel answers the prompt of its modified
        // editor, and the last Yes deletes sub.
        dialogs.answer(QMessageBox::No)
            .answer(QMessageBox::Yes)
            .answer(QMessageBox::Cancel)
            .answer(QMessageBox::Yes);
        window->tree_delete(path(QStringLiteral("sub")));
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("¿Borrar sub?\n\nSe borrará la carpeta y todo su contenido."));
        QCOMPARE(dialogs.asked()[0].buttons, QMessageBox::Yes | QMessageBox::No);
        // No is the default, so pressing Enter by habit deletes nothing.
        QCOMPARE(dialogs.asked()[0].default_button, QMessageBox::No);
        QVERIFY(QFileInfo::exists(path(QStringLiteral("sub/c.md"))));

        window->tree_delete(path(QStringLiteral("a.md")));
        QCOMPARE(dialogs.asked()[1].text, QStringLiteral("¿Borrar a.md?"));
        QCOMPARE(dialogs.asked()[1].default_button, QMessageBox::No);
        // The file is gone although the editor's prompt was cancelled: that prompt decides about
        // the editor, not about the deletion.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("a.md"))));
        // The editor's own prompt came next; Cancel keeps it open but unfiled.
        QCOMPARE(dialogs.asked()[2].text, QStringLiteral("Hay cambios sin guardar en a.md. ¿Guardar?"));
        QVERIFY(window->open_editors().empty());
        QCOMPARE(window->mdi_area()->subWindowList().size(), 1);

        window->tree_delete(path(QStringLiteral("sub")));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("sub"))));
        window->tree_delete(root_); // the workspace itself: silently nothing
        QVERIFY(QFileInfo::exists(root_));
        // Four prompts in all: the refused and the confirmed deletion of sub, that of a.md and its
        // editor's question. The call on the root added none.
        QCOMPARE(dialogs.asked().size(), 4);
    }
};

TAVRIN_TEST_MAIN(TestWorkspaceFileActions)
#include "test_workspace_file_actions.moc"
