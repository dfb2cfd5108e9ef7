// The document's file: reading with refusals, what its watch notices, and what its writes keep.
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

// File notices arrive through the event loop, so the tests poll for results with QTRY macros.
// Before an outside write most of them wait until the watcher lists the path, because a write made
// while nothing is watched would give no notice and the test would hang on its timeout.
class TestDocumentFile : public QObject {
    Q_OBJECT

    DocumentFolder dir_;

    // Writes the contents below the test's folder and returns the full path, which the tests then
    // use both for the editor and for the outside writes.
    QString file(const QString& name, const QByteArray& contents) {
        return dir_.file(name, contents);
    }

private Q_SLOTS:
    // Starts each test and each data row from a reset folder, so backups and documents of one row
    // are not met by the next.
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
        // Spies on the watcher inside the document, to tell a notice that arrived and was ignored
        // from one that has not come yet.
        QSignalSpy notices(document.findChild<QFileSystemWatcher*>(),
                           &QFileSystemWatcher::fileChanged);

        // The save hands back where it put the previous contents: the backup holds "uno" while the
        // file now holds "dos".
        const SaveOutcome saved = document.save(path, QStringLiteral("dos"));
        QVERIFY(!saved.error);
        QCOMPARE(read_bytes(saved.backup_path), QByteArray("uno"));
        // Waits for the system's notice of the document's own save. Without it the check for zero
        // changes would pass merely because nothing had arrived.
        QVERIFY(notices.wait(tavrin::testing::outcome_ms));
        document.rewatch_later();
        // The save replaces the file and so ends the watch on it; the path must be listed again
        // before the outside writes below.
        QTRY_COMPARE(document.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        QCOMPARE(changed.size(), 0);

        // Taken in as the editor takes it, by reading the file.
        QStringList read;
        // Connected only after the own save was checked. The slot runs within the signal, so once
        // the spy's count is seen to rise, the text has been read too.
        connect(&document, &DocumentFile::changed_on_disk, this,
                [&] { read.append(document.read()); });
        write_bytes(path, "de fuera");
        // The first write must be reported before the second is made, or the two could melt into a
        // single notice.
        QTRY_COMPARE(changed.size(), 1);
        write_bytes(path, "otra vez");
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(read, (QStringList{"de fuera", "otra vez"}));

        QVERIFY(QFile::remove(path));
        QTRY_COMPARE(vanished.size(), 1);
        // The count is still 2: a removal is told as vanished and not as one more change.
        QCOMPARE(changed.size(), 2);
    }

    void unreadable_files_do_not_open() {
        // A lone byte E9 is "é" in Latin-1 but not valid UTF-8. The constructor throws, so no
        // editor exists for a file it cannot read; a missing file ends the same way.
        QVERIFY_THROWS_EXCEPTION(FileError, EditorSubWindow(file(QStringLiteral("l1.md"), "caf\xe9")));
        QVERIFY_THROWS_EXCEPTION(FileError, EditorSubWindow(dir_.filePath(QStringLiteral("no.md"))));
        // Refusing the file leaves its bytes as they were.
        QCOMPARE(read_bytes(dir_.filePath(QStringLiteral("l1.md"))), QByteArray("caf\xe9"));
    }

