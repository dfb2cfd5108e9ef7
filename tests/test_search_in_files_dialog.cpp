// The search in files dialog, its jobs and the main window's two entry
// points for it.
#include "scripted_dialogs.h"
#include "services/search_in_files.h"
#include "services/settings.h"
#include "services/text_file.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/editor_subwindow.h"
#include "ui/main_window.h"
#include "ui/search_in_files_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTreeWidget>

#include <iterator>

using namespace tavrin;
using tavrin::testing::read_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::write_bytes;

namespace {

// "Buscar", "Reemplazar todo", "Cancelar", "Cerrar": which are enabled.
QList<bool> buttons(const SearchInFilesDialog& dialog) {
    // The order here has to match the three state lists below, since they are compared element by
    // element; adding or moving a button means changing all four together.
    return {dialog.btn_search()->isEnabled(), dialog.btn_replace_all()->isEnabled(),
            dialog.btn_cancel()->isEnabled(), dialog.btn_close()->isEnabled()};
}

// Keeping whole states rather than single flags lets one QCOMPARE catch a button left in the wrong
// state. "Cerrar" is disabled while a job runs, and "Cancelar" is enabled just then.
const QList<bool> idle_state{true, false, false, true};
const QList<bool> idle_with_results{true, true, false, true};
const QList<bool> busy_state{false, false, true, false};

// QTRY_VERIFY runs the event loop while it polls, and that is what delivers the job's queued
// reports to the dialog. On a timeout it marks the test failed but returns from this helper alone,
// so the caller carries on with its next line. A held job must be released before this call, or
// the poll gives up first.
void wait_idle(const SearchInFilesDialog& dialog) {
    QTRY_VERIFY(!dialog.is_busy());
}

// Column 0 of every item, children indented, and column 1 of the matches.
QStringList texts(const QTreeWidget* tree) {
    // A file item gives its text as it stands, and a match gives two spaces, its position and its
    // line, as in "  L3:5 a foo b foo". Both texts go through one arg() call, so a "%1" inside a
    // matched line would not be substituted again.
    QStringList result;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* file = tree->topLevelItem(i);
        result.append(file->text(0));
        for (int j = 0; j < file->childCount(); ++j) {
            result.append(
                QStringLiteral("  %1 %2").arg(file->child(j)->text(0), file->child(j)->text(1)));
        }
    }
    return result;
}

// Holds a job at the start of one file until the test lets it go, so that
// the test acts while the job is surely in the middle of its work.
// Holds the search threads at one file until the test lets them go. Two
// jobs can run at once (a new search starts before the cancelled one has
// ended), so each arrival waits at its own gate and release() opens them in
// the order the jobs arrived: otherwise the second job could take the first
// one's turn and leave the first held until the timeout.
class HoldAtFile {
public:
    // The hook captures this, so the object has to outlive the moments when a job can enter the
    // hook. The name is copied into the lambda because the argument may be a temporary.
    explicit HoldAtFile(const QString& name) {
        set_file_hook_for_testing([this, name](const QString& path) {
            // Just the file name is compared, not its directory, so a test should have a single
            // file of that name or expect several arrivals.
            if (QFileInfo(path).fileName() != name) {
                return;
            }
            // The gate is picked under the lock but waited on after the lock is gone. Waiting with
            // the mutex held would block release(), which needs the same mutex to open that gate.
            QSemaphore* gate = nullptr;
            {
                QMutexLocker lock(&mutex_);
                // An arrival after the eighth passes straight through, without being counted in
                // reached_, rather than indexing past the array.
                if (arrived_ >= int(std::size(gates_))) {
                    return;
                }
                gate = &gates_[arrived_++];
            }
            // Signalled once the gate number is fixed, so when wait_reached() returns, the arrival
            // already has its place in the order.
            reached_.release();
            // Bounded, so that a broken test fails instead of hanging.
            gate->tryAcquire(1, 30000);
        });
    }
    // Removes the hook so that later tests run unheld. It does not open the gates: a thread still
    // waiting has to be released before the object goes.
    ~HoldAtFile() { set_file_hook_for_testing({}); }
    // Each successful call uses up one arrival, so a second call waits for the next job rather
    // than seeing the first one again. It blocks the calling thread without running events, so
    // reports queued meanwhile stay undelivered until the test processes them.
    bool wait_reached() { return reached_.tryAcquire(1, 30000); }
    // Opens the next unopened gate: the first call opens gates_[0], the second gates_[1]. A
    // semaphore keeps its permit, so releasing before the job has arrived also works, and that job
    // then passes without stopping.
    void release() {
        QMutexLocker lock(&mutex_);
        if (released_ < int(std::size(gates_))) {
            gates_[released_++].release();
        }
    }

private:
    // Guards arrived_ and released_. The first is changed on the job threads, the second on the
    // test's thread.
    QMutex mutex_;
    // Each starts with no permits, so a job blocks at its gate until release() adds one.
    QSemaphore gates_[8];
    int arrived_ = 0;
    int released_ = 0;
    QSemaphore reached_;
};

