// Saving and reloading a document: the questions, the reports and the editor's state after them.
#include "document_folder.h"
#include "editor_helpers.h"
#include "scripted_dialogs.h"
#include "services/autosave.h"
#include "services/text_file.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QTextEdit>

using namespace tavrin;
using tavrin::testing::DocumentFolder;
using tavrin::testing::read_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::type;
using tavrin::testing::write_bytes;

// Opens an EditorSubWindow on real files in dir_ and, after each save, save-as or outside change,
// compares the bytes on disk with the text, title and modified state in the editor. Answers for
// ScriptedDialogs are queued before the step that opens a dialog, and asked() is read afterwards
// for what was shown. Disk errors come from a function given to set_write_fault_for_testing, which
// is replaced by an empty one before the results are checked. Outside changes arrive through the
// editor's QFileSystemWatcher, so those tests wait in QTRY_COMPARE while the event loop runs.
class TestDocumentLoadSave : public QObject {
    Q_OBJECT

    DocumentFolder dir_;

    QString file(const QString& name, const QByteArray& contents) {
        return dir_.file(name, contents);
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and again before every data row, so a row that
    // expects no .bak file is not misled by the row before it.
    void init() { dir_.reset(); }

    void saving_data() {
        QTest::addColumn<QString>("name");
        // False makes the test delete the file once the editor has read it, which leaves the save
        // no old file to back up.
        QTest::addColumn<bool>("exists");
        QTest::newRow("markdown file") << "doc.md" << true;
        QTest::newRow("no extension") << "LEEME" << true;
        QTest::newRow("vanished before saving") << "ido.md" << false;
    }

    void saving() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        // The CRLF line ends are there to tell the two outputs apart: the editor and the saved
        // file have LF only, while the backup keeps the CRLF of the old file.
        const QString path = file(name, "primera\r\nversión\r\n");
        EditorSubWindow editor(path);
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("primera\nversión\n"));
        if (!exists) {
            QFile::remove(path);
        }
        type(editor, QStringLiteral("segunda "));
        // Written by hand so that an autosave surely exists before the save. Without it, the later
        // check that saving removes the autosave would pass with nothing to remove.
        editor.write_autosave_now();
        const AutosaveService store;
        QVERIFY(QFileInfo::exists(store.autosave_path_for(path)));

        editor.save();
        QVERIFY(!editor.is_modified());
        QCOMPARE(editor.windowTitle(), name);
        QCOMPARE(read_bytes(path), QByteArray("segunda primera\nversi\xc3\xb3n\n"));
        QVERIFY(!QFileInfo::exists(store.autosave_path_for(path)));
        const QString backup = path + QStringLiteral(".bak");
        if (exists) {
            // The backup is a copy of the old file's bytes.
            QCOMPARE(read_bytes(backup), QByteArray("primera\r\nversi\xc3\xb3n\r\n"));
        } else {
            QVERIFY(!QFileInfo::exists(backup));
        }

