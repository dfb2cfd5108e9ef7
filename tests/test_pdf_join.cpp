// Joining PDF files into one: pages in order, named destinations carried
// over to the right pages, and input that cannot be joined refused. The
// joined files are read back with poppler's tools, which say when a file is
// damaged.
#include "services/pdf_join.h"
#include "test_files.h"
#include "test_main.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tavrin;
using tavrin::testing::write_bytes;

namespace {

// A small PDF as a writer without a page-tree trick would make it, except
// that the media box and resources sit on the page tree's root, so the pages
// inherit them: one line of text per page and named places on its pages.
struct TinyDocument {
    // One entry per page. tiny_pdf puts the text into a PDF string as it is, in Latin-1, so a lone
    // parenthesis or a backslash here would break the page's content.
    QStringList pages;
    // The name becomes a PDF name object unescaped, so it must not hold spaces or delimiters. The
    // page must be an index into pages.
    QList<QPair<QByteArray, int>> places; // name, 0-based page
    // "BT" follows this directly, so a prefix that isn't empty has to end in white space.
    QByteArray content_prefix = {};       // before each page's text, as written
};

} // namespace

// The macro specialises a template in the global namespace, so the unnamed namespace is closed
// around it and opened again. Qt derives the metatype of QList<TinyDocument>, which the data rows
// use as a column, from that of its element.
Q_DECLARE_METATYPE(TinyDocument)

namespace {

// Builds the objects first and numbers them by their place in the list: 1 catalog, 2 page tree, 3
// font, 4 information, then a page and its content for each text, and last the named places if
// there are some. The order of the appends below is therefore the numbering, and references
// written as numbers depend on it.
QByteArray tiny_pdf(const TinyDocument& document) {
    const int n = static_cast<int>(document.pages.size());
    // The object after the last content stream. With two pages, the pages are objects 5 and 7,
    // their contents 6 and 8, and the places object 9.
    const int dests = 5 + 2 * n;
    QList<QByteArray> objects;
    QByteArray kids;
    for (int i = 0; i < n; ++i) {
        kids += QByteArray::number(5 + 2 * i) + " 0 R ";
    }
    // The catalog names the places only when there are some, because object number dests doesn't
    // exist otherwise.
    objects << "<</Type /Catalog /Pages 2 0 R" +
                   (document.places.isEmpty() ? QByteArray()
                                              : " /Dests " + QByteArray::number(dests) + " 0 R") +
                   ">>";
    // A page moved out from under this root without these two entries would lose its size and its
    // font.
    objects << "<</Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) +
                   " /MediaBox [0 0 300 200] /Resources <</Font <</F1 3 0 R>>>>>>";
    objects << "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>";
    // The information object that the trailer names. The parentheses are escaped, so the title
    // reads "uno (dos) 7 0 R"; renumbering references by a plain text search would change its end.
    objects << "<</Title (uno \\(dos\\) 7 0 R)>>";
    for (int i = 0; i < n; ++i) {
        const QByteArray text = document.content_prefix + "BT /F1 14 Tf 20 100 Td (" +
                                document.pages[i].toLatin1() + ") Tj ET";
        // The page has neither media box nor resources of its own. Its content is the next object,
        // so page i is 5 + 2i and its content 6 + 2i.
        objects << "<</Type /Page /Parent 2 0 R /Contents " + QByteArray::number(6 + 2 * i) +
                       " 0 R>>";
        // The length counts the text alone, without the line break after "stream" or the one
        // before "endstream".
        objects << "<</Length " + QByteArray::number(text.size()) + ">>\nstream\n" + text +
                       "\nendstream";
    }
    if (!document.places.isEmpty()) {
        QByteArray places = "<<";
        for (const auto& [name, page] : document.places) {
            // Turns the 0-based page into its object number, page 1 into object 7. The target is
            // the top left corner of a page 200 points high.
            places += "/" + name + " [" + QByteArray::number(5 + 2 * page) + " 0 R /XYZ 0 200 0]\n";
        }
        objects << places + ">>";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Must be taken before the object is appended: the size so far is the byte at which the
        // object starts. The header line is nine bytes long, so the first offset is 9.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count is one more than the objects because entry 0 heads the list of free ones.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        // Entries have a fixed width of 20 bytes, hence the padding to ten digits and the space
        // before the line break. Object 1 gives "0000000009 00000 n ".
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<</Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R /Info 4 0 R>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A PDF of Qt's own writer: stream lengths as objects of their own, an
// embedded font, pages under the tree's root.
QByteArray qt_pdf(const QStringList& pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The end of the file is written when painting ends, so both go out of scope before the
        // bytes are returned. The painter is declared second and thus destroyed first, while its
        // writer still exists.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // The writer starts with a page already open; a call for the first text would leave a
            // blank page in front.
            if (i > 0) {
                writer.newPage();
            }
            // The font test looks for this family in the joined file, so it has to be installed
            // where the tests run.
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
            painter.drawText(QPointF(200, 400), pages[i]);
        }
    }
    return bytes;
}

// Qt's writer on pages of 300 × 200 points: one word per page, 20 points
// from the left and 150 from the bottom.
QByteArray layer_pdf(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // Without margins the painter's origin is the corner of the paper, which the distances
        // below rely on.
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(300, 200), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF()));
        // Device units per point. At 1200 dots per inch this is about 16.7, so 20 points are some
        // 333 units.
        const double px = writer.resolution() / 72.0;
        QPainter painter(&writer);
        for (int i = 0; i < pages; ++i) {
            if (i > 0) {
                writer.newPage();
            }
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
            // Painter coordinates grow downwards: a baseline 50 points below the top of a 200
            // point page is 150 above its bottom. The words count from 1, so page 0 gets "Capa1".
            painter.drawText(QPointF(20 * px, 50 * px), QStringLiteral("Capa%1").arg(i + 1));
        }
    }
    return bytes;
}