// "Buscar en directorio…", as the menu and Ctrl+Shift+F trigger it.
void search_in_directory(MainWindow& window) {
    // The action is looked up by object name, so renaming it in the window breaks the tests here.
    // The dialog runs inside trigger(), so its script has to be queued before this call.
    window.findChild<QAction*>(QStringLiteral("action_search_in_files"))->trigger();
}

} // namespace

// Covers the dialog in two ways: tests that build it directly on a directory, and tests that reach
// it through a MainWindow, where open editors take part in search and replace. Jobs run on their
// own threads while the slots run on the main one, so results appear only once events are
// processed. Message boxes are answered by ScriptedDialogs, whose answers are queued before the
// step that opens the box; asked() then lists the boxes in order.
class TestSearchInFilesDialog : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    // The workspace directory inside temp_, set by init() before each test and data row.
    QString root_;

    // Joins with a forward slash on all platforms, the form the dialog's stored paths are compared
    // with. Text shown to the user is compared through QDir::toNativeSeparators instead.
    QString path(const QString& name) const { return root_ + QLatin1Char('/') + name; }

    // Write the files a test needs before or after this call, but after init(), which empties the
    // directory. The caller owns the window, and dialogs opened from it are its children.
    std::unique_ptr<MainWindow> open_workspace() {
        auto window =
            std::make_unique<MainWindow>(std::make_unique<SettingsService>(), AppPreferences());
        window->show();
        window->open_directory_path(root_);
        return window;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no settings or files
    // carry over from one to the next.
    void init() {
        QSettings().clear();
        // The canonical form is taken of the temporary directory, which exists, and "/ws" is added
        // afterwards: canonicalFilePath() gives an empty string for a missing path. Without it, a
        // temporary directory reached through a symbolic link could make equal paths compare as
        // different.
        root_ = QFileInfo(temp_.path()).canonicalFilePath() + QStringLiteral("/ws");
        QDir(root_).removeRecursively();
        QDir().mkpath(root_);
    }

    void construction() {
        SearchInFilesDialog dialog(nullptr, root_);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Buscar en directorio"));
        QCOMPARE(dialog.size(), QSize(860, 560));
        QCOMPARE(dialog.label()->text(), QStringLiteral("Directorio: ") + root_);
        const auto* form = dialog.findChild<QFormLayout*>();
        // labelForField() ties the text to its own field, so swapped labels would fail here even
        // though both texts are present.
        QCOMPARE(qobject_cast<QLabel*>(form->labelForField(dialog.query()))->text(),
                 QStringLiteral("Buscar"));
        QCOMPARE(qobject_cast<QLabel*>(form->labelForField(dialog.replacement()))->text(),
                 QStringLiteral("Reemplazar"));
        QCOMPARE(dialog.case_box()->text(), QStringLiteral("Distinguir mayúsculas"));
        QCOMPARE(dialog.whole_box()->text(), QStringLiteral("Palabras completas"));
        QVERIFY(!dialog.case_box()->isChecked());
        QVERIFY(!dialog.whole_box()->isChecked());
        QCOMPARE(dialog.btn_search()->text(), QStringLiteral("Buscar"));
        QCOMPARE(dialog.btn_replace_all()->text(), QStringLiteral("Reemplazar todo"));
        QCOMPARE(dialog.btn_cancel()->text(), QStringLiteral("Cancelar"));
        QCOMPARE(dialog.btn_close()->text(), QStringLiteral("Cerrar"));
        QCOMPARE(buttons(dialog), idle_state);
        QCOMPARE(dialog.results()->columnCount(), 2);
        QCOMPARE(dialog.results()->headerItem()->text(0), QStringLiteral("Archivo / Línea"));
        QCOMPARE(dialog.results()->headerItem()->text(1), QStringLiteral("Texto"));
        QCOMPARE(dialog.results()->columnWidth(0), 340);
        QVERIFY(dialog.status()->text().isEmpty());
    }

    void search_lists_matches_by_file() {
        // On the third line the first "foo" starts at the fifth character and the second at the
        // eleventh, counting from 1 and including the two leading spaces. That gives L3:5 and
        // L3:11 below.
        write_bytes(path("a.md"), "uno\ndos\n  a foo b foo  \n");
        write_bytes(path("docs/notas.md"), "foo");
        write_bytes(path("c.md"), "nada");
        SearchInFilesDialog dialog(nullptr, root_);
        dialog.query()->setText(QStringLiteral("foo"));
        dialog.btn_search()->click();
        // Checked before any event is processed, so the busy state and the status text must be set
        // by the click itself and not by a report from the job.
        QCOMPARE(buttons(dialog), busy_state);
        QCOMPARE(dialog.status()->text(), QStringLiteral("Buscando…"));
        wait_idle(dialog);

        // The line is shown trimmed, yet its columns still count the leading spaces. c.md has no
        // match and so gets no item.
        QCOMPARE(texts(dialog.results()),
                 (QStringList{"a.md (2)", "  L3:5 a foo b foo", "  L3:11 a foo b foo",
                              QDir::toNativeSeparators("docs/notas.md") + " (1)", "  L1:1 foo"}));
        const QTreeWidgetItem* file = dialog.results()->topLevelItem(0);
        QVERIFY(!file->isExpanded());
        // The item's text is for display; the full path that opens the file is kept in its user
        // data.
        QCOMPARE(file->data(0, Qt::UserRole).toString(), path("a.md"));
        const auto match = file->child(1)->data(0, Qt::UserRole).value<SearchMatch>();
        QCOMPARE(match, SearchMatch(path("a.md"), 3, 11, 3, QStringLiteral("  a foo b foo  ")));
        // Counts matches, not files: two in a.md and one in docs/notas.md.
        QCOMPARE(dialog.status()->text(), QStringLiteral("Coincidencias: 3"));
        QCOMPARE(buttons(dialog), idle_with_results);
    }

    void searches_that_find_nothing_data() {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("markdown_files");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("notice");
        QTest::newRow("no match") << "zzz" << true << "Coincidencias: 0" << true;
        QTest::newRow("no Markdown file") << "foo" << false << "Coincidencias: 0" << true;
        // The list and "Reemplazar todo" are cleared; the status line keeps
        // the text of the search before.
        QTest::newRow("empty needle") << "" << true << "Coincidencias: 1" << false;
    }

    void searches_that_find_nothing() {
        QFETCH(QString, needle);
        QFETCH(bool, markdown_files);
        QFETCH(QString, status);
        QFETCH(bool, notice);
        write_bytes(path(markdown_files ? "a.md" : "a.txt"), "foo");
        // The name contains ".md" but does not end with it, so it must not be searched. If it
        // were, the "no Markdown file" row would list it and the first search of the other rows
        // would count 2 instead of 1.
        write_bytes(path("b.md.txt"), "foo");
        SearchInFilesDialog dialog(nullptr, root_);
        if (markdown_files) {
            dialog.query()->setText(QStringLiteral("foo"));
            dialog.search();
            wait_idle(dialog);
            QCOMPARE(buttons(dialog), idle_with_results);
        }
        ScriptedDialogs dialogs;
        // Queued before the search, because the notice opens while wait_idle() is still running
        // the event loop.
        if (notice) {
            dialogs.answer(QMessageBox::Ok);
        }
        dialog.query()->setText(needle);
        dialog.search();
        wait_idle(dialog);
        QCOMPARE(dialog.results()->topLevelItemCount(), 0);
        QCOMPARE(dialog.status()->text(), status);
        QCOMPARE(buttons(dialog), idle_state);
        if (notice) {
            QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("information"));
            QCOMPARE(dialogs.asked()[0].text, QStringLiteral("No se encontraron coincidencias."));
        }
    }

    // The job ends after the file in hand, which is still reported; the
    // status line then counts what was found so far.
    void stopping_a_search_data() {
        QTest::addColumn<bool>("by_closing");
        QTest::addColumn<QByteArray>("second_file");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("status");
        // One match in f1.md and two in f2.md make 3. The files f3.md to f5.md also contain "foo",
        // so they would show up if the job went on after being stopped.
        QTest::newRow("Cancelar") << false << QByteArray("foo foo")
                                  << QStringList{"f1.md (1)", "f2.md (2)"} << "Coincidencias: 3";
        QTest::newRow("closing the window")
            << true << QByteArray("foo") << QStringList{"f1.md (1)", "f2.md (1)"}
            << "Coincidencias: 2";
    }

    void stopping_a_search() {
        QFETCH(bool, by_closing);
        QFETCH(QByteArray, second_file);
        QFETCH(QStringList, items);
        QFETCH(QString, status);
        for (int i = 1; i <= 5; ++i) {
            write_bytes(path(QStringLiteral("f%1.md").arg(i)), i == 2 ? second_file : "foo");
        }
        SearchInFilesDialog dialog(nullptr, root_);
        dialog.show();
        // Set before the search starts, or the job could get past f2.md before the hook exists.
        HoldAtFile hold(QStringLiteral("f2.md"));
        dialog.query()->setText(QStringLiteral("foo"));
        dialog.search();
        QVERIFY(hold.wait_reached());
        // The main thread was blocked in wait_reached(), so the reports of f1.md and the progress
        // up to file 2 are still queued; this delivers them while the job stands still.
        QCoreApplication::processEvents();
        QCOMPARE(dialog.status()->text(), QStringLiteral("Procesando archivos: 2/5"));
        if (by_closing) {
            // Closing hides the window but does not end the job at once; it goes through the same
            // stop as "Cancelar", as the shared checks below show.
            dialog.close();
            QVERIFY(!dialog.isVisible());
        } else {
            dialog.btn_cancel()->click();
        }
        QCOMPARE(buttons(dialog), busy_state); // until the job says it ended
        // Stopping is a request that the job notices after the file in hand, so the job has to be
        // let go before waiting for it to end.
        hold.release();
        wait_idle(dialog);
        QStringList found;
        for (int i = 0; i < dialog.results()->topLevelItemCount(); ++i) {
            found.append(dialog.results()->topLevelItem(i)->text(0));
        }
        QCOMPARE(found, items);
        QCOMPARE(dialog.status()->text(), status);
    }

    void stopping_before_any_match_says_so() {
        write_bytes(path("f1.md"), "nada");
        write_bytes(path("f2.md"), "nada");
        // The one match lies beyond the file where the job is stopped. A search that ignored the
        // cancel would reach it, show "Coincidencias: 1" and open no notice.
        write_bytes(path("f3.md"), "foo");
        SearchInFilesDialog dialog(nullptr, root_);
        HoldAtFile hold(QStringLiteral("f2.md"));
        dialog.query()->setText(QStringLiteral("foo"));
        dialog.search();
        QVERIFY(hold.wait_reached());
        dialog.cancel();
        ScriptedDialogs dialogs;
        // There is still time to queue this answer: the job is held at f2.md and no events have
        // been processed since the cancel.
        dialogs.answer(QMessageBox::Ok);
        hold.release();
        wait_idle(dialog);
        QCOMPARE(dialog.status()->text(), QStringLiteral("Coincidencias: 0"));
        QCOMPARE(dialogs.asked()[0].text, QStringLiteral("No se encontraron coincidencias."));
    }

    // A search started while another runs: the first is cancelled, and what
    // it still reports, its end included, is not taken for the new one's.
    void a_new_search_replaces_a_running_one() {
        // The files hold both words at different places, so a report of the old search is easy to
        // tell apart: "foo" would give "f1.md (2)", while "bar" gives "f1.md (1)" at column 9.
        write_bytes(path("f1.md"), "foo foo bar");
        write_bytes(path("f2.md"), "foo bar");
        write_bytes(path("f3.md"), "bar");
        SearchInFilesDialog dialog(nullptr, root_);
        HoldAtFile hold(QStringLiteral("f2.md"));
        dialog.query()->setText(QStringLiteral("foo"));
        dialog.search();
        QVERIFY(hold.wait_reached());
        dialog.query()->setText(QStringLiteral("bar"));
        dialog.search();
        // Opens the gate of the first job, which arrived first, even if the second one is already
        // waiting at its own.
        hold.release();
        // This is the second job's arrival, the first one's having been used up above. Holding the
        // new search here keeps it busy while the old one's late reports come in.
        QVERIFY(hold.wait_reached());
        QCoreApplication::processEvents(); // the first job's reports and end
        // Were the first job's end taken for the second's, the dialog would be idle by now.
        QCOMPARE(buttons(dialog), busy_state);
        hold.release();
        wait_idle(dialog);
        QCOMPARE(texts(dialog.results()),
                 (QStringList{"f1.md (1)", "  L1:9 foo foo bar", "f2.md (1)", "  L1:5 foo bar",
                              "f3.md (1)", "  L1:1 bar"}));
        QCOMPARE(dialog.status()->text(), QStringLiteral("Coincidencias: 3"));
    }

    void replace_all_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("Yes") << QMessageBox::Yes;
        QTest::newRow("No") << QMessageBox::No;
    }

    void replace_all() {
        QFETCH(QMessageBox::StandardButton, answer);
        // The search ignores case and matches both words here. The replace runs after the case box
        // is checked, so "Foo" stays and the count is 1 here plus 1 in sub/b.md, which makes 2.
        write_bytes(path("a.md"), "foo y Foo\n");
        write_bytes(path("sub/b.md"), "foo");
        write_bytes(path("c.md"), "nada");
        SearchInFilesDialog dialog(nullptr, root_);
        dialog.query()->setText(QStringLiteral("foo"));
        dialog.search();
        wait_idle(dialog);
        // The replace takes the fields as they are now, not as searched.
        dialog.case_box()->setChecked(true);
        // Backslashes and "$1" have a meaning in regular expression replacements. The files must
        // receive them as typed.
        dialog.replacement()->setText(QStringLiteral("C:\\ruta\\$1"));

        ScriptedDialogs dialogs;
        // Answers are used in order: the confirmation, then the report of the replace, then the
        // notice of the search that follows. After "No" neither of the last two opens, so they are
        // not queued.
        dialogs.answer(answer);
        if (answer == QMessageBox::Yes) {
            dialogs.answer(QMessageBox::Ok).answer(QMessageBox::Ok);
        }
        dialog.btn_replace_all()->click();
        QCOMPARE(dialogs.asked()[0].kind, QStringLiteral("question"));
        QCOMPARE(dialogs.asked()[0].text,
                 QStringLiteral("Esto reemplazará todas las coincidencias en los archivos "
                                "Markdown del directorio. ¿Continuar?"));
        if (answer == QMessageBox::No) {
            QVERIFY(!dialog.is_busy());
            QCOMPARE(buttons(dialog), idle_with_results);
            QCOMPARE(read_bytes(path("a.md")), QByteArray("foo y Foo\n"));
            return;
        }
        QCOMPARE(buttons(dialog), busy_state);
        QCOMPARE(dialog.status()->text(), QStringLiteral("Reemplazando…"));
        QCOMPARE(dialog.results()->topLevelItemCount(), 2); // still the last search's
        // Spans both the replace and the search it starts, so the files, the boxes and the list
        // are in their final state below.
        wait_idle(dialog);

        QCOMPARE(read_bytes(path("a.md")), QByteArray("C:\\ruta\\$1 y Foo\n"));
        QCOMPARE(read_bytes(path("sub/b.md")), QByteArray("C:\\ruta\\$1"));
        QCOMPARE(read_bytes(path("c.md")), QByteArray("nada"));
        QCOMPARE(dialogs.asked()[1].kind, QStringLiteral("information"));
        QCOMPARE(dialogs.asked()[1].text,
                 QStringLiteral("Reemplazos realizados: 2\nArchivos modificados: 2"));
        // The search that follows, with the same fields, finds nothing left.
        QCOMPARE(dialogs.asked()[2].text, QStringLiteral("No se encontraron coincidencias."));
        QCOMPARE(dialog.results()->topLevelItemCount(), 0);
        QCOMPARE(dialog.status()->text(), QStringLiteral("Coincidencias: 0"));
        QCOMPARE(buttons(dialog), idle_state);
    }

    // Destroying a QThread that still runs ends the program; the dialog
    // stops its job and lets the thread end first.
    void destroying_the_dialog_during_a_job() {
        for (int i = 1; i <= 5; ++i) {
            write_bytes(path(QStringLiteral("f%1.md").arg(i)), "foo");
        }
        // On the heap, so that the test picks the moment of destruction, while the job is under
        // way.
        auto* dialog = new SearchInFilesDialog(nullptr, root_);
        HoldAtFile hold(QStringLiteral("f2.md"));
        dialog->query()->setText(QStringLiteral("foo"));
        ScriptedDialogs dialogs;
        // Just the confirmation is answered: the dialog is destroyed before it can show a report.
        dialogs.answer(QMessageBox::Yes);
        dialog->replace_all();
        QVERIFY(hold.wait_reached());
        // The thread is a child of the dialog. QPointer turns null when it is deleted, so the test
        // can tell afterwards without touching a dead object.
        const QPointer<QThread> thread = dialog->findChild<QThread*>();
        QVERIFY(thread && thread->isRunning());
        // Must come before the delete: the dialog waits for its thread, which would otherwise sit
        // at the gate until the bounded wait runs out.
        hold.release();
        delete dialog;
        QVERIFY(thread.isNull());
        // f1.md comes before the file where the job was held, so it is sure to have been written.
        // The replacement field was left empty, hence the empty file.
        QCOMPARE(read_bytes(path("f1.md")), QByteArray("")); // replaced by nothing
    }

    // --- Main window ---------------------------------------------------------

    // A double click on a match opens its file and selects exactly the
    // match, by line and column of the editor's current text; one on a file
    // item opens nothing.
    void double_click_selects_the_match_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("selected");
        QTest::newRow("not open") << QByteArray("uno\ndos foo\n") << "foo"
                                  << ""
                                  << "foo";
        // An emoji takes two UTF-16 units in a QString, so the word starts at offset 8 in units
        // but at 6 in code points; mixing the two would select the wrong text. The capital "Ñ" in
        // the needle also checks that case is ignored beyond ASCII.
        QTest::newRow("after an emoji") << QByteArray("😀 a 😀 ñandú\n") << "Ñandú"
                                        << ""
                                        << "ñandú";
        // QTextDocument uses U+2029 as its block separator and U+2028 as a line break within a
        // block, so the search and the editor must agree on where lines end. The literals are
        // split because "b" and "c" are hex digits and would be read as part of the escape before
        // them.
        QTest::newRow("after U+2028 and U+2029") << QByteArray("a\xe2\x80\xa8"
                                                               "b\xe2\x80\xa9"
                                                               "c foo")
                                                 << "foo"
                                                 << ""
                                                 << "foo";
        // Neither the byte-order mark nor the carriage returns may shift the position: the match
        // is at the start of the third line, and the selection must hold just its three letters.
        QTest::newRow("CR LF, byte-order mark") << QByteArray("\xef\xbb\xbf"
                                                              "uno\r\ndos\r\nfoo")
                                                << "foo"
                                                << ""
                                                << "foo";
        // The search reads a modified open document from its editor, so the
        // match found is the one selected.
        QTest::newRow("open with unsaved edits") << QByteArray("uno\nfoo bar\n") << "foo"
                                                 << "XY"
                                                 << "foo";
    }

    void double_click_selects_the_match() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, needle);
        QFETCH(QString, typed);
        QFETCH(QString, selected);
        write_bytes(path("nota.md"), contents);
        const auto window = open_workspace();
        if (!typed.isEmpty()) {
            window->open_file(path("nota.md"));
            EditorSubWindow* editor = window->editor_for(path("nota.md"));
            // Block numbers start at 0, so this types at the start of the second line. It becomes
            // "XYfoo bar" and the match moves from column 1 to column 3; selecting by the file on
            // disk would give "XYf".
            QTextCursor cursor(editor->editor()->document()->findBlockByNumber(1));
            cursor.insertText(typed);
        }
        QPointer<SearchInFilesDialog> shown;
        ScriptedDialogs dialogs;
        // The callback runs in place of the user during the dialog's modal run, and the value it
        // returns is the result of that run.
        dialogs.answer_dialog([&](QDialog& run) {
            auto& dialog = dynamic_cast<SearchInFilesDialog&>(run);
            shown = &dialog;
            // On failure QCOMPARE and QVERIFY expand to a plain return, which does not compile in
            // a lambda returning int. The inner lambda returns void, so the checks can stand
            // there.
            [&] {
                QCOMPARE(dialog.parent(), window.get());
                QCOMPARE(dialog.root_dir(), root_);
                dialog.query()->setText(needle);
                dialog.search();
                wait_idle(dialog);
                QTreeWidgetItem* file = dialog.results()->topLevelItem(0);
                QVERIFY(file);
                // Emitted directly, so the test does not depend on where the item is drawn or
                // whether it is expanded.
                Q_EMIT dialog.results()->itemDoubleClicked(file, 0);
                // After the double click on the file item, the count is what it was before: none,
                // or the one editor the test opened to type in.
                QVERIFY(window->open_editors().size() == (typed.isEmpty() ? 0u : 1u));
                Q_EMIT dialog.results()->itemDoubleClicked(file->child(0), 0);
            }();
            return int(QDialog::Rejected);
        });
        search_in_directory(*window);
        // A failed check inside the callback leaves just the inner lambda, so the test has to stop
        // here itself before using an editor that may not exist.
        QVERIFY(!QTest::currentTestFailed());
        EditorSubWindow* editor = window->editor_for(path("nota.md"));
        QVERIFY(editor);
        QCOMPARE(editor->editor()->textCursor().selectedText(), selected);
        // The dialog goes once its modal run is over and no job runs.
        QTRY_VERIFY(shown.isNull());
    }

    void a_dialog_dismissed_during_a_job_goes_when_the_job_ends() {
        for (int i = 1; i <= 3; ++i) {
            write_bytes(path(QStringLiteral("f%1.md").arg(i)), "foo");
        }
        const auto window = open_workspace();
        HoldAtFile hold(QStringLiteral("f2.md"));
        QPointer<SearchInFilesDialog> shown;
        ScriptedDialogs dialogs;
        dialogs.answer_dialog([&](QDialog& run) {
            shown = &dynamic_cast<SearchInFilesDialog&>(run);
            shown->query()->setText(QStringLiteral("foo"));
            shown->search();
            // Ends the modal run while the search is still going.
            return int(QDialog::Rejected);
        });
        search_in_directory(*window);
        QVERIFY(hold.wait_reached());
        // Gives the window a chance to act on the end of the modal run. The dialog must survive
        // it, since its job is still held at f2.md.
        QCoreApplication::processEvents();
        QVERIFY(!shown.isNull());
        QCOMPARE(shown->parent(), window.get());
        hold.release();
        QTRY_VERIFY(shown.isNull());
    }

    // A document open with unsaved edits is changed in its editor, as one
    // undo step, and its file is left alone; the follow-up search reads the
    // editor too, so it finds nothing left.
    void replace_changes_a_modified_open_document_in_its_editor() {
        write_bytes(path("a.md"), "foo uno\n");
        write_bytes(path("b.md"), "foo dos\n");
        const auto window = open_workspace();
        window->open_file(path("a.md"));
        EditorSubWindow* editor = window->editor_for(path("a.md"));
        // The file ends in a line break, so the typed text makes a second line. The editor now has
        // two matches while the file has one, and "a.md (2)" below shows which was read.
        editor->editor()->moveCursor(QTextCursor::End);
        editor->editor()->textCursor().insertText(QStringLiteral("foo mío"));
        ScriptedDialogs dialogs;
        dialogs.answer_dialog([&](QDialog& run) {
            auto& dialog = dynamic_cast<SearchInFilesDialog&>(run);
            dialog.query()->setText(QStringLiteral("foo"));
            dialog.search();
            wait_idle(dialog);
            [&] {
                QCOMPARE(texts(dialog.results()).first(), QStringLiteral("a.md (2)"));
            }();
            dialog.replacement()->setText(QStringLiteral("bar"));
            dialog.replace_all();
            wait_idle(dialog);
            return int(QDialog::Rejected);
        });
        // The dialog itself is entry 0 of asked(), so the confirmation is 1, the report 2 and the
        // notice 3.
        dialogs.answer(QMessageBox::Yes).answer(QMessageBox::Ok).answer(QMessageBox::Ok);
        search_in_directory(*window);
        QVERIFY(!QTest::currentTestFailed());
        // Two replacements in the editor of a.md and one in the file b.md. The document changed in
        // its editor counts as a modified file although nothing was written to disk for it.
        QCOMPARE(dialogs.asked()[2].text,
                 QStringLiteral("Reemplazos realizados: 3\nArchivos modificados: 2"));
        QCOMPARE(dialogs.asked()[3].text, QStringLiteral("No se encontraron coincidencias."));
        QCOMPARE(read_bytes(path("a.md")), QByteArray("foo uno\n"));
        QCOMPARE(read_bytes(path("b.md")), QByteArray("bar dos\n"));
        QCOMPARE(editor->editor()->toPlainText(), QStringLiteral("bar uno\nbar mío"));
        QVERIFY(editor->is_modified());
        // One undo takes back both replacements and leaves the typed "foo mío" in place.
        editor->editor()->undo();
        QCOMPARE(editor->editor()->toPlainText(), QStringLiteral("foo uno\nfoo mío"));
    }

    void replace_reports_the_files_it_could_not_write() {
        write_bytes(path("a.md"), "foo");
        write_bytes(path("sub/b.md"), "foo");
        const QString b = path("sub/b.md");
        // Writing fails for this one file. The lambda refers to b, so the hook must be cleared
        // before b goes out of scope. No check that could return early stands in between, so keep
        // new ones after the clearing.
        set_write_fault_for_testing([&b](const QString& file) { return file == b; });
        const auto window = open_workspace();
        ScriptedDialogs dialogs;
        dialogs.answer_dialog([&](QDialog& run) {
            auto& dialog = dynamic_cast<SearchInFilesDialog&>(run);
            // No search is run first: replace_all() works from the fields and needs no earlier
            // results.
            dialog.query()->setText(QStringLiteral("foo"));
            dialog.replacement()->setText(QStringLiteral("bar"));
            dialog.replace_all();
            wait_idle(dialog);
            return int(QDialog::Rejected);
        });
        // No third answer is queued: sub/b.md keeps its "foo", so there is no notice of an empty
        // search to answer.
        dialogs.answer(QMessageBox::Yes).answer(QMessageBox::Ok);
        search_in_directory(*window);
        set_write_fault_for_testing({});
        QCOMPARE(dialogs.asked()[2].kind, QStringLiteral("warning"));
        QCOMPARE(dialogs.asked()[2].text,
                 QStringLiteral("Reemplazos realizados: 1\nArchivos modificados: 1\n\nNo se "
                                "pudieron modificar 1 archivos:\n%1 (No queda espacio en el "
                                "dispositivo)")
                     .arg(QDir::toNativeSeparators(QStringLiteral("sub/b.md"))));
        QCOMPARE(read_bytes(b), QByteArray("foo"));
    }

    void a_clean_open_document_reloads_after_a_replace() {
        write_bytes(path("a.md"), "foo uno\n");
        const auto window = open_workspace();
        window->open_file(path("a.md"));
        EditorSubWindow* editor = window->editor_for(path("a.md"));
        ScriptedDialogs dialogs;
        dialogs.answer_dialog([&](QDialog& run) {
            auto& dialog = dynamic_cast<SearchInFilesDialog&>(run);
            dialog.query()->setText(QStringLiteral("foo"));
            dialog.replacement()->setText(QStringLiteral("bar"));
            dialog.replace_all();
            wait_idle(dialog);
            return int(QDialog::Rejected);
        });
        // The last answer is for the notice of the search that follows, since the one "foo" has
        // been replaced.
        dialogs.answer(QMessageBox::Yes).answer(QMessageBox::Ok).answer(QMessageBox::Ok);
        search_in_directory(*window);
        QCOMPARE(read_bytes(path("a.md")), QByteArray("bar uno\n"));
        // The replace wrote to disk and not to the editor, whose reload may come later through the
        // event loop, so the text is polled rather than compared once.
        QTRY_COMPARE(editor->editor()->toPlainText(), QStringLiteral("bar uno\n"));
        // Taking in the new contents must not count as an edit, or the user would be asked to save
        // what is already on disk.
        QVERIFY(!editor->is_modified());
    }
};

// The class and its Q_OBJECT are in a .cpp, so the moc output has to be included after the class
// definition for its slots to be compiled and found.
TAVRIN_TEST_MAIN(TestSearchInFilesDialog)
#include "test_search_in_files_dialog.moc"
