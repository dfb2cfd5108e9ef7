// The autosave copy: its ticks, the recovery offer, failures, and its fate on save, undo, rename.
#include "document_folder.h"
#include "editor_helpers.h"
#include "scripted_dialogs.h"
#include "services/autosave.h"
#include "services/settings.h"
#include "services/text_file.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QScopeGuard>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>

using namespace tavrin;
using tavrin::testing::DocumentFolder;
using tavrin::testing::read_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::type;
using tavrin::testing::write_bytes;

// The tests open real editor windows on files from dir_, while an AutosaveService of their own
// reads and writes the same store. That lets them plant a copy before a window opens and see what
// the window did to it afterwards.
class TestAutosaveKeeper : public QObject {
    Q_OBJECT

    DocumentFolder dir_;

    QString file(const QString& name, const QByteArray& contents) {
        return dir_.file(name, contents);
    }

private Q_SLOTS:
    // QtTest calls this before each test function.
    void init() {
        dir_.reset();
    }

    void recovery_on_opening() {
        const QString path = file(QStringLiteral("rec.md"), "en disco");
        const AutosaveService store;
        store.write_autosave(path, QStringLiteral("en disco"));
        {
            // No answers are scripted yet, so a question here would reach the strict dialogs and
            // fail the test.
            EditorSubWindow same(path); // same text: nothing to ask
            QVERIFY(!same.is_modified());
        }
        store.write_autosave(path, QStringLiteral("sin guardar"));
        ScriptedDialogs dialogs;
        // The answers are used in order: No for the first window below, Yes for the second.
        dialogs.answer(QMessageBox::No).answer(QMessageBox::Yes);
        {
            EditorSubWindow declined(path);
            // The question is asked while the constructor runs, so it is already recorded here.
            QCOMPARE(dialogs.asked()[0].text,
                     QStringLiteral("Se encontró una versión de autoguardado diferente para este "
                                    "archivo. ¿Recuperarla?"));
            QCOMPARE(dialogs.asked()[0].buttons,
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Discard);
            QCOMPARE(dialogs.asked()[0].button_texts.value(QMessageBox::Discard),
                     QStringLiteral("Descartar copia"));
            // Only the start is compared, because the text goes on with the time of the copy,
            // which changes from run to run.
            QVERIFY2(dialogs.asked()[0].informative_text.startsWith(
                         QStringLiteral("«rec.md» en ") +
                         QDir::toNativeSeparators(QFileInfo(path).absolutePath())),
                     qPrintable(dialogs.asked()[0].informative_text));
            QCOMPARE(declined.editor()->toPlainText(), QStringLiteral("en disco"));
            QVERIFY(!declined.is_modified());
        }
        {
            EditorSubWindow accepted(path); // asked again: the copy stayed
            QCOMPARE(accepted.editor()->toPlainText(), QStringLiteral("sin guardar"));
            // The recovered text differs from the file, so the document counts as modified
            // although nothing was typed.
            QVERIFY(accepted.is_modified());
            QVERIFY(accepted.windowTitle().endsWith(QStringLiteral(" *")));
            QCOMPARE(dialogs.asked().size(), 2);
        }
        // The accepted window went away unsaved and its copy outlived it, so opening the file asks
        // a third time.
        dialogs.answer(QMessageBox::Discard);
        {
            EditorSubWindow discarded(path);
            QCOMPARE(discarded.editor()->toPlainText(), QStringLiteral("en disco"));
        }
        // Discard deletes the copy, whereas No left it for the next opening.
        QVERIFY(!store.read_autosave(path).has_value());
        EditorSubWindow again(path); // nothing left to ask about
        QCOMPARE(dialogs.asked().size(), 3);
    }