// What a tool printed. The tests take an empty err as the sign that it found nothing to complain
// about.
struct Read {
    QString out;
    QString err;
};

// Waits up to a minute. A tool that can't be started or doesn't finish in time yields an error
// text of its own, so the checks for an empty err fail with that message instead of passing on
// empty output.
Read run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        return {{}, QStringLiteral("did not finish")};
    }
    return {QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Each page's text, trimmed, in order.
QStringList page_texts(const QString& path) {
    // The dash sends the text to standard output. Errors are dropped here; a failed run gives no
    // pages, and the comparison with the expected texts fails.
    const Read text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    QStringList pages = text.out.split(QLatin1Char('\f'));
    // A form feed ends each page, so two pages split into three pieces, the last one empty. Just
    // one piece is removed, which means that a blank last page still counts.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    for (QString& page : pages) {
        page = page.simplified();
    }
    return pages;
}

// "name@page" for every named destination, 1-based pages, sorted.
QStringList places(const QString& path) {
    // Captures the page number and the quoted name. A row such as 4 [ XYZ 0 200 null ] "b" becomes
    // "b@4"; rows of another shape, such as the heading, are passed over.
    static const QRegularExpression line(QStringLiteral(R"re(^\s*(\d+)\s+\[.*\]\s+"(.*)"\s*$)re"));
    QStringList found;
    for (const QString& row : run(QStringLiteral("pdfinfo"), {QStringLiteral("-dests"), path})
                                  .out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(row);
        if (match.hasMatch()) {
            found << match.captured(2) + QLatin1Char('@') + match.captured(1);
        }
    }
    // Makes the result independent of the tool's order. Expected lists have to be written in the
    // same order, by name first.
    found.sort();
    return found;
}

} // namespace

class TestPdfJoin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pages_and_places_data() {
        // The places in the documents count pages from 0 within their own document, the expected
        // ones from 1 within the joined file.
        QTest::addColumn<QList<TinyDocument>>("documents");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("places");