    // A line longer than the editor takes is refused at opening, with the
    // reason; a reload that would bring one in keeps the editor's text and
    // says why.
    void giant_lines_are_refused() {
        // One character over the limit, the smallest line that is refused.
        const QByteArray giant(max_editor_line + 1, 'a');
        // The long line stands between two short ones, so looking at the first line alone would
        // not find it.
        const QString path = file(QStringLiteral("larga.md"), "corta\n" + giant + "\nfin");
        const QString reason = QStringLiteral("tiene una línea de %1 caracteres y el editor solo "
                                              "abre líneas de hasta %2.")
                                   .arg(max_editor_line + 1)
                                   .arg(max_editor_line);
        // The throw has to come from the constructor; QFAIL is reached only if the editor opened
        // after all.
        try {
            EditorSubWindow refused(path);
            QFAIL("a giant line opened");
        } catch (const FileError& error) {
            QCOMPARE(QString::fromStdString(error.what()), QStringLiteral("El archivo ") + reason);
        }

        // A file larger than the editor opens is refused before it is read.
        const QString huge = file(QStringLiteral("enorme.md"), "x");
        // Grows the file to one byte over the limit without writing that much data. The message
        // expected below is the one about size, so the size is judged before the lines are.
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
        // Queued before the write, because the warning opens from the notice, while the QTRY below
        // runs the event loop.
        dialogs.answer(QMessageBox::Ok);
        write_bytes(path, giant);
        QTRY_COMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("warning"));
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("El archivo cambió en disco y ya no se puede abrir:\n%1\n\n"
                                "El archivo %2\n\nEl editor conserva su texto, marcado como no "
                                "guardado.")
                     .arg(path, reason));
        // The refused reload leaves the text alone, and the document counts as modified because it
        // no longer matches the disk.
        QCOMPARE(editor.editor()->toPlainText(), QStringLiteral("corta"));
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
        // Removal and new folder follow each other without the event loop running in between. When
        // the notice is handled the path exists again, as a folder, so the document is reported as
        // unreadable and not as vanished.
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
        // by_rename chooses between a new file moved over the path and the same file rewritten;
        // edited_since decides whether the editor has text of its own to lose. The four rows are
        // the combinations of the two.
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
        // Nothing runs the event loop between this save and the outside write, so the notice of
        // the own save is still pending when the contents change. Ignoring that notice as the
        // document's own would lose the other program's text.
        editor.save();
        if (by_rename) {
            write_binary_file(path, "de fuera");
        } else {
            write_bytes(path, "de fuera");
        }
        if (!edited_since) {
            // An editor without changes reloads without a question. The limit of 30 seconds is far
            // above the macro's usual five, since the notice and the renewed watch may both take
            // time.
            QTRY_COMPARE_WITH_TIMEOUT(editor.text(), QStringLiteral("de fuera"), 30000);
            QVERIFY(!editor.is_modified());
            return;
        }
        // The cursor still stands behind "dos ", so the text becomes "dos tres uno".
        type(editor, QStringLiteral("tres "));
        ScriptedDialogs dialogs;
        // No keeps the editor's text, which stays modified against the file on disk.
        dialogs.answer(QMessageBox::No);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 1, 30000);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("question"));
        QCOMPARE(editor.text(), QStringLiteral("dos tres uno"));
        QVERIFY(editor.is_modified());
        // Kept knowingly, the other program's text goes to the backup.
        editor.save();
        // The backup is taken from what is on disk at the time of the save and not from what the
        // editor last read or wrote, so it holds "de fuera" and not "dos uno".
        QCOMPARE(read_bytes(path + QStringLiteral(".bak")), QByteArray("de fuera"));
    }

    void own_save_is_not_a_change() {
        const QString path = file(QStringLiteral("propio.md"), "uno");
        EditorSubWindow editor(path);
        type(editor, QStringLiteral("dos "));
        // Set up before the save so that its notice cannot be missed.
        QSignalSpy changed(editor.findChild<QFileSystemWatcher*>(), &QFileSystemWatcher::fileChanged);
        editor.save();
        // The notice must have arrived and been handled before the checks; otherwise they would
        // pass without testing how it was taken.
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

    // QTextDocument's plain text turns no-break spaces into ordinary ones and line separators into
    // line ends, so saving that text would change the file. The result is compared byte by byte,
    // with the byte-order mark in front.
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
        // Typing at the very end leaves the original characters untouched, so the expected file is
        // simply the old contents plus "fin".
        editor.editor()->moveCursor(QTextCursor::End);
        type(editor, QStringLiteral("fin"));
        const QByteArray expected = contents + "fin";
        if (autosave) {
            QVERIFY(editor.write_autosave_now());
            // The autosave goes to a file of its own, whose path is derived from the document's.
            // It must keep the same bytes as a real save.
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
        // The byte E9 followed by a space is not valid UTF-8, so the reload fails and the editor
        // keeps its "café".
        write_bytes(path, "caf\xe9 au lait");
        QTRY_COMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("warning"));
        QVERIFY(editor.is_modified());
        QCOMPARE(editor.windowTitle(), QStringLiteral("latin.md *"));
        // The save keeps the other program's bytes in the backup, as they were.
        editor.save();
        // The save writes the editor's text in UTF-8 again, where "é" takes the two bytes C3 A9.
        QCOMPARE(read_bytes(path), QByteArray("caf\xc3\xa9"));
        QCOMPARE(read_bytes(path + QStringLiteral(".bak")), QByteArray("caf\xe9 au lait"));
    }

    // In these cases no notice of an own write is to be expected: the write failed, or its target
    // was not being watched. A document that still waited for one would take the next outside
    // write for its own and not reload.
    void own_notice_only_after_a_watched_write_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("failed save") << "fail";
        QTest::newRow("save as to a new file") << "save as";
        QTest::newRow("save of a file deleted outside") << "deleted";
    }

    void own_notice_only_after_a_watched_write() {
        QFETCH(QString, how);
        // Not const, because saving under another name moves the document to a new path, and the
        // checks at the end follow it there.
        QString path = file(QStringLiteral("aviso.md"), "uno");
        EditorSubWindow editor(path);
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        type(editor, QStringLiteral("dos "));
        ScriptedDialogs dialogs;
        if (how == QLatin1String("fail")) {
            dialogs.answer(QMessageBox::Ok);
            // Only writes to this path fail. The fault is cleared right after the save so that it
            // does not reach later writes or tests.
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
            // No dialog is queued here: the deletion is shown by the title's asterisk, and the
            // save after it creates the file again.
            QFile::remove(path);
            // Noticed as gone a moment later: the document is marked unsaved.
            QTRY_VERIFY(editor.windowTitle().endsWith(QStringLiteral(" *")));
            editor.save();
        }
        // In each case the document must be watching its current path again before the outside
        // write.
        QTRY_COMPARE(editor.findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        write_bytes(path, "de fuera");
        // The reload proves that the outside write was not mistaken for the document's own.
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
        // Created with new because the main window takes ownership of its central widget and
        // deletes it.
        auto* editor = new EditorSubWindow(path);
        window.setCentralWidget(editor);
        QTRY_COMPARE(editor->findChild<QFileSystemWatcher*>()->files(), QStringList{path});
        if (renamed) {
            // The document does not follow the file to its new name: title and text stay those of
            // ido.md, as after a deletion.
            QVERIFY(QFile::rename(path, dir_.filePath(QStringLiteral("otro.md"))));
        } else {
            QVERIFY(QFile::remove(path));
        }
        QTRY_VERIFY(editor->is_modified());
        QCOMPARE(editor->windowTitle(), QStringLiteral("ido.md *"));
        QCOMPARE(editor->editor()->toPlainText(), QStringLiteral("uno"));
        // The editor reports through the status bar of the window it sits in, which is why this
        // test puts it into a QMainWindow.
        QVERIFY(window.statusBar()->currentMessage().startsWith(
            QStringLiteral("%1 ya no existe en disco").arg(path)));
        // So closing asks.
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Cancel);
        // Cancel in the question makes close() return false, so the editor stays open with its
        // unsaved text.
        QVERIFY(!editor->close());
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("Hay cambios sin guardar en ido.md. ¿Guardar?"));
    }

    void copies_keep_a_private_document_private() {
        const QString path = file(QStringLiteral("privado.md"), "secreto");
        const auto owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // Set before the editor opens the file; the backup, the autosave and the saved document
        // are all held to these permissions.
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
        // The folder needs the owner's execute bit as well, without which its files could not be
        // reached.
        QCOMPARE(QFileInfo(store.folder()).permissions() & mode_bits,
                 owner_only | QFileDevice::ExeOwner);
        QCOMPARE(QFileInfo(store.autosave_path_for(path)).permissions() & mode_bits, owner_only);
        editor.save();
        // The save replaced the old "viejo" backup with the document's previous contents and
        // narrowed its permissions in the same go.
        QCOMPARE(read_bytes(path + QStringLiteral(".bak")), QByteArray("secreto"));
        QCOMPARE(QFileInfo(path + QStringLiteral(".bak")).permissions() & mode_bits, owner_only);
        QCOMPARE(QFileInfo(path).permissions() & mode_bits, owner_only);
    }

    void a_failed_save_gives_the_system_reason() {
        const QString path = file(QStringLiteral("grande.md"), "x");
        EditorSubWindow editor(path);
        // With 20000 characters the text is well over the limit of 4096 bytes set below, so the
        // write is bound to fail.
        type(editor, QString(20000, QLatin1Char('a')));
        // A file size limit makes the write fail as a full disk would, in
        // the system's own words.
        struct rlimit old_limit {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write returns the error EFBIG instead.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = old_limit;
        // Only the soft limit is lowered; with the hard one unchanged the process may raise it
        // again afterwards.
        limit.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        editor.save();
        // Limit and handler are restored before the first check, because a failed check returns
        // from the test and would leave them in force for the rest of the program.
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
        QVERIFY(editor.is_modified());
        // The box has to give the system's own text for EFBIG, so the error number must survive
        // from the write up to the message.
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("No se pudo guardar:\n%1\n\n%2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
        // The document on disk is still whole: a save that fails halfway must not leave a
        // shortened file in its place.
        QCOMPARE(read_bytes(path), QByteArray("x"));
    }
};

TAVRIN_TEST_MAIN(TestDocumentFile)
#include "test_document_file.moc"
