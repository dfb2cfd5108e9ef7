// The workspace export dialog: its list and buttons, the busy state, the
// native engine and the HTML export end to end, and the main window's two
// commands.
#include "export_reading.h"
#include "scripted_dialogs.h"
#include "services/directory_render.h"
#include "services/file_paths.h"
#include "services/settings.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/export_dialog.h"
#include "ui/main_window.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>

using namespace tavrin;
using tavrin::testing::item_texts;
using tavrin::testing::pdf_image_count;
using tavrin::testing::pdf_text;
using tavrin::testing::read_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::write_bytes;

namespace {

// Up, down, sort, HTML, PDF, cancel: which are enabled.
QList<bool> buttons(const ExportDirectoryDialog& dialog) {
    // The order here is a contract: tests compare the whole list, so {false, false, false, false,
    // false, true} means that only cancel is enabled and QList<bool>(6, true) that every button
    // is. A button added or moved here changes the meaning of each expected list.
    return {dialog.btn_up()->isEnabled(),         dialog.btn_down()->isEnabled(),
            dialog.btn_sort()->isEnabled(),       dialog.btn_export_html()->isEnabled(),
            dialog.btn_export_pdf()->isEnabled(), dialog.btn_cancel()->isEnabled()};
}

// The selection ends up as exactly these rows, because the old one is cleared first and
// setSelected adds to what is selected in a list that allows several rows. Each row must exist:
// item() returns null outside the list.
void select_rows(QListWidget* list, const QList<int>& rows) {
    list->clearSelection();
    for (const int row : rows) {
        list->item(row)->setSelected(true);
    }
}

// The answer to the post-export prompt: closes it with "Cerrar" and keeps
// its text and path for the test to check.
std::function<int(QDialog&)> prompt(QStringList& seen) {
    // The list is captured by reference and filled only when the prompt opens, so it must outlive
    // the queued answer. A dialog that is not a message box leaves it untouched, and the caller's
    // comparison then fails on an empty list.
    return [&seen](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            seen = {box->text(), box->informativeText()};
        }
        // Only the prompt is rejected. The export is already done by then, and the tests still
        // expect the export dialog itself to end as Accepted.
        return int(QDialog::Rejected);
    };
}

// Holds the render threads at one file until the test lets them go.
class HoldAtFile {
public:
    // The hook compares the bare file name, so "b.md" holds docs/b.md. It runs on the thread that
    // renders the file: it reports the arrival through one semaphore, then waits on the other.
    // Create the object before starting the export, or the file may be rendered before the hook is
    // in place.
    explicit HoldAtFile(const QString& name) {
        set_render_hook_for_testing([this, name](const QString& path) {
            if (QFileInfo(path).fileName() == name) {
                reached_.release();
                // The wait is limited to 30 seconds so that a test which fails before calling
                // release() does not leave the render thread blocked for good.
                proceed_.tryAcquire(1, 30000);
            }
        });
    }
    // The hook captures this, and a destructor's body runs before the members are destroyed, so
    // the hook is taken out before the semaphores go. It also keeps the hold from reaching the
    // next test.
    ~HoldAtFile() { set_render_hook_for_testing({}); }
    // Returns false after 30 seconds, which turns an export that never gets to the file into a
    // failed check instead of a hang.
    bool wait_reached() { return reached_.tryAcquire(1, 30000); }
    // The semaphore keeps the permit, so calling this before the thread has begun to wait works
    // too. One call lets one passage through.
    void release() { proceed_.release(); }

private:
    // One semaphore for each direction: the render thread signals the test through reached_, and
    // the test signals back through proceed_. Both start at zero, so each side waits until the
    // other has acted.
    QSemaphore reached_;
    QSemaphore proceed_;
};

