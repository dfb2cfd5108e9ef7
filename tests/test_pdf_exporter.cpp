// The native PDF engine, on real PDF files read back with poppler's tools.
#include "export_reading.h"
#include "services/markdown_renderer.h"
#include "services/pdf_exporter.h"
#include "services/pending_file.h"
#include "services/print_layout.h"
#include "services/text_file.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

using namespace tavrin;
using tavrin::testing::run_tool;
using tavrin::testing::part_files;
using tavrin::testing::pdf_pages;
using tavrin::testing::read_bytes;
using tavrin::testing::write_bytes;

namespace {

// Prints generated HTML into a temporary folder and checks the files that come out. In the layout
// tests the content goes through wrap_pdf_html() and the export, then pdf_pages() and text_lines()
// turn a page into a list of lines with the footer last, while find_word() gives positions. The
// later tests look at files instead: failed exports, permissions, and PendingFile, which holds the
// output under a temporary name until commit(). The tests share one folder, so their file names
// and subfolders keep them apart.
const PdfMargins default_margins{12.0, 12.0, 12.0, 12.0};

// The page's lines that hold text, trimmed.
QStringList text_lines(const QString& page) {
    QStringList lines;
    for (const QString& line : page.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            // simplified() also shrinks the gaps inside a line to single spaces, so a left and a
            // right cell at the same height read as one string, such as "notas.md 2025-03-07
            // 14:05".
            lines.append(line.simplified());
        }
    }
    return lines;
}

// Lengths are in points. A word that was not found leaves x_min and y_max at -1, so a caller
// checks for a negative value before using them.
struct WordBox {
    double x_min = -1;
    double y_max = -1;
    double page_height = -1;
};

// Where a word first appears, in points from the top left of its page.
WordBox find_word(const QString& path, const QString& word) {
    const QString html =
        run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    WordBox box;
    // The pattern holds a parenthesis followed by a quote, which would end a plain raw string;
    // hence the "re" delimiter.
    const QRegularExpression page(QStringLiteral(R"re(<page width="[\d.]+" height="([\d.]+)">)re"));
    // This is the height of the first page, whichever page the word is on, so it suits documents
    // whose pages are all the same size. Without a match the empty capture converts to 0, not -1.
    box.page_height = page.match(html).captured(1).toDouble();
    // The tags on both sides make this match a whole word: "1/1" is not found inside "1/12".
    // escape() keeps characters such as a dot in the word literal.
    const QRegularExpression match(
        QStringLiteral(
            R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="[\d.]+" yMax="([\d.]+)">)re") +
        QRegularExpression::escape(word) + QStringLiteral("</word>"));
    const QRegularExpressionMatch found = match.match(html);
    if (found.hasMatch()) {
        box.x_min = found.captured(1).toDouble();
        box.y_max = found.captured(2).toDouble();
    }
    return box;
}

// An inch is 25.4 mm or 72 points, so 40 mm gives about 113.4 points.
double mm_to_pt(double mm) {
    return mm / 25.4 * 72.0;
}

// The paragraphs are numbered from 1, so a test can look for the first and the last number. With
// the default margins, 120 of them must fill at least three pages for page_numbers() to pass.
QString long_document(int paragraphs) {
    QString content;
    for (int i = 1; i <= paragraphs; ++i) {
        content +=
            QStringLiteral("<p>Párrafo %1 del documento largo con texto de relleno.</p>").arg(i);
    }
    return wrap_pdf_html(content, default_margins, QStringLiteral("light"), QString());
}

} // namespace

