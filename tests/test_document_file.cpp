// The document's file: opening with refusals, saving with a backup, and outside changes.
#include "document_folder.h"
#include "editor_helpers.h"
#include "scripted_dialogs.h"
#include "services/autosave.h"
#include "services/settings.h"
#include "services/text_file.h"
#include "services/text_stats.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/document/document_file.h"
#include "ui/editor_subwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace tavrin;
using tavrin::testing::DocumentFolder;
using tavrin::testing::read_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::type;
using tavrin::testing::write_bytes;

class TestDocumentFile : public QObject {
    Q_OBJECT

    DocumentFolder dir_;

    QString file(const QString& name, const QByteArray& contents) {
        return dir_.file(name, contents);
    }

private Q_SLOTS:
    void init() {
        dir_.reset();
    }

    // The file alone, without a window: its own save is no change, another
    // program's write is one, told once, and a file still missing a moment
    // after it went is gone.
    void the_file_tells_what_others_do() {
        const QString path = file(QStringLiteral("solo.md"), "uno");
        DocumentFile document(path, [] { return true; });
        QCOMPARE(document.read(), QStringLiteral("uno"));
        document.watch();
        QSignalSpy changed(&document, &DocumentFile::changed_on_disk);
        QSignalSpy vanished(&document, &DocumentFile::vanished);
        QSignalSpy notices(document.findChild<QFileSystemWatcher*>(),
                           &QFileSystemWatcher::fileChanged);

        const SaveOutcome saved = document.save(path, QStringLiteral("dos"));
        QVERIFY(!saved.error);
        QCOMPARE(read_bytes(saved.backup_path), QByteArray("uno"));
        QVERIFY(notices.wait(tavrin::testing::outcome_ms));
        document.rewatch_later();
        QTRY_COMPARE(document.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        QCOMPARE(changed.size(), 0);

        // Taken in as the editor takes it, by reading the file.
        QStringList read;
        connect(&document, &DocumentFile::changed_on_disk, this,
                [&] { read.append(document.read()); });
        write_bytes(path, "de fuera");
        QTRY_COMPARE(changed.size(), 1);
        write_bytes(path, "otra vez");
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(read, (QStringList{"de fuera", "otra vez"}));

        QVERIFY(QFile::remove(path));
        QTRY_COMPARE(vanished.size(), 1);
        QCOMPARE(changed.size(), 2);
    }

    void saving_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("markdown file") << "doc.md" << true;
        QTest::newRow("no extension") << "LEEME" << true;
        QTest::newRow("vanished before saving") << "ido.md" << false;
    }

