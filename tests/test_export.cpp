// Export of one document without the web engine: the post-export prompt and
// the editor sub-window's PDF, HTML and clipboard exports.
#include "export_reading.h"
#include "scripted_dialogs.h"
#include "services/markdown_renderer.h"
#include "services/settings.h"
#include "services/text_file.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/dialogs.h"
#include "ui/editor_subwindow.h"
#include "ui/export_outcome.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QUrl>

#include <memory>

using namespace tavrin;
using tavrin::testing::pdf_pages;
using tavrin::testing::press;
using tavrin::testing::read_bytes;
using tavrin::testing::ScriptedDialogs;
using tavrin::testing::write_bytes;

namespace {

// Has one of each thing the exports must carry over: two heading levels for the index, a
// paragraph, a table and a code block. It is also rendered directly in the HTML test, to compare
// with the exported page.
const QString document_text =
    QStringLiteral("# Informe anual\n\nPrimer párrafo del informe.\n\n## Resultados\n\n"
                   "| Año | Total |\n|---|---|\n| 2024 | 17 |\n\n```python\nprint('hola')\n```\n");

} // namespace

// The tests share one pattern: the answers are queued in the order the questions will come, the
// export is started, and the number of questions asked is waited for. The export works in the
// background, so the outcome box is the sign that the file is ready to be read.
class TestExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        QSettings().clear();
        // Replacing the pointer deletes the folder of the test before, so listings of the folder
        // only show what the current test made.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // The canonical path matters where the temporary folder is reached through a symbolic
        // link: the paths compared below would otherwise differ in spelling.
        folder_ = QDir(dir_->path()).canonicalPath();
        document_ = folder_ + QStringLiteral("/notas.md");
        write_bytes(document_, document_text.toUtf8());
    }
    // Runs after a failed test too. The hooks hold references to local variables of the tests, so
    // they must not outlive them.
    void cleanup() {
        set_url_opener_for_testing({});
        set_write_fault_for_testing({});
    }

    // Without the web engine every engine choice prints natively, silently.
    void pdf_holds_cover_index_and_document_data() {
        QTest::addColumn<QString>("engine");
        QTest::newRow("auto") << QStringLiteral("auto");
        QTest::newRow("webengine falls back") << QStringLiteral("webengine");
        QTest::newRow("printer") << QStringLiteral("printer");
    }

    void pdf_holds_cover_index_and_document() {
        QFETCH(QString, engine);
        SettingsService().save_pdf_engine(engine);
        EditorSubWindow editor(document_);
        // Unsaved text is exported as it stands.
        editor.editor()->append(QStringLiteral("\nTexto sin guardar."));
        const QString out = folder_ + QStringLiteral("/salida.pdf");
        ScriptedDialogs dialogs;
        // The first answer is the file to write, the second closes the box that follows a finished
        // export.
        dialogs.answer_file(out).answer_dialog(press(QStringLiteral("Cerrar")));
        editor.export_pdf();

        QTRY_COMPARE(dialogs.asked().size(), 2);
        QCOMPARE(dialogs.asked().at(0).kind, QStringLiteral("file"));
        QCOMPARE(dialogs.asked().at(0).title, QStringLiteral("Exportar a PDF"));
        // For a file question the text is the suggested path: the document's own, with its
        // extension changed.
        QCOMPARE(dialogs.asked().at(0).text, folder_ + QStringLiteral("/notas.pdf"));
        QCOMPARE(dialogs.asked().at(1).kind, QStringLiteral("dialog"));
        const QStringList pages = pdf_pages(out);
        // At least three pages: the cover, the index and one or more of the document. The pages'
        // text is printed when the check fails.
        QVERIFY2(pages.size() >= 3, qPrintable(pages.join(QStringLiteral("\n----\n"))));
        // The cover names the document without its extension and its
        // folder (there is no workspace), never the whole path.
        QVERIFY2(pages.at(0).contains(QRegularExpression(QStringLiteral("(^|\n)\\s*notas\\s*\n"))),
                 qPrintable(pages.at(0)));
        QVERIFY(!pages.at(0).contains(QStringLiteral("notas.md")));
        QVERIFY2(pages.at(0).contains(QFileInfo(folder_).fileName()), qPrintable(pages.at(0)));
        // The line ends are removed first, because a long path could be broken over several lines
        // of the cover and would then escape the search.
        QVERIFY2(!QString(pages.at(0)).remove(QLatin1Char('\n')).contains(folder_),
                 qPrintable(pages.at(0)));
        QVERIFY(pages.at(0).contains(QStringLiteral("Generado: ")));
        QVERIFY(!pages.at(0).contains(QStringLiteral("Índice")));
        QVERIFY(pages.at(1).contains(QStringLiteral("Índice")));
        QVERIFY(pages.at(1).contains(QStringLiteral("Resultados")));
        // The index has a page to itself, and the document's text begins on the next one.
        QVERIFY(!pages.at(1).contains(QStringLiteral("Primer párrafo")));
        // The document may run over any number of pages, so they are searched as one.
        const QString rest = pages.mid(2).join(QString());
        QVERIFY(rest.contains(QStringLiteral("Informe anual")));
        QVERIFY(rest.contains(QStringLiteral("Primer párrafo del informe.")));
        QVERIFY(rest.contains(QStringLiteral("print('hola')")));
        QVERIFY(rest.contains(QStringLiteral("Texto sin guardar.")));
        // The settings' footer template numbers the pages, once.
        QVERIFY(pages.at(1).trimmed().endsWith(QStringLiteral("2/%1").arg(pages.size())));
    }

    void pdf_without_headings_has_no_index() {
        write_bytes(document_, "Solo un párrafo.\n");
        EditorSubWindow editor(document_);
        const QString out = folder_ + QStringLiteral("/salida.pdf");
        ScriptedDialogs dialogs;
        dialogs.answer_file(out).answer_dialog(press(QStringLiteral("Cerrar")));
        editor.export_pdf();
        QTRY_COMPARE(dialogs.asked().size(), 2);
        const QStringList pages = pdf_pages(out);
        // Only the cover and the document's single page: no empty index page is left between them.
        QCOMPARE(pages.size(), 2);
        QVERIFY(!pages.join(QString()).contains(QStringLiteral("Índice")));
        QVERIFY(pages.at(1).contains(QStringLiteral("Solo un párrafo.")));
    }

    // The preview tab comes first, even when the file dialog is then
    // cancelled; cancelling writes and shows nothing.
    void pdf_switches_to_the_preview_before_asking_data() {
        QTest::addColumn<bool>("split");
        QTest::newRow("tabs") << false;
        QTest::newRow("split view left alone") << true;
    }

    void pdf_switches_to_the_preview_before_asking() {
        QFETCH(bool, split);
        // A second document with the longer extension, which also has to be replaced as a whole:
        // "otro.markdown" gives "otro.pdf".
        const QString markdown_path = folder_ + QStringLiteral("/otro.markdown");
        write_bytes(markdown_path, "# Vista previa\n");
        EditorSubWindow editor(markdown_path);
        editor.toggle_split_view(split);
        // Remembered so that the check after the export holds in both rows: neither the tabs nor
        // the split view may be swapped for the other.
        QWidget* current_page = editor.stack()->currentWidget();
        ScriptedDialogs dialogs;
        QString preview_at_question;
        dialogs.answer_file(QString());
        editor.export_pdf();
        // The file dialog is the only question; no outcome box follows a cancelled one.
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked().first().text, folder_ + QStringLiteral("/otro.pdf"));
        QCOMPARE(editor.stack()->currentWidget(), current_page);
        if (!split) {
            QCOMPARE(editor.tabs()->currentIndex(), 1);
        }
        // The page comes from the render worker, a moment later.
        QTRY_VERIFY(qobject_cast<QTextBrowser*>(editor.preview())
                        ->toPlainText()
                        .contains(QStringLiteral("Vista previa")));
        // The two files are the document from init() and the one written here. Hidden files are
        // listed too, so a temporary file left behind would be counted.
        QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void pdf_failure_is_reported_and_leaves_files_alone() {
        // An ordinary file stands where the chosen path needs a folder, so the export cannot
        // succeed.
        write_bytes(folder_ + QStringLiteral("/bloqueo"), "x");
        EditorSubWindow editor(document_);
        ScriptedDialogs dialogs;
        dialogs.answer_file(folder_ + QStringLiteral("/bloqueo/salida.pdf"))
            .answer(QMessageBox::Ok);
        editor.export_pdf();
        QTRY_COMPARE(dialogs.asked().size(), 2);
        QCOMPARE(dialogs.asked().at(1).kind, QStringLiteral("critical"));
        QCOMPARE(dialogs.asked().at(1).title, QStringLiteral("Tavrin"));
        // Only the start is compared, as the rest of the message names a folder that differs from
        // run to run.
        QVERIFY2(dialogs.asked().at(1).text.startsWith(
                     QStringLiteral("No se pudo exportar a PDF:\nNo existe la carpeta ")),
                 qPrintable(dialogs.asked().at(1).text));
        QCOMPARE(read_bytes(folder_ + QStringLiteral("/bloqueo")), QByteArray("x"));
    }

    // A large document takes seconds to render and paint, off the window's
    // thread: the command returns at once with a busy pointer, and a
    // document closed meanwhile leaves no file behind and reports nothing.
    void closing_the_document_during_a_pdf_export() {
        QByteArray text;
        for (int i = 0; i < 5000; ++i) {
            text += "Párrafo de relleno número " + QByteArray::number(i) + ".\n\n";
        }
        write_bytes(document_, text);
        // Held by pointer so that the sub-window can be destroyed in the middle of the export.
        auto editor = std::make_unique<EditorSubWindow>(document_);
        const QString out = folder_ + QStringLiteral("/salida.pdf");
        ScriptedDialogs dialogs;
        dialogs.answer_file(out);
        editor->export_pdf();
        // The export has only just been started: the file question has been asked and no outcome
        // is reported yet.
        QCOMPARE(dialogs.asked().size(), 1);
        QVERIFY(QGuiApplication::overrideCursor() != nullptr);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        // Rendered: the painting has begun in its temporary file.
        const QStringList only_the_document{QStringLiteral("notas.md")};
        // Any change in the listing means that painting has started. Destroying the sub-window
        // earlier would test a different moment, before there is a file to clean up.
        QTRY_VERIFY(QDir(folder_).entryList(QDir::Files | QDir::Hidden) != only_the_document);
        editor.reset();
        // The pointer has to be back as soon as the sub-window is gone, so this is not waited for.
        // The file is removed a little later by the work in the background, so the next check does
        // wait.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QTRY_COMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden), only_the_document);
        // Still just the file question: neither success nor failure is announced for a document
        // that is closed.
        QCOMPARE(dialogs.asked().size(), 1);
    }

    void html_export_is_the_themed_page_without_breaks() {
        // The HTML export uses the theme saved for PDF, not that of the window or the preview.
        SettingsService().save_pdf_theme(QStringLiteral("dark"));
        EditorSubWindow editor(document_);
        const QString out = folder_ + QStringLiteral("/salida.html");
        QList<QUrl> opened;
        // Catches the address that "Abrir" would hand to the desktop, so that no program is
        // started during the test.
        set_url_opener_for_testing([&opened](const QUrl& url) { opened.append(url); });
        ScriptedDialogs dialogs;
        dialogs.answer_file(out).answer_dialog(press(QStringLiteral("Abrir")));
        editor.export_html();

        QTRY_COMPARE(dialogs.asked().size(), 2);
        QCOMPARE(dialogs.asked().at(0).title, QStringLiteral("Exportar HTML"));
        QCOMPARE(dialogs.asked().at(0).text, folder_ + QStringLiteral("/notas.html"));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(out)});
        const QString page = read_text_file(out);
        QVERIFY(!page.contains(QStringLiteral("<div class='pagebreak'></div>")));
        const QString themed =
            MarkdownRenderer().render_html(document_text, QStringLiteral("dark")).html;
        // Takes the rendered page up to and including the body tag; the 6 is the length of
        // "<body>". The exported page must begin with exactly this, which ties its styles to the
        // renderer's dark theme.
        const QString head = themed.left(themed.indexOf(QStringLiteral("<body>")) + 6);
        QVERIFY(page.startsWith(head));
        QVERIFY(page.endsWith(QStringLiteral("</body></html>")));
        const qsizetype cover = page.indexOf(QStringLiteral("<div class='cover'><h1>notas</h1>"));
        const qsizetype index = page.indexOf(QStringLiteral("<h1>Índice</h1><div class=\"toc\">"));
        const qsizetype body = page.indexOf(QStringLiteral("Primer párrafo"));
        // Nothing may stand between the body tag and the cover. The next check gives the rest of
        // the order: cover, index, document.
        QVERIFY(cover == head.size());
        QVERIFY(cover < index && index < body);
    }

    // The exported page is made from the characters the user typed: the text
    // widget's plain text would turn a no-break space into a space.
    void exports_keep_no_break_spaces() {
        const QString path = folder_ + QStringLiteral("/nbsp.md");
        // Written with a no-break space between the number and the unit, the character that would
        // be lost if an export took its text from toPlainText().
        write_bytes(path, QStringLiteral("Faltan 10\u00a0km.\n").toUtf8());
        EditorSubWindow editor(path);
        const QString out = folder_ + QStringLiteral("/nbsp.html");
        ScriptedDialogs dialogs;
        dialogs.answer_file(out).answer_dialog(press(QStringLiteral("Cerrar")));
        editor.export_html();
        QTRY_COMPARE(dialogs.asked().size(), 2);
        QVERIFY(read_text_file(out).contains(QStringLiteral("Faltan 10\u00a0km.")));

        // Queued only now, for the message after copying. The list of questions goes on from the
        // file export, so the third entry is the one to wait for.
        dialogs.answer(QMessageBox::Ok);
        editor.copy_html();
        QTRY_COMPARE(dialogs.asked().size(), 3);
        QVERIFY(QApplication::clipboard()->mimeData()->text().contains(
            QStringLiteral("Faltan 10\u00a0km.")));
    }

    void html_failure_keeps_the_earlier_file() {
        const QString out = folder_ + QStringLiteral("/salida.html");
        write_bytes(out, "anterior");
        // Makes writing fail for any path, so a temporary file next to the target would be hit as
        // well.
        set_write_fault_for_testing([](const QString&) { return true; });
        EditorSubWindow editor(document_);
        ScriptedDialogs dialogs;
        dialogs.answer_file(out).answer(QMessageBox::Ok);
        editor.export_html();
        QTRY_COMPARE(dialogs.asked().size(), 2);
        QCOMPARE(dialogs.asked().at(1).kind, QStringLiteral("critical"));
        QCOMPARE(dialogs.asked().at(1).text,
                 QStringLiteral("No se pudo exportar a HTML:\nNo queda espacio en el dispositivo"));
        // The old contents must survive whole, so a failed export may not empty or truncate the
        // target before the new page is completely written.
        QCOMPARE(read_bytes(out), QByteArray("anterior"));
    }

    void html_cancel_writes_nothing() {
        EditorSubWindow editor(document_);
        ScriptedDialogs dialogs;
        dialogs.answer_file(QString());
        editor.export_html();
        // The hidden files are part of the listing, so it also shows that no temporary file was
        // left.
        QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("notas.md")});
    }

    void copy_puts_the_same_page_as_html_and_text() {
        // With the first of these flags off, the page is expected to have no cover, and the index
        // then comes straight after the body tag.
        SettingsService().save_pdf_structure({false, true, true, true});
        EditorSubWindow editor(document_);
        // Emptied first, so that a page left by an earlier test cannot pass for the result of this
        // one.
        QApplication::clipboard()->clear();
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Ok);
        editor.copy_html();
        QTRY_COMPARE(dialogs.asked().size(), 1);
        QCOMPARE(dialogs.asked().first().kind, QStringLiteral("information"));
        QCOMPARE(dialogs.asked().first().text, QStringLiteral("HTML copiado al portapapeles."));
        const QMimeData* data = QApplication::clipboard()->mimeData();
        QVERIFY(data->hasHtml() && data->hasText());
        // The plain text is the page's source and not its readable text, so pasting into a text
        // editor gives the HTML.
        QCOMPARE(data->html(), data->text());
        const QString page = data->text();
        QVERIFY(page.startsWith(QStringLiteral("<!doctype html>")));
        QVERIFY(!page.contains(QStringLiteral("class='cover'")));
        QVERIFY(page.contains(QStringLiteral("<body><h1>Índice</h1><div class=\"toc\">")));
    }

    void prompt_opens_the_file_or_its_folder_data() {
        QTest::addColumn<QString>("button");
        // The path is relative to the test's folder; the row with no path expects that nothing is
        // opened.
        QTest::addColumn<QString>("opened");
        QTest::newRow("Abrir") << QStringLiteral("Abrir") << QStringLiteral("salida/informe.pdf");
        QTest::newRow("Abrir carpeta")
            << QStringLiteral("Abrir carpeta") << QStringLiteral("salida");
        QTest::newRow("Cerrar") << QStringLiteral("Cerrar") << QString();
    }

    void prompt_opens_the_file_or_its_folder() {
        QFETCH(QString, button);
        QFETCH(QString, opened);
        QTemporaryDir dir;
        const QString real = QDir(dir.path()).canonicalPath();
        write_bytes(real + QStringLiteral("/salida/informe.pdf"), "%PDF");
        // Through a symbolic link: the prompt shows and opens the real path.
        QVERIFY(QFile::link(real + QStringLiteral("/salida"), real + QStringLiteral("/enlace")));

        QList<QUrl> urls;
        set_url_opener_for_testing([&urls](const QUrl& url) { urls.append(url); });
        QString shown_text, shown_informative, shown_title;
        QMap<QString, QMessageBox::ButtonRole> roles;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        ScriptedDialogs dialogs;
        // Reads the box while it is on screen, then passes it on to the helper that presses the
        // row's button. The cast relies on the prompt being a QMessageBox.
        dialogs.answer_dialog([&](QDialog& dialog) {
            auto& box = static_cast<QMessageBox&>(dialog);
            shown_title = box.windowTitle();
            shown_text = box.text();
            shown_informative = box.informativeText();
            icon = box.icon();
            for (QAbstractButton* b : box.buttons()) {
                roles.insert(b->text(), box.buttonRole(b));
            }
            return press(button)(dialog);
        });
        QWidget parent;
        // Returns only after the box has been answered, so the checks below need no waiting.
        post_export_open(&parent, real + QStringLiteral("/enlace/informe.pdf"),
                         QStringLiteral("PDF generado"));

        QCOMPARE(shown_title, QStringLiteral("Tavrin"));
        QCOMPARE(shown_text, QStringLiteral("PDF generado"));
        QCOMPARE(shown_informative, real + QStringLiteral("/salida/informe.pdf"));
        QCOMPARE(icon, QMessageBox::Information);
        // The map is sorted by label, so this checks that there are exactly these three buttons
        // with their roles, and not the order they are shown in.
        QCOMPARE(roles, (QMap<QString, QMessageBox::ButtonRole>{
                            {QStringLiteral("Abrir"), QMessageBox::AcceptRole},
                            {QStringLiteral("Abrir carpeta"), QMessageBox::ActionRole},
                            {QStringLiteral("Cerrar"), QMessageBox::RejectRole}}));
        if (opened.isEmpty()) {
            QVERIFY(urls.isEmpty());
        } else {
            // Compares the whole list, so exactly one address may be opened. It has to be the real
            // path, although the prompt was given the one through the link.
            QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(real + QLatin1Char('/') + opened)});
        }
    }

private:
    // Owns the folder on disk: it is deleted with all its files when the pointer is replaced or
    // destroyed.
    std::unique_ptr<QTemporaryDir> dir_;
    // The folder's canonical path, without a slash at the end, which is why the tests add names
    // starting with one.
    QString folder_;
    // Path of notas.md, which init() writes anew before each test; a test may overwrite it before
    // opening it.
    QString document_;
};

TAVRIN_TEST_MAIN(TestExport)

#include "test_export.moc"