// A small workspace: a.md, c.md at the top and docs/b.md with a picture
// beside it, referenced relative to docs/.
class Workspace {
public:
    // The three headings differ from the file names on purpose: "Alfa", "Beta" and "Gamma" can
    // only come from the contents, so tests can tell a rendered file from its mere mention in an
    // index.
    Workspace() {
        write_bytes(path("a.md"), "# Alfa\n\nTexto de alfa.\n");
        write_bytes(path("c.md"), "# Gamma\n\nTexto de gamma.\n");
        write_bytes(path("docs/b.md"), "# Beta\n\n![foto](img/p.png)\n");
        QImage picture(40, 30, QImage::Format_RGB32);
        // A QImage built from a size has uninitialised pixels, so it is filled before saving.
        picture.fill(Qt::darkCyan);
        // QImage::save does not create folders, so the path has to exist first; otherwise the
        // picture would be missing without any error here.
        QDir().mkpath(path("docs/img"));
        picture.save(path("docs/img/p.png"));
    }
    QString root() const { return dir_.path(); }
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    // This order is neither sorted nor the one the main window lists (a.md, c.md, docs/b.md), so a
    // dialog that sorted its files on opening would be noticed.
    QStringList files() const { return {path("a.md"), path("docs/b.md"), path("c.md")}; }
    // Lists the files of the top folder only, sorted by name, so docs never appears. Hidden files
    // are included so that a leftover temporary file shows up even if its name starts with a dot.
    QStringList entries() const {
        return QDir(root()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    // The folder is deleted with this object, so a Workspace is declared before the dialogs that
    // use it and is destroyed after them.
    QTemporaryDir dir_;
};

// The export dialog is given no settings object, so the values are stored through a short-lived
// service for it to find. The orders kept per workspace are not reset here; tests stay apart
// because each Workspace has a temporary path of its own.
void reset_settings(const QString& engine) {
    SettingsService settings;
    settings.save_pdf_engine(engine);
    settings.save_pdf_structure({true, true, true, true});
    // native_pdf_end_to_end looks for the results of these templates: "Pie" as it stands, and "1/"
    // from "{page}/{pages}" on the first page.
    settings.save_pdf_header_footer({true, true, QStringLiteral("{title}"),
                                     QStringLiteral("{date}"), QStringLiteral("Pie"),
                                     QStringLiteral("{page}/{pages}"), true});
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills a
// table, and the slot with the same name without the ending runs once for each row of it.
class TestExportDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so each starts with the
    // same engine, structure and header settings whatever ran before.
    void init() { reset_settings(QStringLiteral("printer")); }

    void lists_the_files() {
        const Workspace ws;
        ExportDirectoryDialog dialog(nullptr, ws.root(), ws.files());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Exportar directorio a PDF"));
        QCOMPARE(dialog.size(), QSize(720, 520));
        QCOMPARE(dialog.label()->text(), QStringLiteral("Directorio: ") + ws.root());
        // The rows show paths relative to the workspace with the platform's separators, while the
        // full path, as it was passed in, is kept in the item's UserRole data.
        QCOMPARE(item_texts(dialog.list()),
                 (QStringList{"a.md", QDir::toNativeSeparators("docs/b.md"), "c.md"}));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(dialog.list()->item(i)->data(Qt::UserRole).toString(), ws.files()[i]);
        }
        QCOMPARE(dialog.list()->selectionMode(), QAbstractItemView::ExtendedSelection);
        // InternalMove with MoveAction makes a drag reorder the rows; a copy would leave the same
        // file in the list twice.
        QCOMPARE(dialog.list()->dragDropMode(), QAbstractItemView::InternalMove);
        QCOMPARE(dialog.list()->defaultDropAction(), Qt::MoveAction);
        QCOMPARE((QStringList{dialog.btn_up()->text(), dialog.btn_down()->text(),
                              dialog.btn_sort()->text(), dialog.btn_export_html()->text(),
                              dialog.btn_export_pdf()->text(), dialog.btn_cancel()->text()}),
                 (QStringList{"Subir", "Bajar", "Ordenar A→Z", "Exportar HTML…", "Exportar PDF…",
                              "Cancelar"}));
        QCOMPARE(buttons(dialog), QList<bool>(6, true));
        QVERIFY(dialog.status()->text().isEmpty());
    }

    // Each row gives the starting names, the selected rows, the label of the button to click, and
    // the order and selection expected afterwards. A selected row changes places with an
    // unselected neighbour and never with another selected row, and the selection follows the
    // files.
    void reorder_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QList<int>>("selected_after");

        const QStringList abcd{"a.md", "b.md", "c.md", "d.md"};
        QTest::newRow("up: the first row stays")
            << abcd << QList<int>{0} << "Subir" << abcd << QList<int>{0};
        QTest::newRow("up: one row")
            << abcd << QList<int>{2} << "Subir" << QStringList{"a.md", "c.md", "b.md", "d.md"}
            << QList<int>{1};
        // Worked from the top: b.md passes a.md, giving b, a, c, d, then d.md passes c.md, giving
        // b, a, d, c. The selected files are now at rows 0 and 2.
        QTest::newRow("up: rows apart")
            << abcd << QList<int>{1, 3} << "Subir" << QStringList{"b.md", "a.md", "d.md", "c.md"}
            << QList<int>{0, 2};
        // The upper row has to move first: c.md passes b.md, then d.md passes b.md as well.
        // Starting from the bottom, d.md would meet c.md instead and the block would break up.
        QTest::newRow("up: a block moves together")
            << abcd << QList<int>{2, 3} << "Subir" << QStringList{"a.md", "c.md", "d.md", "b.md"}
            << QList<int>{1, 2};
        // a.md cannot go higher, and b.md must not jump over it because a.md is selected too. Only
        // d.md moves, from row 3 to row 2.
        QTest::newRow("up: a block at the top keeps its order")
            << abcd << QList<int>{0, 1, 3} << "Subir" << QStringList{"a.md", "b.md", "d.md", "c.md"}
            << QList<int>{0, 1, 2};
        QTest::newRow("down: the last row stays")
            << abcd << QList<int>{3} << "Bajar" << abcd << QList<int>{3};
        // Moving down works from the bottom: c.md passes d.md, then a.md passes b.md, giving b, a,
        // d, c.
        QTest::newRow("down: rows apart")
            << abcd << QList<int>{0, 2} << "Bajar" << QStringList{"b.md", "a.md", "d.md", "c.md"}
            << QList<int>{1, 3};
        // The mirror case: d.md is at the end and c.md is held by it, so only a.md moves, from row
        // 0 to row 1.
        QTest::newRow("down: a block at the bottom keeps its order")
            << abcd << QList<int>{0, 2, 3} << "Bajar" << QStringList{"b.md", "a.md", "c.md", "d.md"}
            << QList<int>{1, 2, 3};
        // In lower case a.md and A.md are equal, so they keep their starting order, in which a.md
        // (row 1) comes before A.md (row 3). A case-sensitive sort would give A, B, C, a.
        QTest::newRow("sort: lower case, stable, selection dropped")
            << QStringList{"B.md", "a.md", "C.md", "A.md"} << QList<int>{1} << "Ordenar A→Z"
            << QStringList{"a.md", "A.md", "B.md", "C.md"} << QList<int>{};
    }