    void saving() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        const QString path = file(name, "primera\r\nversión\r\n");
        EditorSubWindow editor(path);
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("primera\nversión\n"));
        if (!exists) {
            QFile::remove(path);
        }
        type(editor, QStringLiteral("segunda "));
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
        dialogs.answer_file(QString()).answer_file(target);
        editor.save_as(); // cancelled
        QVERIFY(editor.is_modified());
        QCOMPARE(dialogs.asked()[0].title, QStringLiteral("Guardar como"));
        QCOMPARE(dialogs.asked()[0].text, path);
        editor.save_as();
        QCOMPARE(editor.file_path(), target);
        QCOMPARE(editor.windowTitle(), QStringLiteral("destino.md"));
        QCOMPARE(read_bytes(target), QByteArray("nuevo texto"));
        QCOMPARE(read_bytes(path), QByteArray("texto"));
        QCOMPARE(QFileInfo::exists(target + QStringLiteral(".bak")), target_exists);
        if (target_exists) {
            QCOMPARE(read_bytes(target + QStringLiteral(".bak")), QByteArray("viejo destino"));
        }
    }

    void failed_save_loses_nothing_data() {
        QTest::addColumn<QString>("target_name"); // empty for a save in place
        QTest::newRow("save breaks half-way") << QString();
        QTest::newRow("save as breaks half-way") << "otro.md";
        QTest::newRow("save as to a path under a regular file") << "seguro.md/dentro.md";
    }

    void failed_save_loses_nothing() {
        QFETCH(QString, target_name);
        const QString path = file(QStringLiteral("seguro.md"), "original");
        EditorSubWindow editor(path);
        auto* watcher = editor.findChild<QFileSystemWatcher*>();
        type(editor, QStringLiteral("cambio "));
        editor.write_autosave_now();
        QSignalSpy renamed(&editor, &EditorSubWindow::file_path_changed);
        ScriptedDialogs dialogs;
        const QString target = target_name.isEmpty() ? path : dir_.filePath(target_name);
        set_write_fault_for_testing([&target](const QString& p) { return p == target; });
        if (target_name.isEmpty()) {
            dialogs.answer(QMessageBox::Ok);
            editor.save();
        } else {
            dialogs.answer_file(target).answer(QMessageBox::Ok);
            editor.save_as();
        }
        set_write_fault_for_testing({});
        QCOMPARE(dialogs.asked().last().kind, QStringLiteral("critical"));
        QVERIFY(dialogs.asked().last().text.startsWith(
            QStringLiteral("No se pudo guardar:\n%1\n\n").arg(target)));
        QVERIFY(editor.is_modified());
        QCOMPARE(read_bytes(path), QByteArray("original"));
        if (target != path) {
            QVERIFY(!QFileInfo::exists(target));
        }
        QVERIFY(AutosaveService().read_autosave(path).has_value());
        // The document stays on the file it came from, which is still the
        // one saved, watched and named.
        QCOMPARE(editor.file_path(), path);
        QCOMPARE(renamed.size(), 0);
        QCOMPARE(editor.windowTitle(), QStringLiteral("seguro.md *"));
        QTRY_COMPARE(watcher->files(), QStringList{path});
        editor.save();
        QCOMPARE(read_bytes(path), QByteArray("cambio original"));
    }

    void unreadable_files_do_not_open() {
        QVERIFY_THROWS_EXCEPTION(FileError, EditorSubWindow(file(QStringLiteral("l1.md"), "caf\xe9")));
        QVERIFY_THROWS_EXCEPTION(FileError, EditorSubWindow(dir_.filePath(QStringLiteral("no.md"))));
        QCOMPARE(read_bytes(dir_.filePath(QStringLiteral("l1.md"))), QByteArray("caf\xe9"));
    }

    // A line longer than the editor takes is refused at opening, with the
    // reason; a reload that would bring one in keeps the editor's text and
    // says why.
    void giant_lines_are_refused() {
        const QByteArray giant(max_editor_line + 1, 'a');
        const QString path = file(QStringLiteral("larga.md"), "corta\n" + giant + "\nfin");
        const QString reason = QStringLiteral("tiene una línea de %1 caracteres y el editor solo "
                                              "abre líneas de hasta %2.")
                                   .arg(max_editor_line + 1)
                                   .arg(max_editor_line);
        try {
            EditorSubWindow refused(path);
            QFAIL("a giant line opened");
        } catch (const FileError& error) {
            QCOMPARE(QString::fromStdString(error.what()), QStringLiteral("El archivo ") + reason);
        }

        // A file larger than the editor opens is refused before it is read.
        const QString huge = file(QStringLiteral("enorme.md"), "x");
        QVERIFY(QFile(huge).resize(max_editor_bytes + 1));
        try {
            EditorSubWindow refused(huge);
            QFAIL("a huge file opened");
        } catch (const FileError& error) {
            QCOMPARE(QString::fromStdString(error.what()),
                     QStringLiteral("El archivo ") + editor_size_refusal(max_editor_bytes + 1));
        }

        write_bytes(path, "corta");
        EditorSubWindow editor(path);
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        write_bytes(path, giant);
        QTRY_COMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("warning"));
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("El archivo cambió en disco y ya no se puede abrir:\n%1\n\n"
                                "El archivo %2\n\nEl editor conserva su texto, marcado como no "
                                "guardado.")
                     .arg(path, reason));
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("corta"));
        QVERIFY(editor.is_modified());
    }

    void outside_changes() {
        const QString path = file(QStringLiteral("fuera.md"), "uno");
        EditorSubWindow editor(path);
        // A clean document reloads without a question.
        write_bytes(path, "dos\r\n");
        QTRY_COMPARE(editor.editor()->toPlainText(), QStringLiteral("dos\n"));
        QVERIFY(!editor.is_modified());
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});

        // A modified one asks; No keeps the edits, and later changes are
        // noticed again.
        type(editor, QStringLiteral("mío "));
        ScriptedDialogs dialogs;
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
        dialogs.answer(QMessageBox::Ok);
        write_bytes(path, "\xff\xfe");
        QTRY_COMPARE(dialogs.asked().size(), 3);
        QCOMPARE(dialogs.asked()[2].kind, QStringLiteral("warning"));
        QVERIFY(dialogs.asked()[2].text.startsWith(
            QStringLiteral("El archivo cambió en disco y ya no se puede leer como texto UTF-8:\n%1")
                .arg(path)));
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("cuatro"));
        QVERIFY(editor.is_modified());
    }

    // A folder where the document was is no question of its text: opening
    // it, or finding it there after an outside change, says it is a folder.
    void a_folder_in_place_of_the_file() {
        const QString folder = dir_.filePath(QStringLiteral("carpeta.md"));
        QVERIFY(QDir().mkpath(folder));
        try {
            EditorSubWindow refused(folder);
            QFAIL("a folder opened");
        } catch (const FileError& error) {
            QCOMPARE(QString::fromStdString(error.what()),
                     QStringLiteral("La ruta es una carpeta, no un archivo"));
        }

        const QString path = file(QStringLiteral("luego-carpeta.md"), "uno");
        EditorSubWindow editor(path);
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
        QTRY_COMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("warning"));
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("El archivo cambió en disco y ya no se puede leer:\n%1\n\n"
                                "La ruta es una carpeta, no un archivo\n\nEl editor conserva su "
                                "texto, marcado como no guardado.")
                     .arg(path));
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("uno"));
        QVERIFY(editor.is_modified());
    }

    void outside_change_right_after_our_save_data() {
        QTest::addColumn<bool>("by_rename");
        QTest::addColumn<bool>("edited_since");
        QTest::newRow("written in place") << false << false;
        QTest::newRow("saved by rename") << true << false;
        QTest::newRow("written in place, edited since") << false << true;
        QTest::newRow("saved by rename, edited since") << true << true;
    }

    // Another program writes before the notice of our own save is handled,
    // while the watch that the save by rename ended is not yet back.
    void outside_change_right_after_our_save() {
        QFETCH(bool, by_rename);
        QFETCH(bool, edited_since);
        const QString path = file(QStringLiteral("carrera.md"), "uno");
        EditorSubWindow editor(path);
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        type(editor, QStringLiteral("dos "));
        editor.save();
        if (by_rename) {
            write_binary_file(path, "de fuera");
        } else {
            write_bytes(path, "de fuera");
        }
        if (!edited_since) {
            QTRY_COMPARE_WITH_TIMEOUT(editor.text(), QStringLiteral("de fuera"), 30000);
            QVERIFY(!editor.is_modified());
            return;
        }
        type(editor, QStringLiteral("tres "));
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::No);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 1, 30000);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("question"));
        QCOMPARE(editor.text(), QStringLiteral("dos tres uno"));
        QVERIFY(editor.is_modified());
        // Kept knowingly, the other program's text goes to the backup.
        editor.save();
        QCOMPARE(read_bytes(path + QStringLiteral(".bak")), QByteArray("de fuera"));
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
                const qsizetype seen = notices.size();
                outside += QByteArray::number(line) + '\n';
                write_bytes(path, outside);
                if (notices.size() == seen && !notices.wait(30000)) {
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

    void own_save_is_not_a_change() {
        const QString path = file(QStringLiteral("propio.md"), "uno");
        EditorSubWindow editor(path);
        type(editor, QStringLiteral("dos "));
        QSignalSpy changed(editor.findChild<QFileSystemWatcher*>(), &QFileSystemWatcher::fileChanged);
        editor.save();
        QVERIFY(changed.wait(tavrin::testing::outcome_ms));
        QCoreApplication::processEvents();
        // Not reloaded: the undo history is still there.
        QVERIFY(editor.editor()->document()->isUndoAvailable());
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("dos uno"));
    }

    void saving_keeps_every_character_data() {
        QTest::addColumn<bool>("autosave");
        QTest::newRow("save") << false;
        QTest::newRow("autosave") << true;
    }

    void saving_keeps_every_character() {
        QFETCH(bool, autosave);
        // A byte-order mark, no-break and narrow no-break spaces, a line
        // separator, a tab and paragraph ends.
        const QByteArray contents = "\xef\xbb\xbf"
                                    "Le\xc2\xa0mot\xe2\x80\xaf!\n"
                                    "uno\xe2\x80\xa8"
                                    "dos\tc\n\n";
        const QString path = file(QStringLiteral("tipo.md"), contents);
        EditorSubWindow editor(path);
        editor.editor()->moveCursor(QTextCursor::End);
        type(editor, QStringLiteral("fin"));
        const QByteArray expected = contents + "fin";
        if (autosave) {
            QVERIFY(editor.write_autosave_now());
            QCOMPARE(read_bytes(AutosaveService().autosave_path_for(path)), expected);
        } else {
            editor.save();
            QVERIFY(!editor.is_modified());
            QCOMPARE(read_bytes(path), expected);
        }
    }

    void outside_rewrite_in_another_encoding() {
        const QString path = file(QStringLiteral("latin.md"), "caf\xc3\xa9");
        EditorSubWindow editor(path);
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        write_bytes(path, "caf\xe9 au lait");
        QTRY_COMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("warning"));
        QVERIFY(editor.is_modified());
        QCOMPARE(editor.windowTitle(), QStringLiteral("latin.md *"));
        // The save keeps the other program's bytes in the backup, as they were.
        editor.save();
        QCOMPARE(read_bytes(path), QByteArray("caf\xc3\xa9"));
        QCOMPARE(read_bytes(path + QStringLiteral(".bak")), QByteArray("caf\xe9 au lait"));
    }

    void own_notice_only_after_a_watched_write_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("failed save") << "fail";
        QTest::newRow("save as to a new file") << "save as";
        QTest::newRow("save of a file deleted outside") << "deleted";
    }

    void own_notice_only_after_a_watched_write() {
        QFETCH(QString, how);
        QString path = file(QStringLiteral("aviso.md"), "uno");
        EditorSubWindow editor(path);
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        type(editor, QStringLiteral("dos "));
        ScriptedDialogs dialogs;
        if (how == QLatin1String("fail")) {
            dialogs.answer(QMessageBox::Ok);
            set_write_fault_for_testing([&path](const QString& p) { return p == path; });
            editor.save();
            set_write_fault_for_testing({});
            // Still modified: the outside change asks before reloading.
            dialogs.answer(QMessageBox::Yes);
        } else if (how == QLatin1String("save as")) {
            path = dir_.filePath(QStringLiteral("otro.md"));
            dialogs.answer_file(path);
            editor.save_as();
        } else {
            QFile::remove(path);
            // Noticed as gone a moment later: the document is marked unsaved.
            QTRY_VERIFY(editor.windowTitle().endsWith(QStringLiteral(" *")));
            editor.save();
        }
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        write_bytes(path, "de fuera");
        QTRY_COMPARE(editor.editor()->toPlainText(), QStringLiteral("de fuera"));
        QVERIFY(!editor.is_modified());
    }

    void a_vanished_file_marks_the_document_data() {
        QTest::addColumn<bool>("renamed");
        QTest::newRow("deleted outside") << false;
        QTest::newRow("renamed outside") << true;
    }

    void a_vanished_file_marks_the_document() {
        QFETCH(bool, renamed);
        const QString path = file(QStringLiteral("ido.md"), "uno");
        QMainWindow window;
        auto* editor = new EditorSubWindow(path);
        window.setCentralWidget(editor);
        QTRY_COMPARE(editor->findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        if (renamed) {
            QVERIFY(QFile::rename(path, dir_.filePath(QStringLiteral("otro.md"))));
        } else {
            QVERIFY(QFile::remove(path));
        }
        QTRY_VERIFY(editor->is_modified());
        QCOMPARE(editor->windowTitle(), QStringLiteral("ido.md *"));
        QCOMPARE(editor->editor()->toPlainText(), QStringLiteral("uno"));
        QVERIFY(window.statusBar()->currentMessage().startsWith(
            QStringLiteral("%1 ya no existe en disco").arg(path)));
        // So closing asks.
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Cancel);
        QVERIFY(!editor->close());
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("Hay cambios sin guardar en ido.md. ¿Guardar?"));
    }

    void copies_keep_a_private_document_private() {
        const QString path = file(QStringLiteral("privado.md"), "secreto");
        const auto owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QVERIFY(QFile::setPermissions(path, owner_only));
        // An older backup readable by all gets the document's permissions too.
        write_bytes(path + QStringLiteral(".bak"), "viejo");
        QVERIFY(QFile::setPermissions(path + QStringLiteral(".bak"), owner_only |
                                                                         QFileDevice::ReadGroup |
                                                                         QFileDevice::ReadOther));
        EditorSubWindow editor(path);
        type(editor, QStringLiteral("más "));
        QVERIFY(editor.write_autosave_now());
        const AutosaveService store;
        // The owner's bits and the others', not the "current user" copies.
        const auto mode_bits = QFileDevice::Permissions(0x7077);
        QCOMPARE(QFileInfo(store.folder()).permissions() & mode_bits,
                 owner_only | QFileDevice::ExeOwner);
        QCOMPARE(QFileInfo(store.autosave_path_for(path)).permissions() & mode_bits, owner_only);
        editor.save();
        QCOMPARE(read_bytes(path + QStringLiteral(".bak")), QByteArray("secreto"));
        QCOMPARE(QFileInfo(path + QStringLiteral(".bak")).permissions() & mode_bits, owner_only);
        QCOMPARE(QFileInfo(path).permissions() & mode_bits, owner_only);
    }

    void a_backup_that_cannot_be_written_does_not_stop_the_save() {
        const QString path = file(QStringLiteral("lleno.md"), "viejo");
        const QString backup = path + QStringLiteral(".bak");
        EditorSubWindow editor(path);
        type(editor, QStringLiteral("nuevo "));
        QStringList writes;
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
        QVERIFY(!editor.is_modified());
        QCOMPARE(read_bytes(path), QByteArray("nuevo viejo"));
        QVERIFY(!QFileInfo::exists(backup));
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("warning"));
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("Se guardó el documento, pero no se pudo crear la copia de "
                                "seguridad:\n%1\n\nNo queda espacio en el dispositivo")
                     .arg(backup));
    }

    void a_failed_save_gives_the_system_reason() {
        const QString path = file(QStringLiteral("grande.md"), "x");
        EditorSubWindow editor(path);
        type(editor, QString(20000, QLatin1Char('a')));
        // A file size limit makes the write fail as a full disk would, in
        // the system's own words.
        struct rlimit old_limit {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = old_limit;
        limit.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        editor.save();
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
        QVERIFY(editor.is_modified());
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("No se pudo guardar:\n%1\n\n%2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
        QCOMPARE(read_bytes(path), QByteArray("x"));
    }
};

TAVRIN_TEST_MAIN(TestDocumentFile)
#include "test_document_file.moc"
