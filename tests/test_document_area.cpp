// The document area: opening, saving all, storing and reopening documents, links, recovery.
#include "scripted_dialogs.h"
#include "services/autosave.h"
#include "services/file_paths.h"
#include "services/settings.h"
#include "services/text_file.h"
#include "services/theme.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"
#include "ui/main_window.h"
#include "window_helpers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QSyntaxHighlighter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>

using namespace tavrin;
using tavrin::testing::app;
using tavrin::testing::make_window;
using tavrin::testing::open_keys;
using tavrin::testing::read_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::type;
using tavrin::testing::write_bytes;

namespace {

// Reads the list through a newly built SettingsService, so a check against it sees what was stored
// and not what a window still holds in memory.
QStringList stored_recent_files() {
    return SettingsService().load_preferences().recent_files();
}

} // namespace

// The tests drive a real window against files on disk, then compare three places that must agree:
// the window's own state, the stored settings and the bytes written. Questions that would block
// are answered by a ScriptedDialogs object, which has to be alive and loaded with answers before
// the step that asks. A slot whose name ends in _data supplies the rows for the slot of the same
// name without the ending.
class TestDocumentArea : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    // Set by init(), so path() gives a usable result only from inside a test, not while the object
    // is being built.
    QString root_;

    // The result serves both as the name to open and as the key expected back from the window, so
    // the two must be spelled alike, letter case included.
    QString path(const QString& name) const { return root_ + QLatin1Char('/') + name; }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // files changed by the one before. The application object is shared, which is why the theme is
    // set again too.
    void init() {
        root_ = tavrin::testing::fresh_small_workspace(temp_.path());
        apply_theme(app(), QStringLiteral("light"));
    }

    void open_file_files_each_document_once() {
        const auto window = make_window();
        window->show();
        const QString link = temp_.filePath(QStringLiteral("enlace.md"));
        // QFile::link() does not replace an existing name and temp_ lives as long as the test
        // object, so a leftover link would make the next line fail.
        QFile::remove(link);
        QVERIFY(QFile::link(path(QStringLiteral("a.md")), link));

        window->open_file(path(QStringLiteral("a.md")));
        window->open_file(path(QStringLiteral("B.md")));
        QCOMPARE(open_keys(*window), (QStringList{path(QStringLiteral("a.md")), path(QStringLiteral("B.md"))}));
        // Copied before the link is opened, to compare with afterwards. The newest entry comes
        // first, so B.md leads here.
        const QStringList recent = window->recent_files();
        QCOMPARE(recent.first(), path(QStringLiteral("B.md")));
        QCOMPARE(window->mdi_area()->subWindowList().size(), 2);
        QCOMPARE(window->mdi_area()->subWindowList()[0]->windowTitle(), QStringLiteral("a.md"));

        // Through a link: the same document, brought forward; nothing else moves.
        window->open_file(link);
        QCOMPARE(window->mdi_area()->subWindowList().size(), 2);
        QCOMPARE(window->mdi_area()->activeSubWindow()->widget(),
                 window->editor_for(path(QStringLiteral("a.md"))));
        // Bringing an open document forward does not count as opening it: a.md would otherwise
        // have moved ahead of B.md in this list.
        QCOMPARE(window->recent_files(), recent);

        // Closing a sub-window takes its entry out.
        window->mdi_area()->subWindowList()[1]->close();
        // subWindowList() uses creation order by default, so index 1 is still B.md although a.md
        // was activated last. Only a.md may remain.
        QCOMPARE(open_keys(*window), QStringList{path(QStringLiteral("a.md"))});
    }

    void open_file_errors_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << QByteArray() << false;
        // In UTF-8 the byte E9 announces a sequence of three bytes. Here nothing follows it, so
        // the text cannot be decoded.
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9") << true;
    }

    void open_file_errors() {
        QFETCH(QByteArray, contents);
        QFETCH(bool, exists);
        const QString file = path(QStringLiteral("malo.md"));
        if (exists) {
            write_bytes(file, contents);
        }
        // The file is put in the recent list beforehand, so that the first action of the recent
        // menu opens it and the failure takes the same path as a user's click.
        const auto window = make_window(AppPreferences().with_recent_files({file}));
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        window->recent_menu()->actions().first()->trigger();
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("critical"));
        QVERIFY(dialogs.asked()[0].text.startsWith(
            QStringLiteral("No se pudo abrir el archivo:\n%1\n\n").arg(file)));
        // The prefix alone is not enough: a longer text shows that some reason follows the blank
        // line, without tying the test to its wording.
        QVERIFY(dialogs.asked()[0].text.size() > QStringLiteral("No se pudo abrir el archivo:\n%1\n\n").arg(file).size());
        QVERIFY(window->open_editors().empty());
        // A failed opening leaves the entry in the recent list.
        QCOMPARE(window->recent_files(), QStringList{file});
        if (exists) {
            // The undecodable file must keep its exact bytes after the failed attempt.
            QCOMPARE(read_bytes(file), contents);
        }
    }

    void save_all_counts() {
        const auto window = make_window();
        window->open_file(path(QStringLiteral("a.md")));
        window->open_file(path(QStringLiteral("B.md")));
        window->save_all();
        // Two documents are open but neither was changed, so the count is of documents written and
        // not of documents open.
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Guardados: 0"));

        type(*window->editor_for(path(QStringLiteral("a.md"))), QStringLiteral("x"));
        type(*window->editor_for(path(QStringLiteral("B.md"))), QStringLiteral("y"));
        window->findChild<QAction*>(QStringLiteral("action_save_all"))->trigger();
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Guardados: 2"));
        // The typed text goes in at the start of the document, so "y" lands before the "b" already
        // in the file.
        QCOMPARE(read_bytes(path(QStringLiteral("B.md"))), QByteArray("yb"));

        type(*window->editor_for(path(QStringLiteral("a.md"))), QStringLiteral("z"));
        ScriptedDialogs dialogs;
        // One failing document leads to two messages: the error for the file itself, then the
        // summary. Both need an answer.
        dialogs.answer(QMessageBox::Ok).answer(QMessageBox::Ok);
        set_write_fault_for_testing([](const QString&) { return true; });
        window->save_all();
        // The fault is global and a failed QCOMPARE returns from the function at once, so it is
        // cleared before the checks. Otherwise later tests could not write either.
        set_write_fault_for_testing({});
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("critical"));
        QCOMPARE(dialogs.asked()[1].kind, QStringLiteral("warning"));
        // Only a.md was changed since the last successful save. B.md has nothing to write and
        // counts neither as saved nor as failed.
        QCOMPARE(dialogs.asked()[1].text, QStringLiteral("Guardados: 0\nFallos: 1"));
    }

    void documents_open_again_at_start() {
        SettingsService().save_autosave_settings(false, 8000);
        write_bytes(path(QStringLiteral("d.md")), "d");
        const QStringList opened = {path(QStringLiteral("a.md")), path(QStringLiteral("B.md")),
                                    path(QStringLiteral("sub/c.md")), path(QStringLiteral("d.md"))};
        // Declared outside the block because it is compared after the first window has been
        // destroyed.
        QStringList recent;
        {
            const auto window = make_window();
            window->show();
            for (const QString& file : opened) {
                window->open_file(file);
            }
            // The list of open files is stored as documents open, not just at exit.
            QCOMPARE(SettingsService().load_open_files(), opened);
            // The editor is the widget inside the sub-window, so its parent is what has to be
            // closed.
            qobject_cast<QMdiSubWindow*>(
                window->editor_for(path(QStringLiteral("B.md")))->parentWidget())
                ->close();
            const QStringList left = {opened[0], opened[2], opened[3]};
            QCOMPARE(SettingsService().load_open_files(), left);
            type(*window->editor_for(path(QStringLiteral("sub/c.md"))), QStringLiteral("sin guardar "));
            recent = window->recent_files();
            window->findChild<QAction*>(QStringLiteral("action_exit"))->trigger();
            // Leaving the program also closes the documents, but unlike closing B.md alone this
            // must not take them out of the stored list.
            QCOMPARE(SettingsService().load_open_files(), left);
        }
        // Gone since: skipped without a word.
        QFile::remove(path(QStringLiteral("d.md")));

        // Set up before the window exists, since reopening the documents raises the recovery
        // question.
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Yes);
        const auto window = make_window(SettingsService().load_preferences());
        window->show();
        const QStringList reopened = {opened[0], opened[2]};
        // Reopening finishes only once the event loop runs, so the check is retried until the keys
        // match. They keep their stored order, without B.md, which was closed, and d.md, which was
        // deleted.
        QTRY_COMPARE(open_keys(*window), reopened);
        QCOMPARE(window->mdi_area()->subWindowList().size(), 2);
        // The one with unsaved text offered its recovery, as at any opening.
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(window->editor_for(path(QStringLiteral("sub/c.md")))->editor()->toPlainText(),
                 QStringLiteral("sin guardar c"));
        // Reopening at start is not a new opening: neither the order of the recent list nor its
        // entry for the deleted d.md changes.
        QCOMPARE(window->recent_files(), recent);
        QCOMPARE(SettingsService().load_preferences().recent_files(), recent);
        // The stored list of open files, unlike the recent one, drops the deleted file.
        QCOMPARE(SettingsService().load_open_files(), reopened);
    }

    // Each document with a copy is asked about while it is the one in front,
    // and the question names it; a recovered one is marked unsaved at once.
    void recovery_is_asked_with_its_document_in_front() {
        QTemporaryDir dir;
        const QString root = canonical_path(dir.path());
        QDir(root).mkdir(QStringLiteral("Borradores"));
        const QString first = root + QStringLiteral("/Borradores/Capítulo 1.md");
        const QString second = root + QStringLiteral("/notas.md");
        write_bytes(first, "uno");
        write_bytes(second, "dos");
        const AutosaveService store;
        // Copies are stored directly for files no window has opened yet, so opening each one finds
        // unsaved text waiting.
        store.write_autosave(first, QStringLiteral("uno sin guardar"));
        store.write_autosave(second, QStringLiteral("dos sin guardar"));
        const auto window = make_window();
        window->open_directory_path(root);
        QStringList in_front;
        const auto answer = [&](QMessageBox::StandardButton button) {
            // The returned function runs while the question is on screen and records the document
            // in front at that moment. The button is captured by value because the outer lambda's
            // parameter is gone by then.
            return [&, button] {
                const QMdiSubWindow* active = window->mdi_area()->currentSubWindow();
                in_front.append(active ? qobject_cast<EditorSubWindow*>(active->widget())
                                             ->file_path()
                                       : QString());
                return button;
            };
        };
        ScriptedDialogs dialogs;
        dialogs.answer_while_open(answer(QMessageBox::Yes))
            .answer_while_open(answer(QMessageBox::No));
        window->open_file(first);
        window->open_file(second);
        QCOMPARE(in_front, (QStringList{first, second}));
        // A document in a subfolder is named with its folder, while one directly in the opened
        // directory is named alone.
        QVERIFY(dialogs.asked()[0].informative_text.startsWith(
            QStringLiteral("«Capítulo 1.md» en Borradores — copia de las ")));
        QVERIFY(dialogs.asked()[1].informative_text.startsWith(
            QStringLiteral("«notas.md» — copia de las ")));
        EditorSubWindow* recovered = window->editor_for(first);
        QCOMPARE(recovered->editor()->toPlainText(), QStringLiteral("uno sin guardar"));
        QCOMPARE(recovered->windowTitle(), QStringLiteral("Capítulo 1.md *"));
        QCOMPARE(window->editor_for(second)->windowTitle(), QStringLiteral("notas.md"));
        // Answering No opens the text from disk but keeps the copy, so it can be offered again.
        QCOMPARE(store.read_autosave(second), std::optional<QString>(QStringLiteral("dos sin guardar")));
    }

    void save_as_files_the_document_under_its_new_path() {
        QTemporaryDir dir;
        const QString old_path = canonical_path(dir.filePath(QStringLiteral("viejo.md")));
        const QString new_path = dir.filePath(QStringLiteral("nuevo.md"));
        write_bytes(old_path, "uno");
        const auto window = make_window();
        window->open_file(old_path);
        EditorSubWindow* editor = window->editor_for(old_path);
        editor->editor()->textCursor().insertText(QStringLiteral("dos "));
        ScriptedDialogs dialogs;
        dialogs.answer_file(new_path);
        editor->save_as();
        const QString key = canonical_path(new_path);
        QCOMPARE(window->open_editors().size(), std::size_t(1));
        QCOMPARE(window->open_editors()[0].first, key);
        // The same editor object is found under the new key: the document was moved to another
        // entry, not closed and reopened.
        QCOMPARE(window->editor_for(key), editor);
        QCOMPARE(window->recent_files().first(), key);
        QCOMPARE(stored_recent_files().first(), key);
        // The new file is the open one; the old path opens the old file.
        window->open_file(new_path);
        QCOMPARE(window->mdi_area()->subWindowList().size(), 1);
        window->open_file(old_path);
        QCOMPARE(window->mdi_area()->subWindowList().size(), 2);
        // The old file was never written, so it opens as a second document with its first text.
        QCOMPARE(window->editor_for(old_path)->editor()->toPlainText(), QStringLiteral("uno"));
        QCOMPARE(read_bytes(new_path), QByteArray("dos uno"));
    }

    // A link to another note with an anchor opens the note at that heading.
    void link_with_an_anchor_opens_at_the_heading_data() {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<int>("line"); // 1-based; the cursor stays at 1 for an unknown anchor
        QTest::newRow("heading") << "segunda-parte" << 5;
        QTest::newRow("encoded") << "acci%C3%B3n" << 7;
        QTest::newRow("unknown") << "nada" << 1;
        QTest::newRow("none") << "" << 1;
    }

    void link_with_an_anchor_opens_at_the_heading() {
        QFETCH(QString, fragment);
        QFETCH(int, line);
        QTemporaryDir dir;
        const QString root = canonical_path(dir.path());
        const QString from = root + QStringLiteral("/desde.md");
        const QString target = root + QStringLiteral("/destino.md");
        write_bytes(from, "[ir](destino.md)\n");
        write_bytes(target, "# Destino\n\nuno\n\n## Segunda parte\n\n### Acción\n");
        const auto window = make_window();
        window->open_directory_path(root);
        window->open_file(from);
        QUrl url = QUrl::fromLocalFile(target);
        // An empty fragment that is set still counts as present in a QUrl, so the "none" row
        // leaves it unset.
        if (!fragment.isEmpty()) {
            // Tolerant mode reads percent sequences as escapes. Decoded mode would take the
            // percent signs literally.
            url.setFragment(fragment, QUrl::TolerantMode);
        }
        window->follow_link(url, from);
        EditorSubWindow* opened = window->editor_for(target);
        QVERIFY(opened != nullptr);
        QCOMPARE(window->mdi_area()->activeSubWindow()->widget(), opened);
        QCOMPARE(opened->editor()->textCursor().blockNumber() + 1, line);
    }

    void unsaved_text_of_a_vanished_document_is_offered_data() {
        QTest::addColumn<bool>("vanished");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("saved_as");
        QTest::addColumn<bool>("copy_kept");
        QTest::newRow("yes saves it under the chosen name and opens it")
            << true << int(QMessageBox::Yes) << QStringLiteral("dos.md") << false;
        QTest::newRow("yes, then cancelling the name, keeps the copy")
            << true << int(QMessageBox::Yes) << QString() << true;
        QTest::newRow("no keeps the copy") << true << int(QMessageBox::No) << QString() << true;
        QTest::newRow("discarding deletes the copy")
            << true << int(QMessageBox::Discard) << QString() << false;
        // The answer column is not used in this row, because the test scripts its own No when the
        // file still exists.
        QTest::newRow("a document still there is reopened, not offered")
            << false << int(QMessageBox::NoButton) << QString() << true;
    }

    void unsaved_text_of_a_vanished_document_is_offered() {
        QFETCH(bool, vanished);
        QFETCH(int, answer);
        QFETCH(QString, saved_as);
        QFETCH(bool, copy_kept);
        QTemporaryDir dir;
        const QString path = canonical_path(dir.filePath(QStringLiteral("uno.md")));
        write_bytes(path, "uno");
        {
            const auto window = make_window();
            window->show();
            window->open_file(path);
            window->editor_for(path)->editor()->textCursor().insertText(QStringLiteral("mío "));
            // Closing with unsaved text must succeed and leave behind both the copy and the entry
            // in the list of open files, which the second window starts from.
            QVERIFY(window->close());
        }
        if (vanished) {
            QVERIFY(QFile::remove(path));
        }

        ScriptedDialogs dialogs;
        if (vanished) {
            dialogs.answer(static_cast<QMessageBox::StandardButton>(answer));
            if (answer == QMessageBox::Yes) {
                // An empty name stands for a cancelled file dialog.
                dialogs.answer_file(saved_as.isEmpty() ? QString() : dir.filePath(saved_as));
            }
        } else {
            // The document's own question, as before.
            dialogs.answer(QMessageBox::No);
        }
        const auto window = make_window();
        // Delivers the calls queued for this window at once, so what it postpones at start is done
        // before the checks.
        QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);

        const AutosaveService store;
        QCOMPARE(store.read_autosave(path).has_value(), copy_kept);
        if (!vanished) {
            QVERIFY(window->editor_for(path) != nullptr);
            QCOMPARE(dialogs.asked().size(), 1);
            QVERIFY(dialogs.asked()[0].text.startsWith(QStringLiteral("Se encontró una versión")));
            return;
        }
        const auto& asked = dialogs.asked();
        // Yes brings a second dialog, the one for the file name, even when that one is then
        // cancelled.
        QCOMPARE(asked.size(), answer == QMessageBox::Yes ? 2 : 1);
        QCOMPARE(asked[0].kind, QStringLiteral("question"));
        QCOMPARE(asked[0].text, QStringLiteral("Se encontró texto sin guardar de «uno.md», que ya "
                                               "no existe. ¿Guardarlo como…?"));
        QCOMPARE(asked[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Discard);
        QCOMPARE(asked[0].button_texts.value(QMessageBox::Discard),
                 QStringLiteral("Descartar copia"));
        if (answer == QMessageBox::Yes) {
            QCOMPARE(asked[1].kind, QStringLiteral("file"));
            // The file dialog proposes the lost document's old path.
            QCOMPARE(asked[1].text, QDir::toNativeSeparators(path));
        }
        if (!saved_as.isEmpty()) {
            const QString target = canonical_path(dir.filePath(saved_as));
            QCOMPARE(read_bytes(target), QByteArray("mío uno"));
            QVERIFY(window->editor_for(target) != nullptr);
            QVERIFY(!window->editor_for(target)->is_modified());
        } else {
            QVERIFY(window->open_editors().empty());
        }
    }

    // Everything a document held goes with its sub-window, its text, the
    // colouring's formats and the preview with the rendered page included.
    void closing_a_document_deletes_what_it_held() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cerrar.md"));
        write_bytes(path, "# Título\n\nUn párrafo con *énfasis*.\n");
        const auto window = make_window();
        window->show();
        window->open_file(path);
        // The file was opened by its plain path, but editors are looked up by the canonical one.
        EditorSubWindow* editor = window->editor_for(canonical_path(path));
        QVERIFY(editor != nullptr);
        editor->tabs()->setCurrentIndex(1); // renders the preview
        // A QPointer turns null when its object is destroyed and does not keep it alive, so it can
        // show that a deletion took place.
        QList<QPointer<QObject>> parts;
        parts << QPointer<QObject>(editor) << QPointer<QObject>(editor->editor()->document())
              << QPointer<QObject>(editor->editor()->document()->findChild<QSyntaxHighlighter*>())
              << QPointer<QObject>(editor->preview()) << QPointer<QObject>(editor->outline());
        // Checked before closing, since a part that was never created would be null already and
        // would pass the last loop for the wrong reason.
        for (const QPointer<QObject>& part : parts) {
            QVERIFY(part != nullptr);
        }
        window->findChild<QAction*>(QStringLiteral("action_close_all"))->trigger();
        QTRY_COMPARE(window->mdi_area()->subWindowList().size(), 0);
        for (const QPointer<QObject>& part : parts) {
            // Deletion may be deferred to the event loop, so each pointer is polled until it is
            // null.
            QTRY_VERIFY(part.isNull());
        }
        QVERIFY(window->open_editors().empty());
    }
};

// The .moc include after this is required because a class with Q_OBJECT is defined in a source
// file and not in a header.
TAVRIN_TEST_MAIN(TestDocumentArea)
#include "test_document_area.moc"