    // Undo back to the text on disk leaves nothing unsaved, and no copy that
    // the next start would offer over the file.
    void undo_to_the_saved_text_removes_the_copy() {
        const QString path = file(QStringLiteral("deshacer.md"), "nota");
        EditorSubWindow editor(path);
        const AutosaveService store;
        type(editor, QStringLiteral("x"));
        QVERIFY(editor.is_modified());
        // Written by hand, so the test need not wait for the editor's own autosave.
        store.write_autosave(path, editor.editor()->toPlainText());
        // Undo takes the "x" out again. The editor itself has to notice that the text matches the
        // file and remove the copy, since nothing is saved here.
        editor.editor()->undo();
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("nota"));
        QVERIFY(!editor.is_modified());
        QVERIFY(!store.read_autosave(path).has_value());
    }

    // An autosave that cannot be written says so in the status bar at once,
    // not only when quitting asks; once, until an autosave works again.
    void a_failing_autosave_says_so_once() {
        const QString path = file(QStringLiteral("copia.md"), "uno");
        QMainWindow window;
        auto* editor = new EditorSubWindow(path);
        // Puts the editor in a window with a status bar for the message. The window also takes
        // ownership, which is why the editor is created with new and not deleted here.
        window.setCentralWidget(editor);
        type(*editor, QStringLiteral("dos "));
        const QString folder = AutosaveService().folder();
        // Even for root, nothing is written inside a regular file.
        QVERIFY(QDir(folder).removeRecursively());
        write_bytes(folder, "no es una carpeta");
        // Runs even when a failed check returns early, so later tests find a usable folder. It is
        // declared after the window and therefore runs before the window is destroyed.
        const auto restore = qScopeGuard([&] {
            QFile::remove(folder);
            QDir().mkpath(folder);
        });
        const QString said = QStringLiteral("No se pudo escribir la copia de autoguardado de %1: "
                                            "Una parte de la ruta no es una carpeta")
                                 .arg(QDir::toNativeSeparators(path));
        QVERIFY(!editor->write_autosave_now());
        QCOMPARE(window.statusBar()->currentMessage(), said);
        // Cleared so that a repeated message would show: the second failure has to leave the bar
        // empty.
        window.statusBar()->clearMessage();
        QVERIFY(!editor->write_autosave_now());
        QCOMPARE(window.statusBar()->currentMessage(), QString());

        QVERIFY(QFile::remove(folder));
        // With the blocking file gone, the write makes the folder again and succeeds. That success
        // ends the silence, so the next failure is reported anew.
        QVERIFY(editor->write_autosave_now());
        QVERIFY(QDir(folder).removeRecursively());
        // Blocks the folder a second time, to get a failure that follows a success.
        write_bytes(folder, "no es una carpeta");
        QVERIFY(!editor->write_autosave_now());
        QCOMPARE(window.statusBar()->currentMessage(), said);
        editor->editor()->document()->setModified(false);
    }

    void autosave_ticks() {
        // Autosave is switched on before the editor is built. Nothing below writes a copy by hand,
        // so the one awaited has to come from the editor.
        SettingsService().save_autosave_settings(true, 1000);
        const QString path = file(QStringLiteral("tic.md"), "uno");
        EditorSubWindow editor(path);
        const AutosaveService store;
        type(editor, QStringLiteral("dos "));
        QTRY_VERIFY(store.read_autosave(path).has_value());
        // A newly opened document has its cursor at the start, so "dos " lands before "uno".
        QCOMPARE(*store.read_autosave(path), QStringLiteral("dos uno"));
        editor.save();
        // Once saved, the file holds the text and the copy has to be gone.
        QVERIFY(!store.read_autosave(path).has_value());
    }

    void rename_follows_the_document() {
        const QString path = file(QStringLiteral("viejo.md"), "uno");
        EditorSubWindow editor(path);
        type(editor, QStringLiteral("dos "));
        const QString renamed = dir_.filePath(QStringLiteral("nuevo.md"));
        QVERIFY(QFile::rename(path, renamed));
        // The test has already moved the file on disk; this call tells the editor where its
        // document is now.
        editor.set_file_path(renamed);
        QCOMPARE(editor.windowTitle(), QStringLiteral("nuevo.md *"));
        // A copy's name depends on the document's path, so after the move the unsaved text has to
        // be found under the new path and no longer under the old one.
        QVERIFY(AutosaveService().read_autosave(renamed).has_value());
        QVERIFY(!AutosaveService().read_autosave(path).has_value());
        editor.save();
        // Saving must write to the new path and not bring the old file back.
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(read_bytes(renamed), QByteArray("dos uno"));
    }
};

TAVRIN_TEST_MAIN(TestAutosaveKeeper)
#include "test_autosave_keeper.moc"