    void reorder() {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, selected);
        QFETCH(QString, button);
        QFETCH(QStringList, order);
        QFETCH(QList<int>, selected_after);

        QStringList files;
        for (const QString& name : names) {
            // The test creates none of these files: listing and reordering work on the paths
            // alone.
            files << QStringLiteral("/ws/") + name;
        }
        ExportDirectoryDialog dialog(nullptr, QStringLiteral("/ws"), files);
        select_rows(dialog.list(), selected);
        // Checks the starting point, so that a wrong selection is not mistaken for a wrong move.
        QCOMPARE(dialog.selected_rows(), selected);
        // The button is found by its visible label, which lets a data row name it. The labels
        // themselves are checked in lists_the_files.
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
            if (b->text() == button) {
                b->click();
            }
        }
        QCOMPARE(item_texts(dialog.list()), order);
        QCOMPARE(dialog.selected_rows(), selected_after);
        // The full paths travel with their items.
        for (int i = 0; i < dialog.list()->count(); ++i) {
            QCOMPARE(dialog.list()->item(i)->data(Qt::UserRole).toString(),
                     QStringLiteral("/ws/") + order[i]);
        }
    }

    void cancel_rejects() {
        ExportDirectoryDialog dialog(nullptr, QStringLiteral("/ws"), {QStringLiteral("/ws/a.md")});
        // The dialog has to be shown first, or the check that it is no longer visible would hold
        // without any click.
        dialog.show();
        dialog.btn_cancel()->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }

    // The HTML export end to end, after reordering, while the window shows
    // the progress with its buttons disabled.
    void html_export_in_list_order() {
        const Workspace ws;
        const QString output = ws.path("directorio.html");
        ExportDirectoryDialog dialog(nullptr, ws.root(), ws.files());
        dialog.show();
        select_rows(dialog.list(), {2});
        // Two clicks take c.md from row 2 to row 0. The second one works because the selection
        // moved along with the file. The order is then c.md, a.md, docs/b.md.
        dialog.btn_up()->click();
        dialog.btn_up()->click();

        HoldAtFile hold(QStringLiteral("b.md"));
        ScriptedDialogs dialogs;
        QStringList seen;
        // The answers are queued before the click, in the order the questions will come: first the
        // file chooser, then the prompt after the export.
        dialogs.answer_file(output).answer_dialog(prompt(seen));
        dialog.btn_export_html()->click();
        // This can be read straight after the click because the chooser is asked and answered
        // within it. Its text is the proposed path.
        QCOMPARE(dialogs.asked()[0].title, QStringLiteral("Guardar HTML"));
        QCOMPARE(dialogs.asked()[0].text, ws.path("directorio.html"));
        QVERIFY(hold.wait_reached());
        QVERIFY(dialog.is_busy());
        // "Cancelar" alone stays: it stops the export.
        QCOMPARE(buttons(dialog), (QList<bool>{false, false, false, false, false, true}));
        QVERIFY(dialog.list()->isEnabled());
        // "Procesando archivos: " is 21 characters long; the progress after it varies and is not
        // compared. The check is retried because the text may arrive only once the event loop
        // runs.
        QTRY_COMPARE(dialog.status()->text().left(21), QStringLiteral("Procesando archivos: "));
        // docs/b.md is still held, and nothing may be written under the final name while a file is
        // unfinished.
        QVERIFY(!QFileInfo::exists(output));
        hold.release();

        // The retrying check also runs the event loop, which the export needs to deliver its
        // results to the dialog.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.is_busy(), 30000);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialogs.asked().size(), 2);
        // The prompt shows the canonical path, which can differ from the path of the temporary
        // folder, for example through a symbolic link.
        QCOMPARE(seen, (QStringList{"HTML generado", canonical_path(output)}));
        QCOMPARE(buttons(dialog), QList<bool>(6, true));

        const QString html = QString::fromUtf8(read_bytes(output));
        const qsizetype gamma = html.indexOf("<h1 id='file-c-md'>c.md</h1>");
        const qsizetype alfa = html.indexOf("<h1 id='file-a-md'>a.md</h1>");
        const qsizetype beta = html.indexOf("<h1 id='file-docs-b-md'>docs/b.md</h1>");
        // indexOf gives -1 for missing text, so gamma > 0 together with the ascending chain proves
        // that all three headings are there.
        QVERIFY(gamma > 0 && gamma < alfa && alfa < beta);
        QVERIFY(html.contains("<li><a href='#file-c-md'>c.md</a></li><li><a href='#file-a-md'>"));
        // The picture goes into the page, which is opened elsewhere, and the
        // libraries come from the CDN.
        QVERIFY(html.contains("src=\"data:image/png;base64,"));
        QVERIFY(!html.contains("docs/img/p.png"));
        QVERIFY(html.contains(QStringLiteral("src='https://cdn.jsdelivr.net/npm/katex@")));
        QVERIFY(!html.contains(QStringLiteral("='file:")));
        QVERIFY(!html.contains("pagebreak"));
        // The exact list also proves that no temporary file stays behind.
        QCOMPARE(ws.entries(), (QStringList{"a.md", "c.md", "directorio.html"}));
    }

    // Every file is read before anything is written: a file that is not
    // UTF-8 stops the export with its name and leaves the earlier export as
    // it was, and no temporary file; left out, the others are exported.
    void unreadable_file_stops_the_export_data() {
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<bool>("skip");
        QTest::newRow("html, stopped") << false << false;
        QTest::newRow("pdf, stopped") << true << false;
        QTest::newRow("html, left out") << false << true;
        QTest::newRow("pdf, left out") << true << true;
    }

    void unreadable_file_stops_the_export() {
        QFETCH(bool, pdf);
        QFETCH(bool, skip);
        reset_settings(QStringLiteral("printer"));
        const Workspace ws;
        // The byte E9 is "é" in Latin-1. In UTF-8 it starts a three-byte sequence, and the line
        // break after it cannot continue one, so the file is invalid.
        write_bytes(ws.path("docs/latin1.md"), "# Latin\n\ncaf\xe9\n");
        const QString output = ws.path(pdf ? "old.pdf" : "old.html");
        write_bytes(output, "earlier export");
        QStringList files = ws.files();
        // The bad file goes in second place, with good files on both sides, so leaving it out has
        // to carry on with the ones after it.
        files.insert(1, ws.path("docs/latin1.md"));
        ExportDirectoryDialog dialog(nullptr, ws.root(), files);
        dialog.show();

        ScriptedDialogs dialogs;
        QStringList seen;
        dialogs.answer_file(output).answer(skip ? QMessageBox::Yes : QMessageBox::Cancel);
        // The closing prompt is queued only where an export is finished; when stopped, the
        // question is the last box.
        if (skip) {
            dialogs.answer_dialog(prompt(seen));
        }
        (pdf ? dialog.btn_export_pdf() : dialog.btn_export_html())->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.is_busy(), 60000);
        // Chooser, question and closing prompt make three; without the export there is no prompt.
        QCOMPARE(dialogs.asked().size(), skip ? 3 : 2);
        QCOMPARE(dialogs.asked()[1].kind, QStringLiteral("question"));
        QCOMPARE(dialogs.asked()[1].title, QStringLiteral("Tavrin"));
        QCOMPARE(dialogs.asked()[1].text,
                 QStringLiteral("No se pudo exportar el directorio a %1:\n\n%2: el contenido no "
                                "es texto UTF-8 válido")
                     .arg(pdf ? "PDF" : "HTML", QDir::toNativeSeparators("docs/latin1.md")));
        QCOMPARE(dialogs.asked()[1].button_texts.value(QMessageBox::Yes),
                 QStringLiteral("Omitir y continuar"));
        // Cancel is the default, so pressing Enter by reflex does not produce an export with a
        // file left out.
        QCOMPARE(dialogs.asked()[1].default_button, QMessageBox::Cancel);
        // Holds in both cases: only the output, old or new, stands beside the two top-level files.
        QCOMPARE(ws.entries(), (QStringList{"a.md", "c.md", QFileInfo(output).fileName()}));
        if (!skip) {
            QCOMPARE(read_bytes(output), QByteArray("earlier export"));
            QVERIFY(dialog.isVisible());
            QCOMPARE(buttons(dialog), QList<bool>(6, true));
            return;
        }
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QString text = pdf ? pdf_text(output) : QString::fromUtf8(read_bytes(output));
        QVERIFY2(text.contains("Alfa") && text.contains("Beta") && text.contains("Gamma"),
                 qPrintable(text));
        // Neither the heading nor the file name may appear, so the file must be gone from the
        // index as well as from the body.
        QVERIFY2(!text.contains("Latin") && !text.contains("latin1"), qPrintable(text));
    }

    // "Cancelar" while the files are rendered stops the export: no box, no
    // file, and the dialog stays for another try.
    void cancel_while_rendering_stops() {
        const Workspace ws;
        ExportDirectoryDialog dialog(nullptr, ws.root(), ws.files());
        dialog.show();
        ScriptedDialogs dialogs;
        {
            // The inner block limits the hold to the first export; the second one further down
            // renders docs/b.md too and must not stop there.
            HoldAtFile hold(QStringLiteral("b.md"));
            dialogs.answer_file(ws.path("directorio.pdf"));
            dialog.btn_export_pdf()->click();
            QVERIFY(hold.wait_reached());
            QVERIFY(dialog.btn_cancel()->isEnabled());
            // The render thread is let go before the click, so it can end instead of sitting out
            // the hook's 30 seconds.
            hold.release();
            dialog.btn_cancel()->click();
        }
        // A plain check without retries: the busy state has to end within the click itself.
        QVERIFY(!dialog.is_busy());
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.status()->text(), QStringLiteral("Exportación cancelada."));
        QCOMPARE(buttons(dialog), QList<bool>(6, true));
        // Whatever the threads were doing, nothing reports later.
        QTest::qWait(0);
        // Delivers whatever the render threads had already queued, so a late result would show up
        // as a second box in the count below.
        QCoreApplication::processEvents();
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(ws.entries(), (QStringList{"a.md", "c.md"}));

        // The dialog works again afterwards.
        QStringList seen;
        dialogs.answer_file(ws.path("directorio.html")).answer_dialog(prompt(seen));
        dialog.btn_export_html()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.is_busy(), 30000);
        // value(0) gives an empty string if the prompt never came, so the comparison fails instead
        // of reading past the end.
        QCOMPARE(seen.value(0), QStringLiteral("HTML generado"));
    }

    // The order given in the list comes back the next time, for that
    // workspace only, with new files at the end and gone ones left out.
    void order_is_kept_per_workspace() {
        const Workspace ws;
        const Workspace other;
        {
            ExportDirectoryDialog dialog(nullptr, ws.root(), ws.files());
            select_rows(dialog.list(), {2});
            dialog.btn_up()->click();
            dialog.btn_up()->click();
            // The order c.md, a.md, docs/b.md is kept even though the dialog is rejected and
            // nothing was exported.
            dialog.reject();
        }
        write_bytes(ws.path("0-nuevo.md"), "# Nuevo\n");
        QStringList files = ws.files();
        files.removeAll(ws.path("a.md"));
        files.prepend(ws.path("0-nuevo.md"));
        {
            ExportDirectoryDialog dialog(nullptr, ws.root(), files);
            // The listing is now 0-nuevo.md, docs/b.md, c.md and the kept order c.md, a.md,
            // docs/b.md. The known files come first in the kept order, the missing a.md is
            // dropped, and 0-nuevo.md goes last although the listing has it first.
            QCOMPARE(item_texts(dialog.list()),
                     (QStringList{"c.md", QDir::toNativeSeparators("docs/b.md"), "0-nuevo.md"}));
            QCOMPARE(dialog.list()->item(2)->data(Qt::UserRole).toString(), ws.path("0-nuevo.md"));
            dialog.btn_sort()->click();
            dialog.accept();
        }
        // Sorting gave 0-nuevo.md, c.md, docs/b.md, which differs from the listing passed in, so
        // there is an order to keep.
        QVERIFY(!SettingsService().load_directory_export_order(ws.root()).isEmpty());
        {
            // Sorted back into the listing's own order, nothing is kept.
            ExportDirectoryDialog dialog(nullptr, ws.root(),
                                         {ws.path("a.md"), ws.path("c.md"), ws.path("docs/b.md")});
            // a.md was not in the list when the order was last kept, so it counts as new and goes
            // to the end; 0-nuevo.md is not listed this time and is left out.
            QCOMPARE(item_texts(dialog.list()),
                     (QStringList{"c.md", QDir::toNativeSeparators("docs/b.md"), "a.md"}));
            dialog.btn_sort()->click();
            dialog.accept();
        }
        QVERIFY(SettingsService().load_directory_export_order(ws.root()).isEmpty());
        // The other workspace has the same relative names, so only its root can tell the two
        // apart.
        ExportDirectoryDialog dialog(nullptr, other.root(), other.files());
        QCOMPARE(item_texts(dialog.list()),
                 (QStringList{"a.md", QDir::toNativeSeparators("docs/b.md"), "c.md"}));
    }

    // Closing the dialog while the files are rendered ends the export: no
    // box, no file.
    void closing_while_rendering_abandons() {
        const Workspace ws;
        // Held by pointer so that the test can destroy the dialog halfway and still run the event
        // loop afterwards.
        auto dialog = std::make_unique<ExportDirectoryDialog>(nullptr, ws.root(), ws.files());
        dialog->show();
        HoldAtFile hold(QStringLiteral("b.md"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(ws.path("directorio.pdf"));
        dialog->btn_export_pdf()->click();
        QVERIFY(hold.wait_reached());
        hold.release();
        // Unlike the cancel button, which ends the export and leaves the dialog open, reject()
        // closes the dialog as well. Either way it is no longer busy when the call returns.
        dialog->reject();
        QVERIFY(!dialog->is_busy());
        QCOMPARE(buttons(*dialog), QList<bool>(6, true));
        // Events are run twice: here late results would find a closed dialog that still exists,
        // and after reset() one that has been destroyed.
        QCoreApplication::processEvents();
        dialog.reset();
        QCoreApplication::processEvents();
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(ws.entries(), (QStringList{"a.md", "c.md"}));
    }

    // Closing the dialog while the native engine prints on its thread: no
    // box, the earlier file as it was, and no temporary file once the thread
    // has ended.
    void closing_while_printing_abandons() {
        const Workspace ws;
        // A hundred thousand words make the printing last long enough to be interrupted.
        write_bytes(ws.path("largo.md"), "# Largo\n\n" + QByteArray("palabra ").repeated(100000));
        write_bytes(ws.path("old.pdf"), "earlier export");
        auto dialog = std::make_unique<ExportDirectoryDialog>(nullptr, ws.root(),
                                                              QStringList{ws.path("largo.md")});
        dialog->show();
        ScriptedDialogs dialogs;
        dialogs.answer_file(ws.path("old.pdf"));
        dialog->btn_export_pdf()->click();
        // The engine prints to a ".part" file beside the output, so counting those files shows
        // from outside whether printing is under way.
        const auto pending = [&ws] {
            return ws.entries().filter(QStringLiteral(".part")).size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(pending() > 0, 30000);
        QVERIFY(dialog->is_busy());
        dialog->reject();
        QVERIFY(!dialog->is_busy());
        dialog.reset();
        // The thread outlives the dialog and removes its file when it ends, hence the long limit.
        // The workspace has to exist until then.
        QTRY_COMPARE_WITH_TIMEOUT(pending(), 0, 120000);
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(ws.entries(), (QStringList{"a.md", "c.md", "largo.md", "old.pdf"}));
        // The final name is not touched while printing, so the earlier export survives an
        // abandoned one byte for byte.
        QCOMPARE(read_bytes(ws.path("old.pdf")), QByteArray("earlier export"));
    }

    // The native engine: the files in the list's order, the index, the
    // header and page numbers it paints itself, and the picture of a file in
    // a subfolder.
    void native_pdf_end_to_end() {
        const Workspace ws;
        const QString output = ws.path("directorio.pdf");
        ExportDirectoryDialog dialog(nullptr, ws.root(), ws.files());
        select_rows(dialog.list(), {2});
        dialog.btn_up()->click();
        dialog.btn_up()->click();

        ScriptedDialogs dialogs;
        QStringList seen;
        dialogs.answer_file(output).answer_dialog(prompt(seen));
        dialog.btn_export_pdf()->click();
        QCOMPARE(dialogs.asked()[0].title, QStringLiteral("Guardar PDF"));
        QCOMPARE(dialogs.asked()[0].text, ws.path("directorio.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.is_busy(), 60000);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialogs.asked().size(), 2);
        QCOMPARE(seen, (QStringList{"PDF generado", canonical_path(output)}));

        const QString text = pdf_text(output);
        QVERIFY2(text.contains("Exportación de directorio"), qPrintable(text));
        const qsizetype index = text.indexOf("Índice");
        const qsizetype gamma = text.indexOf("Gamma");
        const qsizetype alfa = text.indexOf("Alfa");
        const qsizetype beta = text.indexOf("Beta");
        // Index first, then the contents in the order of the list, c.md having been moved to the
        // top. As index > 0 starts the chain, no text can be missing.
        QVERIFY2(index > 0 && index < gamma && gamma < alfa && alfa < beta, qPrintable(text));
        // The index names the files by path. Any white space is accepted between them, because
        // text taken from a PDF may be split into lines or spaces.
        QVERIFY2(text.indexOf(QRegularExpression("c\\.md\\s+a\\.md\\s+docs/b\\.md")) > index,
                 qPrintable(text));
        // Only "1/" is looked for, since the total number of pages depends on the layout.
        QVERIFY2(text.contains("Pie") && text.contains("1/"), qPrintable(text));
        // Each file's heading opens the page with its text.
        const QStringList pages = text.split(QLatin1Char('\f'));
        // The extracted text separates pages with form feeds. A page counts only if it holds both
        // the file's content and its path alone on a line; a mention in the index does not meet
        // both conditions unless the content is there too.
        for (const auto& [heading, content] :
             {std::pair{"c.md", "Gamma"}, std::pair{"a.md", "Alfa"},
              std::pair{"docs/b.md", "Beta"}}) {
            const bool together = std::any_of(pages.begin(), pages.end(), [&](const QString& page) {
                return page.contains(QLatin1String(content)) &&
                       page.contains(QRegularExpression(
                           QStringLiteral("(^|\\n)\\s*%1\\s*\\n")
                               .arg(QRegularExpression::escape(QLatin1String(heading)))));
            });
            QVERIFY2(together, qPrintable(text));
        }
        // The picture is referenced as img/p.png, which exists only under docs, so finding it
        // proves that the path is resolved from the file's own folder.
        QCOMPARE(pdf_image_count(output), 1);
    }

    void main_window_commands_open_the_dialog_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::newRow("pdf") << "action_export_dir_pdf" << "Exportar directorio a PDF";
        QTest::newRow("html") << "action_export_dir_html" << "Exportar directorio a HTML";
    }

    void main_window_commands_open_the_dialog() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        const Workspace ws;
        MainWindow window(std::make_unique<SettingsService>(), AppPreferences());
        window.open_directory_path(ws.root());
        ScriptedDialogs dialogs;
        QStringList listed;
        // The action returns only after its dialog has closed, so the list has to be read inside
        // the answer. Waiting there runs the event loop and lets the listing finish.
        dialogs.answer_dialog([&listed](QDialog& dialog) {
            auto* export_dialog = qobject_cast<ExportDirectoryDialog*>(&dialog);
            // The files are listed while the dialog already shows.
            if (export_dialog != nullptr &&
                QTest::qWaitFor([export_dialog] { return !export_dialog->is_listing(); }, 30000)) {
                listed = item_texts(export_dialog->list());
            }
            return int(QDialog::Rejected);
        });
        window.findChild<QAction*>(action)->trigger();
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked()[0].title, title);
        // The window lists the files at the top before those in subfolders, so c.md comes before
        // docs/b.md.
        QCOMPARE(listed, (QStringList{"a.md", "c.md", QDir::toNativeSeparators("docs/b.md")}));
    }

    void main_window_without_markdown_files() {
        QTemporaryDir empty;
        MainWindow window(std::make_unique<SettingsService>(), AppPreferences());
        window.open_directory_path(empty.path());
        ScriptedDialogs dialogs;
        // -1 is neither Rejected (0) nor Accepted (1), so a listing that never ends makes the last
        // comparison fail.
        int result = -1;
        dialogs
            .answer_dialog([&result](QDialog& dialog) {
                auto* export_dialog = qobject_cast<ExportDirectoryDialog*>(&dialog);
                if (export_dialog != nullptr &&
                    QTest::qWaitFor([export_dialog] { return !export_dialog->is_listing(); },
                                    30000)) {
                    result = export_dialog->result();
                }
                return result;
            })
            .answer(QMessageBox::Ok);
        window.export_directory_to_html();
        // The export dialog comes first even for an empty folder, and the information box follows
        // once the listing has found nothing.
        QCOMPARE(dialogs.asked().size(), 2);
        QCOMPARE(dialogs.asked()[1].kind, QStringLiteral("information"));
        QCOMPARE(dialogs.asked()[1].text,
                 QStringLiteral("No se encontraron archivos Markdown en el directorio."));
        QCOMPARE(result, int(QDialog::Rejected));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for the
// Q_OBJECT code to be built.
TAVRIN_TEST_MAIN(TestExportDialog)
#include "test_export_dialog.moc"