        QTest::newRow("one document") << QList<TinyDocument>{{{"Uno", "Dos"}, {{"a", 1}}}}
                                      << QStringList{"Uno", "Dos"} << QStringList{"a@2"};
        QTest::newRow("three documents keep their order")
            << QList<TinyDocument>{{{"A1", "A2"}, {}}, {{"B1"}, {}}, {{"C1", "C2"}, {}}}
            << QStringList{"A1", "A2", "B1", "C1", "C2"} << QStringList{};
        // The second document starts after two pages, so its page index 1 becomes page 2 + 1 + 1 =
        // 4. The third starts after four, so its index 0 becomes page 5.
        QTest::newRow("places of later documents move with their pages")
            << QList<TinyDocument>{{{"A1", "A2"}, {{"a", 0}}},
                                   {{"B1", "B2"}, {{"b", 1}}},
                                   {{"C1"}, {{"c", 0}}}}
            << QStringList{"A1", "A2", "B1", "B2", "C1"} << QStringList{"a@1", "b@4", "c@5"};
        // The second document's x would be on page 3. It gives way to the first one's on page 2,
        // while y beside it is still carried over.
        QTest::newRow("a name given twice keeps its first place")
            << QList<TinyDocument>{{{"A1", "A2"}, {{"x", 1}}}, {{"B1"}, {{"x", 0}, {"y", 0}}}}
            << QStringList{"A1", "A2", "B1"} << QStringList{"x@2", "y@3"};
    }

    void pages_and_places() {
        QFETCH(QList<TinyDocument>, documents);
        QFETCH(QStringList, texts);
        // This local hides the function of the same name, which is why the call at the end is
        // written with a leading "::".
        QFETCH(QStringList, places);
        QList<QByteArray> pdfs;
        for (const TinyDocument& document : documents) {
            pdfs << tiny_pdf(document);
        }
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("joined.pdf"));
        write_bytes(path, join_pdf_documents(pdfs));

        const Read info = run(QStringLiteral("pdfinfo"), {path});
        // Damage is reported on standard error, even where the tool can still print its usual
        // output.
        QVERIFY2(info.err.isEmpty(), qPrintable(info.err));
        // The line break in the pattern ends the number, so that 1 doesn't match 10.
        QVERIFY2(info.out.contains(
                     QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(texts.size()))),
                 qPrintable(info.out));
        // The information of the first document, with a string that only
        // looks like a reference.
        QVERIFY2(
            info.out.contains(QRegularExpression(QStringLiteral("Title:\\s+uno \\(dos\\) 7 0 R"))),
            qPrintable(info.out));
        QCOMPARE(page_texts(path), texts);
        QCOMPARE(::places(path), places);
    }

    // Qt's writer keeps stream lengths in objects of their own and embeds
    // its fonts; the joined file still reads cleanly.
    void documents_of_other_writers() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("joined.pdf"));
        // The plain document sits between the two of Qt's writer, so its objects have to be
        // renumbered among theirs. Its place is on the third page because the first document has
        // two.
        write_bytes(path,
                    join_pdf_documents(
                        {qt_pdf({QStringLiteral("Primera"), QStringLiteral("Segunda")}),
                         tiny_pdf({{"Tercera"}, {{"t", 0}}}), qt_pdf({QStringLiteral("Cuarta")})}));
        const Read info = run(QStringLiteral("pdfinfo"), {path});
        QVERIFY2(info.err.isEmpty(), qPrintable(info.err));
        QCOMPARE(page_texts(path), (QStringList{"Primera", "Segunda", "Tercera", "Cuarta"}));
        QCOMPARE(places(path), QStringList{"t@3"});
        const Read fonts = run(QStringLiteral("pdffonts"), {path});
        QVERIFY2(fonts.err.isEmpty(), qPrintable(fonts.err));
        // One embedded font from each of Qt's two documents. The plain document uses Helvetica and
        // adds none to the count.
        QCOMPARE(fonts.out.count(QStringLiteral("DejaVuSans")), 2);
    }

    // The layer's page n goes over page n, at the same place whatever the
    // page's own content leaves behind (here a move that it never undoes),
    // and keeps its own embedded font.
    void a_layer_goes_over_every_page() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("joined.pdf"));
        // No page count can be -1, so a layer function that isn't called shows up as such.
        int asked = -1;
        // Two, one and one pages. The second document's prefix shifts its page 40 points right and
        // 60 down: a layer drawn in that state would land at 60 from the left and 90 from the
        // bottom, outside both tolerances below.
        write_bytes(path, join_pdf_documents({tiny_pdf({{"Uno", "Dos"}, {}}),
                                              tiny_pdf({{"Tres"}, {}, "1 0 0 1 40 -60 cm "}),
                                              qt_pdf({QStringLiteral("Cuarta")})},
                                             [&asked](int pages) {
                                                 asked = pages;
                                                 return layer_pdf(pages);
                                             }));
        QCOMPARE(asked, 4);
        const Read info = run(QStringLiteral("pdfinfo"), {path});
        QVERIFY2(info.err.isEmpty(), qPrintable(info.err));
        const QStringList texts = page_texts(path);
        // Must come before the loop, which indexes the texts up to 3.
        QCOMPARE(texts.size(), 4);
        const QStringList own{"Uno", "Dos", "Tres", "Cuarta"};
        for (int i = 0; i < 4; ++i) {
            // Checks for containment, since the page's text now mixes its own word with the
            // layer's, in an order that doesn't matter here.
            QVERIFY2(texts[i].contains(own[i]), qPrintable(texts[i]));
            QVERIFY2(texts[i].contains(QStringLiteral("Capa%1").arg(i + 1)), qPrintable(texts[i]));
        }
        // Each layer word 20 points from the left and 150 from the bottom.
        const QString boxes =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")})
                .out;
        // Matches either a page, which fills the first group with its height, or a layer word,
        // which fills the second and third with its left and lower edges.
        static const QRegularExpression page_or_word(QStringLiteral(
            R"re(<page width="[\d.]+" height="([\d.]+)">|<word xMin="([\d.]+)" yMin="[\d.]+" xMax="[\d.]+" yMax="([\d.]+)">Capa\d</word>)re"));
        double height = 0;
        int words = 0;
        for (auto it = page_or_word.globalMatch(boxes); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (!m.captured(1).isEmpty()) {
                // Kept for the words that follow, as a page comes before its words. It can't be a
                // constant: the last page has the default size of Qt's writer, not 300 × 200.
                height = m.captured(1).toDouble();
                continue;
            }
            ++words;
            QVERIFY2(qAbs(m.captured(2).toDouble() - 20.0) < 2.0, qPrintable(m.captured(0)));
            // The boxes measure downwards from the top. The lower edge lies a little below the
            // baseline, so a word at 150 comes out slightly under that, and the range leaves room
            // for it.
            const double from_bottom = height - m.captured(3).toDouble();
            QVERIFY2(from_bottom > 140.0 && from_bottom < 152.0, qPrintable(m.captured(0)));
        }
        // Without this the loop would also pass if it had matched nothing.
        QCOMPARE(words, 4);
        const Read fonts = run(QStringLiteral("pdffonts"), {path});
        QVERIFY2(fonts.err.isEmpty(), qPrintable(fonts.err));

        // A layer of two pages for a document of one: the page counts have to agree.
        QVERIFY_THROWS_EXCEPTION(
            PdfJoinError,
            join_pdf_documents({tiny_pdf({{"Uno"}, {}})}, [](int) { return layer_pdf(2); }));
    }

    void unreadable_input_is_refused_data() {
        QTest::addColumn<QByteArray>("document");
        // The rows below each spoil this one file in a single way, so the refusal can be put down
        // to that change.
        const QByteArray good = tiny_pdf({{"Uno"}, {}});
        QTest::newRow("not a PDF") << QByteArray("hola\n");
        // The first half ends among the objects, so the cross-reference table and the trailer are
        // gone.
        QTest::newRow("cut short") << good.left(good.size() / 2);
        QByteArray stream_xref = good;
        // Searching for the table with its "0 " finds the table itself and not the end of
        // "startxref", which is followed by the offset.
        const QByteArray table_at = "startxref\n" + QByteArray::number(good.indexOf("xref\n0 "));
        // Byte 9 is where object 1 begins, right after the header line. The offset then leads to
        // an object, as it does in files that keep their cross references in a stream.
        stream_xref.replace(table_at, QByteArray("startxref\n9"));
        QTest::newRow("cross references in a stream") << stream_xref;
        QByteArray encrypted = good;
        // The entry points at the font object and nothing is actually encrypted; the key in the
        // trailer is the whole difference.
        encrypted.replace("/Root 1 0 R", "/Root 1 0 R /Encrypt 3 0 R");
        QTest::newRow("encrypted") << encrypted;
        QByteArray moved = good;
        // The replacement has the same length, so the offsets stay right and the table's entry for
        // object 1 leads to an object that calls itself 9.
        moved.replace("1 0 obj", "9 0 obj");
        QTest::newRow("object not where the table says") << moved;
    }

    void unreadable_input_is_refused() {
        QFETCH(QByteArray, document);
        // The spoilt document comes second, after a good one, so a check of the first document
        // alone would not be enough.
        QVERIFY_THROWS_EXCEPTION(PdfJoinError,
                                 join_pdf_documents({tiny_pdf({{"Uno"}, {}}), document}));
    }
};

// The class has Q_OBJECT and is defined in a source file, so the output of moc is included below,
// after the definition.
TAVRIN_TEST_MAIN(TestPdfJoin)
#include "test_pdf_join.moc"