        // A second save replaces the backup with what the first save wrote, not with the CRLF
        // original. In the vanished row this is the first time there is an old file to copy, so
        // the backup first appears here.
        type(editor, QStringLiteral("tercera "));
        editor.save();
        QCOMPARE(read_bytes(backup), QByteArray("segunda primera\nversi\xc3\xb3n\n"));
    }

    void save_as_data() {
        QTest::addColumn<bool>("target_exists");
        QTest::newRow("new file") << false;
        QTest::newRow("over an existing file") << true;
    }

    void save_as() {
        QFETCH(bool, target_exists);
        const QString path = file(QStringLiteral("origen.md"), "texto");
        const QString target = dir_.filePath(QStringLiteral("destino.md"));
        if (target_exists) {
            write_bytes(target, "viejo destino");
        }
        EditorSubWindow editor(path);
        type(editor, QStringLiteral("nuevo "));
        ScriptedDialogs dialogs;
        // Answers are used in the order they are queued: the empty path cancels the first
        // save_as(), the second one gets the target.
        dialogs.answer_file(QString()).answer_file(target);
        editor.save_as(); // cancelled
        QVERIFY(editor.is_modified());
        QCOMPARE(dialogs.asked()[0].title, QStringLiteral("Guardar como"));
        // For a file question, text holds the path the dialog proposes, here the document's
        // current one.
        QCOMPARE(dialogs.asked()[0].text, path);
        editor.save_as();
        QCOMPARE(editor.file_path(), target);
        QCOMPARE(editor.windowTitle(), QStringLiteral("destino.md"));
        QCOMPARE(read_bytes(target), QByteArray("nuevo texto"));
        // Saving under a new name leaves the file it came from untouched; the edit goes to the
        // target alone.
        QCOMPARE(read_bytes(path), QByteArray("texto"));
        // The backup belongs to the target, not to the source: one appears exactly when the save
        // replaced an existing destino.md.
        QCOMPARE(QFileInfo::exists(target + QStringLiteral(".bak")), target_exists);
        if (target_exists) {
            QCOMPARE(read_bytes(target + QStringLiteral(".bak")), QByteArray("viejo destino"));
        }
    }

    void failed_save_loses_nothing_data() {
        QTest::addColumn<QString>("target_name"); // empty for a save in place
        QTest::newRow("save breaks half-way") << QString();
        QTest::newRow("save as breaks half-way") << "otro.md";
        // Uses the regular file seguro.md as if it were a folder, so no file can be created at
        // this path.
        QTest::newRow("save as to a path under a regular file") << "seguro.md/dentro.md";
    }

    void failed_save_loses_nothing() {
        QFETCH(QString, target_name);
        const QString path = file(QStringLiteral("seguro.md"), "original");
        EditorSubWindow editor(path);
        auto* watcher = editor.findChild<QFileSystemWatcher*>();
        type(editor, QStringLiteral("cambio "));
        // The autosave is the second copy of the edit; it has to exist now for the check below
        // that a failed save keeps it.
        editor.write_autosave_now();
        QSignalSpy renamed(&editor, &EditorSubWindow::file_path_changed);
        ScriptedDialogs dialogs;
        const QString target = target_name.isEmpty() ? path : dir_.filePath(target_name);
        // Only writes to the target fail. The lambda holds target by reference, so the fault must
        // be cleared before target goes out of scope.
        set_write_fault_for_testing([&target](const QString& p) { return p == target; });
        if (target_name.isEmpty()) {
            dialogs.answer(QMessageBox::Ok);
            editor.save();
        } else {
            // Save as opens two dialogs, first the file question and then the error, so the
            // answers are queued in that order.
            dialogs.answer_file(target).answer(QMessageBox::Ok);
            editor.save_as();
        }
        // Cleared here because the last save of this test goes to the document's own path and has
        // to succeed.
        set_write_fault_for_testing({});
        QCOMPARE(dialogs.asked().last().kind, QStringLiteral("critical"));
        QVERIFY(dialogs.asked().last().text.startsWith(
            QStringLiteral("No se pudo guardar:\n%1\n\n").arg(target)));
        QVERIFY(editor.is_modified());
        QCOMPARE(read_bytes(path), QByteArray("original"));
        // A failed save as must leave no half-written file under the new name.
        if (target != path) {
            QVERIFY(!QFileInfo::exists(target));
        }
        QVERIFY(AutosaveService().read_autosave(path).has_value());
        // The document stays on the file it came from, which is still the
        // one saved, watched and named.
        QCOMPARE(editor.file_path(), path);
        QCOMPARE(renamed.size(), 0);
        QCOMPARE(editor.windowTitle(), QStringLiteral("seguro.md *"));
        // Waits, since the watch on the file may be put back only once the event loop runs.
        QTRY_COMPARE(watcher->files(), QStringList{path});
        // Saving again writes the edit to the original path, which shows that the failure cost
        // neither the text nor the link to its file.
        editor.save();
        QCOMPARE(read_bytes(path), QByteArray("cambio original"));
    }

    void outside_changes() {
        const QString path = file(QStringLiteral("fuera.md"), "uno");
        EditorSubWindow editor(path);
        // A clean document reloads without a question.
        write_bytes(path, "dos\r\n");
        QTRY_COMPARE(editor.editor()->toPlainText(), QStringLiteral("dos\n"));
        QVERIFY(!editor.is_modified());
        // The path has to be watched again before the next write, or that change could pass
        // unnoticed and the test would wait in vain.
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});

        // A modified one asks; No keeps the edits, and later changes are
        // noticed again.
        type(editor, QStringLiteral("mío "));
        ScriptedDialogs dialogs;
        // Queued before the write because the question opens from the event loop, inside the
        // QTRY_COMPARE below.
        dialogs.answer(QMessageBox::No);
        write_bytes(path, "tres");
        QTRY_COMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("El archivo cambió en disco. Hay cambios sin guardar en el "
                                "editor. ¿Recargar y perder cambios locales?"));
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("mío dos\n"));
        QVERIFY(editor.is_modified());
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        dialogs.answer(QMessageBox::Yes);
        write_bytes(path, "cuatro");
        QTRY_COMPARE(editor.editor()->toPlainText(), QStringLiteral("cuatro"));
        QVERIFY(!editor.is_modified());

        // Contents that are no longer UTF-8 leave the text, marked unsaved,
        // and say so.
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        // The third answer of this test, after No and Yes, hence the size of 3 and the index 2
        // below.
        dialogs.answer(QMessageBox::Ok);
        // The bytes FF and FE never occur in valid UTF-8, so this cannot be decoded.
        write_bytes(path, "\xff\xfe");
        QTRY_COMPARE(dialogs.asked().size(), 3);
        QCOMPARE(dialogs.asked()[2].kind, QStringLiteral("warning"));
        QVERIFY(dialogs.asked()[2].text.startsWith(
            QStringLiteral("El archivo cambió en disco y ya no se puede leer como texto UTF-8:\n%1")
                .arg(path)));
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("cuatro"));
        // The document was unmodified before this write. It is marked now because its text no
        // longer matches the disk and would be lost if closed unsaved.
        QVERIFY(editor.is_modified());
    }

    void one_question_at_a_time_data() {
        QTest::addColumn<bool>("reload");
        QTest::newRow("reload") << true;
        QTest::newRow("keep the edits") << false;
    }

    // Another program keeps appending while the question about its first
    // change stands open.
    void one_question_at_a_time() {
        QFETCH(bool, reload);
        const QString path = file(QStringLiteral("registro.md"), "1\n");
        EditorSubWindow editor(path);
        auto* watcher = editor.findChild<QFileSystemWatcher*>();
        QTRY_COMPARE(watcher->files(), QStringList{path});
        type(editor, QStringLiteral("mío\n"));
        QByteArray outside = "1\n2\n";
        QSignalSpy notices(watcher, &QFileSystemWatcher::fileChanged);
        ScriptedDialogs dialogs;
        dialogs.answer_while_open([&] {
            for (int line = 3; line <= 5; ++line) {
                // Taken before the write, so a notice that arrives during it is counted as well.
                const qsizetype seen = notices.size();
                outside += QByteArray::number(line) + '\n';
                write_bytes(path, outside);
                // wait() returns true only for a signal emitted after it is called, so the size is
                // compared first; otherwise a notice already received would be waited for again.
                if (notices.size() == seen && !notices.wait(30000)) {
                    // The QFAIL macro returns without a value, which does not fit a lambda that
                    // must return a button; hence the direct call and the break.
                    QTest::qFail("an outside change went unnoticed", __FILE__, __LINE__);
                    break;
                }
            }
            return reload ? QMessageBox::Yes : QMessageBox::No;
        });
        write_bytes(path, outside);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 1, 30000);
        const ScriptedDialogs::Asked asked = dialogs.asked()[0];
        QCOMPARE(asked.text,
                 QStringLiteral("El archivo cambió en disco. Hay cambios sin guardar en "
                                "el editor. ¿Recargar y perder cambios locales?"));
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        // Return keeps the edits.
        QCOMPARE(asked.default_button, QMessageBox::No);
        if (reload) {
            // The file as it is after the answer, not as it was asked about.
            QTRY_COMPARE(editor.text(), QString::fromUtf8(outside));
            QVERIFY(!editor.is_modified());
            return;
        }
        QCOMPARE(editor.text(), QStringLiteral("mío\n1\n"));
        QVERIFY(editor.is_modified());
        // Once answered, a new change asks again.
        dialogs.answer(QMessageBox::No);
        write_bytes(path, outside + "6\n");
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 2, 30000);
        QCOMPARE(editor.text(), QStringLiteral("mío\n1\n"));
    }

    void a_backup_that_cannot_be_written_does_not_stop_the_save() {
        const QString path = file(QStringLiteral("lleno.md"), "viejo");
        const QString backup = path + QStringLiteral(".bak");
        EditorSubWindow editor(path);
        type(editor, QStringLiteral("nuevo "));
        QStringList writes;
        // Notes the name of each file about to be written, in order, and fails the backup alone,
        // so one run shows both the order of writes and the effect of the fault.
        set_write_fault_for_testing([&](const QString& p) {
            writes.append(QFileInfo(p).fileName());
            return p == backup;
        });
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        editor.save();
        set_write_fault_for_testing({});
        // The document's new text takes its room on the disk before the
        // backup asks for any.
        QCOMPARE(writes, (QStringList{"lleno.md", "lleno.md.bak"}));
        // The document counts as saved although its backup failed; the user gets a warning, not
        // the critical message of a failed save.
        QVERIFY(!editor.is_modified());
        QCOMPARE(read_bytes(path), QByteArray("nuevo viejo"));
        QVERIFY(!QFileInfo::exists(backup));
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("warning"));
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("Se guardó el documento, pero no se pudo crear la copia de "
                                "seguridad:\n%1\n\nNo queda espacio en el dispositivo")
                     .arg(backup));
    }
};

// The Q_OBJECT class is defined in this .cpp file, so the moc output must be included below it,
// where the class is already known.
TAVRIN_TEST_MAIN(TestDocumentLoadSave)
#include "test_document_load_save.moc"