class TestPdfExporter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the tests, and a failure here keeps all of them from running.
    // pdffonts and pdfimages, used further down, belong to the same poppler-utils package.
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QFAIL("pdftotext is missing; scripts/install-deps installs poppler-utils");
        }
    }

    // Runs before each test and each data row; a failure skips that test instead of letting it
    // write to a folder that does not exist.
    void init() { QVERIFY(dir_.isValid()); }

    void pixels_from_millimetres_data() {
        QTest::addColumn<double>("mm");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("px");
        // 8 / 25.4 * 1200 is 377.95, so the expected 377 shows that the fraction is cut off;
        // rounding would give 378. The next row, 94.49, gives 94 either way.
        QTest::newRow("8 mm at 1200 dpi") << 8.0 << 1200 << 377;
        QTest::newRow("8 mm at 300 dpi") << 8.0 << 300 << 94;
        QTest::newRow("an inch") << 25.4 << 1200 << 1200;
        QTest::newRow("zero") << 0.0 << 1200 << 0;
    }

    void pixels_from_millimetres() {
        QFETCH(double, mm);
        QFETCH(int, dpi);
        QFETCH(int, px);
        QCOMPARE(mm_to_px(mm, dpi), px);
    }

    void templates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all five") << QStringLiteral("{title}|{date}|{path}|{page}/{pages}")
                                  << QStringLiteral("t.md")
                                  << QStringLiteral("t.md|2025-03-07 14:05|/d/t.md|2/5");
        QTest::newRow("nothing escaped") << QStringLiteral("<b>{title}</b>")
                                         << QStringLiteral("a&b") << QStringLiteral("<b>a&b</b>");
        // The title goes in before {date} and {path} are filled, so those marks are replaced even
        // inside a title. {page} is filled before the title goes in, so the next row keeps its
        // mark. Reordering the replacements breaks one of these rows.
        QTest::newRow("title with {date} and {path} filled")
            << QStringLiteral("{title}") << QStringLiteral("{date} {path}")
            << QStringLiteral("2025-03-07 14:05 /d/t.md");
        QTest::newRow("title with {page} kept")
            << QStringLiteral("{title}") << QStringLiteral("p{page}") << QStringLiteral("p{page}");
        QTest::newRow("other case as typed")
            << QStringLiteral("{Page}") << QString() << QStringLiteral("{Page}");
    }

    void templates() {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(format_template(text, 2, 5, title, QStringLiteral("2025-03-07 14:05"),
                                 QStringLiteral("/d/t.md")),
                 expected);
    }

    void empty_page_gives_one_page() {
        const QString out = dir_.filePath(QStringLiteral("vacio.pdf"));
        // The fields left out take their defaults, which include page numbers: the empty page
        // still has the footer "1/1".
        PdfExporter().export_html_to_pdf({QString(), out});
        QVERIFY(read_bytes(out).startsWith("%PDF"));
        const QStringList pages = pdf_pages(out);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(text_lines(pages.first()), QStringList{QStringLiteral("1/1")});
        QVERIFY(part_files(dir_.path()).isEmpty());
    }

    // What the footer's right cell shows on each page of a long document.
    void page_numbers_data() {
        QTest::addColumn<bool>("numbers");
        QTest::addColumn<QString>("footer_left");
        QTest::addColumn<QString>("footer_right");
        QTest::addColumn<QString>("expected"); // %1 the page, %2 the count
        QTest::newRow("engine defaults")
            << true << QString() << QString() << QStringLiteral("%1/%2");
        QTest::newRow("settings defaults: no second number")
            << true << QString() << QStringLiteral("{page}/{pages}") << QStringLiteral("%1/%2");
        // The automatic number joins the right cell when neither footer template holds {page} or
        // {pages}. "Reservado" holds neither, so page 2 of 5 reads "Reservado 2/5"; the next two
        // rows hold one mark each and get nothing added.
        QTest::newRow("template text and the automatic number")
            << true << QString() << QStringLiteral("Reservado")
            << QStringLiteral("Reservado %1/%2");
        QTest::newRow("{pages} alone suppresses the automatic number")
            << true << QString() << QStringLiteral("de {pages}") << QStringLiteral("de %2");
        QTest::newRow("{page} in the left template suppresses it too")
            << true << QStringLiteral("p. {page}") << QString() << QStringLiteral("p. %1");
        // The expected name is the title that page_numbers() passes to the export, so the two must
        // change together.
        QTest::newRow("no page numbers")
            << false << QString() << QStringLiteral("{title}") << QStringLiteral("largo.pdf");
    }

    void page_numbers() {
        QFETCH(bool, numbers);
        QFETCH(QString, footer_left);
        QFETCH(QString, footer_right);
        QFETCH(QString, expected);
        const QString out = dir_.filePath(QStringLiteral("largo.pdf"));
        // The fields are set by position. After the margins come the header and footer flags, then
        // the left and right header templates, the left and right footer templates, and the title.
        // A field inserted among them in the struct would shift the values after it.
        PdfExporter().export_html_to_pdf({long_document(120), out, std::nullopt, numbers,
                                          default_margins, false, true, QString(), QString(),
                                          footer_left, footer_right, QStringLiteral("largo.pdf")});
        const QStringList pages = pdf_pages(out);
        // Three pages or more give a first page, a last one and at least one between them.
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        for (int i = 0; i < pages.size(); ++i) {
            const QString footer = text_lines(pages.at(i)).last();
            // replace() is used because arg() fills the lowest mark present: for "de %2" it would
            // put the page number where the count belongs.
            QCOMPARE(footer, QString(expected)
                                 .replace(QStringLiteral("%1"), QString::number(i + 1))
                                 .replace(QStringLiteral("%2"), QString::number(pages.size())));
        }
        // The text runs on from page to page, none lost between them.
        const QString all = pages.join(QString());
        // The space after the number matters: without it "Párrafo 1" would also match "Párrafo 10"
        // or "Párrafo 120".
        QVERIFY(all.contains(QStringLiteral("Párrafo 1 ")));
        QVERIFY(all.contains(QStringLiteral("Párrafo 120 ")));
    }

    // The page decides the fonts, not the application's font (which the
    // user may make italic or bold for the editor), and task-list items keep
    // their boxes, which Qt's rich text would drop with the form controls.
    void page_fonts_and_task_boxes() {
        const QFont before = QGuiApplication::font();
        QFont chosen = before;
        chosen.setItalic(true);
        chosen.setBold(true);
        QGuiApplication::setFont(chosen);
        const QString out = dir_.filePath(QStringLiteral("tareas.pdf"));
        const QString body = extract_body_html(
            MarkdownRenderer()
                .render_html(QStringLiteral("- [ ] pendiente\n- [x] hecha\n\nTexto normal.\n"))
                .html);
        PdfExporter().export_html_to_pdf(
            {wrap_pdf_html(body, default_margins, QStringLiteral("light"), QString()), out});
        // The font is put back before the checks, because a failing QCOMPARE returns from the
        // function and would leave the bold italic font to the tests that follow.
        QGuiApplication::setFont(before);
        const QStringList lines = text_lines(pdf_pages(out).first());
        QCOMPARE(lines,
                 (QStringList{QStringLiteral("\u2610 pendiente"), QStringLiteral("\u2611 hecha"),
                              QStringLiteral("Texto normal."), QStringLiteral("1/1")}));
        const QString fonts = run_tool(QStringLiteral("pdffonts"), {out});
        // Empty output from pdffonts would pass the next check, as it contains no font name at
        // all.
        QVERIFY2(!fonts.isEmpty(), "pdffonts failed");
        QVERIFY2(!fonts.contains(QRegularExpression(QStringLiteral("Italic|Oblique|Bold"),
                                                    QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(fonts));
    }

    // The print page's break block puts what follows it on a new page.
    void page_break_starts_a_new_page() {
        const QString out = dir_.filePath(QStringLiteral("saltos.pdf"));
        PdfExporter().export_html_to_pdf(
            {wrap_pdf_html(QStringLiteral("<p>Portada</p><div class='pagebreak'></div>"
                                          "<h1>Capítulo</h1><p>Texto</p>"),
                           default_margins, QStringLiteral("light"), QString()),
             out});
        const QStringList pages = pdf_pages(out);
        QCOMPARE(pages.size(), 2);
        // The whole list is compared, so a line of the chapter left on the first page would fail
        // here.
        QCOMPARE(text_lines(pages.at(0)),
                 (QStringList{QStringLiteral("Portada"), QStringLiteral("1/2")}));
        QCOMPARE(text_lines(pages.at(1)),
                 (QStringList{QStringLiteral("Capítulo"), QStringLiteral("Texto"),
                              QStringLiteral("2/2")}));
    }

    void header_band() {
        const QString out = dir_.filePath(QStringLiteral("cabecera.pdf"));
        // The header flag is on and the footer flag is off here, the reverse of page_numbers().
        // The last three strings are the title, the date and the path that the templates draw on.
        PdfExporter().export_html_to_pdf(
            {long_document(5), out, std::nullopt, true, default_margins, true, false,
             QStringLiteral("{title}"), QStringLiteral("{date}"), QString(), QString(),
             QStringLiteral("notas.md"), QStringLiteral("2025-03-07 14:05"),
             QStringLiteral("/d/notas.md")});
        const QStringList lines = text_lines(pdf_pages(out).first());
        QCOMPARE(lines.first(), QStringLiteral("notas.md 2025-03-07 14:05"));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("Párrafo 1 ")));
        // Page numbers alone still bring the footer band.
        QCOMPARE(lines.last(), QStringLiteral("1/1"));
    }

    // The content starts at the left margin, and the footer stays on the
    // sheet above the bottom margin.
    void margins_place_the_text() {
        const QString out = dir_.filePath(QStringLiteral("margenes.pdf"));
        // Each call overwrites the same file, so the boxes of one print must be read before the
        // next.
        const auto print = [&out](std::optional<PdfMargins> margins) {
            PdfExporter().export_html_to_pdf(
                {wrap_pdf_html(QStringLiteral("<p>Inicio</p>"), default_margins,
                               QStringLiteral("light"), QString()),
                 out, std::nullopt, true, margins});
        };
        // The order is left, top, right, bottom. The four values differ, so a mix-up of left, top
        // and bottom shows in the positions below.
        print(PdfMargins{40.0, 30.0, 10.0, 25.0});
        const WordBox text = find_word(out, QStringLiteral("Inicio"));
        const WordBox number = find_word(out, QStringLiteral("1/1"));
        QVERIFY(text.x_min >= 0 && number.y_max >= 0);
        // The left edge must lie within 4 mm, about 11.3 points, of the 113.4 points that 40 mm
        // make. Below, the bottom of the first line must fall between 30 and 40 mm from the top,
        // 85.0 to 113.4 points.
        QVERIFY2(qAbs(text.x_min - mm_to_pt(40.0)) < mm_to_pt(4.0),
                 qPrintable(QString::number(text.x_min)));
        QVERIFY2(text.y_max > mm_to_pt(30.0) && text.y_max < mm_to_pt(40.0),
                 qPrintable(QString::number(text.y_max)));
        // y grows downwards, so the bottom margin is taken off the page height. The footer's lower
        // edge must lie between 25 and 33 mm above the foot of the sheet, with one point of
        // tolerance on the lower limit.
        QVERIFY2(number.y_max <= number.page_height - mm_to_pt(25.0) + 1.0,
                 qPrintable(QString::number(number.y_max)));
        QVERIFY(number.y_max > number.page_height - mm_to_pt(25.0 + 8.0));

        // Without margins in the request the printer's own apply, and the text must start more
        // than 10 mm away from where the 40 mm margin put it.
        print(std::nullopt);
        const WordBox printer_default = find_word(out, QStringLiteral("Inicio"));
        QVERIFY(qAbs(printer_default.x_min - text.x_min) > mm_to_pt(10.0));

        // Wider margins, more pages.
        const QString long_page = long_document(120);
        PdfExporter().export_html_to_pdf({long_page, out, std::nullopt, true, default_margins});
        const qsizetype narrow = pdf_pages(out).size();
        // Going from 12 to 60 mm at top and bottom takes 96 mm of height from each page, so the
        // same text needs more of them.
        PdfExporter().export_html_to_pdf(
            {long_page, out, std::nullopt, true, PdfMargins{12.0, 60.0, 12.0, 60.0}});
        QVERIFY(pdf_pages(out).size() > narrow);
    }

    void relative_image_beside_the_document() {
        const QString folder = dir_.filePath(QStringLiteral("docs"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        // The folder must exist first, as QImage::save() does not create it.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/img")));
        QVERIFY(image.save(folder + QStringLiteral("/img/dibujo.png")));
        const QString out = dir_.filePath(QStringLiteral("imagen.pdf"));
        // The third field is the folder against which the relative src is resolved; the PDF itself
        // goes elsewhere, so its own folder would not lead to the image.
        PdfExporter().export_html_to_pdf(
            {wrap_pdf_html(QStringLiteral("<p><img src='img/dibujo.png'></p>"), default_margins,
                           QStringLiteral("light"), QString()),
             out, folder});
        const QStringList images =
            run_tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), out})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Two heading lines, then one line per image.
        QCOMPARE(images.size(), 3);
        // The width and height columns show the image at its own 40 by 30 pixels, not scaled
        // before it was stored.
        QVERIFY(images.last().contains(QStringLiteral("   40    30 ")));
    }

    void failures_leave_earlier_files_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder under a regular file")
            << QStringLiteral("archivo.txt/salida.pdf") << QStringLiteral("No existe la carpeta");
        QTest::newRow("folder missing")
            << QStringLiteral("no/existe/salida.pdf") << QStringLiteral("No existe la carpeta");
        // Here the folder of the target exists, so the export gets as far as putting its finished
        // file in place and fails there. That makes it the row where a temporary file could be
        // left behind.
        QTest::newRow("target is a folder")
            << QStringLiteral("carpeta.pdf") << QStringLiteral("No se pudo reemplazar");
    }

    void failures_leave_earlier_files() {
        QFETCH(QString, target);
        QFETCH(QString, message);
        write_bytes(dir_.filePath(QStringLiteral("archivo.txt")), "texto");
        write_bytes(dir_.filePath(QStringLiteral("carpeta.pdf/dentro.txt")), "dentro");
        const QString out = dir_.filePath(target);
        try {
            PdfExporter().export_html_to_pdf({long_document(3), out});
            // QFAIL returns from the test, so the checks after the catch run only when a FileError
            // was raised.
            QFAIL("no error raised");
        } catch (const FileError& error) {
            QVERIFY2(QString::fromStdString(error.what()).startsWith(message), error.what());
        }
        QCOMPARE(read_bytes(dir_.filePath(QStringLiteral("archivo.txt"))), QByteArray("texto"));
        QCOMPARE(read_bytes(dir_.filePath(QStringLiteral("carpeta.pdf/dentro.txt"))),
                 QByteArray("dentro"));
        QVERIFY(part_files(dir_.path()).isEmpty());
    }

    void replaces_an_earlier_file_keeping_its_permissions() {
        const QString out = dir_.filePath(QStringLiteral("año ñandú.pdf"));
        write_bytes(out, "viejo");
        // QFile reports the rights of the current user beside those of the owner, so both pairs
        // are needed for the exact comparison below. Nothing is granted to group or others, which
        // a newly created file would often have.
        const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ReadUser | QFileDevice::WriteUser;
        QVERIFY(QFile::setPermissions(out, permissions));
        PdfExporter().export_html_to_pdf({long_document(2), out});
        QVERIFY(read_bytes(out).startsWith("%PDF"));
        QCOMPARE(QFile::permissions(out), permissions);
        QVERIFY(part_files(dir_.path()).isEmpty());
    }

    // An export still painting when the program ends never removes its own
    // temporary file; the end of the program does, and leaves finished files.
    void the_program_end_removes_unfinished_files() {
        const QString folder = dir_.filePath(QStringLiteral("fin"));
        QVERIFY(QDir().mkpath(folder));
        // The pointer keeps this export unfinished, with its destructor not yet run, while
        // discard_pending_files() does its work.
        auto painting = std::make_unique<PendingFile>(folder + QStringLiteral("/salida.pdf"));
        write_bytes(painting->path(), "%PDF a medias");
        PendingFile finished(folder + QStringLiteral("/otro.pdf"));
        write_bytes(finished.path(), "%PDF entero");
        finished.commit();
        discard_pending_files();
        // QDir::Hidden is needed to see temporary files, whose names start with a dot; without it
        // a leftover would go unnoticed.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("otro.pdf")});
        // The destructor now runs after its file has already been removed, and must leave the
        // finished one alone.
        painting.reset();
        QCOMPARE(read_bytes(folder + QStringLiteral("/otro.pdf")), QByteArray("%PDF entero"));
    }

    // A kill during an export leaves its temporary file with a random part
    // in its name; the next export of the same target removes it, and leaves
    // those of other targets and of exports still under way.
    void the_next_export_removes_leftovers_of_its_target() {
        const QString folder = dir_.filePath(QStringLiteral("restos"));
        QVERIFY(QDir().mkpath(folder));
        write_bytes(folder + QStringLiteral("/.salida.pdf.a1B2c3.part"), "%PDF muerto");
        write_bytes(folder + QStringLiteral("/.salida.pdf.zzzzzz.part"), "%PDF muerto");
        write_bytes(folder + QStringLiteral("/.otra.pdf.a1B2c3.part"), "%PDF ajeno");
        // This name has no random part between the target's name and ".part", so it is not an
        // export's leftover and must stay.
        write_bytes(folder + QStringLiteral("/.salida.pdf.part"), "de un guardado");
        // This export has the same target as the next one and a name of the same kind as the
        // leftovers; what sets it apart is that its PendingFile is still alive.
        const auto running = std::make_unique<PendingFile>(folder + QStringLiteral("/salida.pdf"));
        write_bytes(running->path(), "%PDF a medias");
        {
            // The block ends the second export before the folder is listed. The test sees the
            // state after commit(), so it does not settle at which step the leftovers go.
            PendingFile next(folder + QStringLiteral("/salida.pdf"));
            write_bytes(next.path(), "%PDF entero");
            next.commit();
        }
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // The running export's name has a random part, so its place in the list is unknown;
        // sorting both lists the same way makes them comparable.
        left.sort();
        QStringList expected{QStringLiteral(".otra.pdf.a1B2c3.part"),
                             QStringLiteral(".salida.pdf.part"), QStringLiteral("salida.pdf"),
                             QFileInfo(running->path()).fileName()};
        expected.sort();
        QCOMPARE(left, expected);
        QCOMPARE(read_bytes(folder + QStringLiteral("/salida.pdf")), QByteArray("%PDF entero"));
    }

    // A name of nearly 255 bytes leaves no room for the temporary file's
    // additions: both kinds of temporary file still fit, and the write lands.
    void long_names_still_write() {
        const QString folder = dir_.filePath(QStringLiteral("largos"));
        QVERIFY(QDir().mkpath(folder));
        // The first name is 251 + 4 = 255 bytes. The second is 129 characters but 125 * 2 + 4 =
        // 254 bytes, so code that shortens names by characters instead of bytes would fail on it.
        const QStringList names{QStringLiteral("a").repeated(251) + QStringLiteral(".pdf"),
                                QStringLiteral("ñ").repeated(125) + QStringLiteral(".pdf")};
        for (const QString& name : names) {
            const QString target = folder + QLatin1Char('/') + name;
            QVERIFY(name.toUtf8().size() <= 255);
            PendingFile pending(target);
            QVERIFY(QFileInfo(pending.path()).fileName().toUtf8().size() <= 255);
            write_bytes(pending.path(), "%PDF");
            pending.commit();
            QCOMPARE(read_bytes(target), QByteArray("%PDF"));
            // The second kind of write replaces the PDF just committed under the same name, so
            // each name goes through both kinds of temporary file.
            write_text_file(target, QStringLiteral("texto"));
            QCOMPARE(read_bytes(target), QByteArray("texto"));
        }
        // Two names leave two files: neither kind of write has left a temporary one behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

private:
    // Shared by all the tests and removed with its contents when the test object is destroyed.
    QTemporaryDir dir_;
};

TAVRIN_TEST_MAIN(TestPdfExporter)

#include "test_pdf_exporter.moc"
