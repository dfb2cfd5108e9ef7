// The workspace export's combined page, its anchors and references, and the
// rendering of the files on worker threads; no window.
#include "services/directory_page.h"
#include "services/directory_render.h"
#include "services/html_export.h"
#include "services/markdown_renderer.h"
#include "services/text_file.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

using namespace tavrin;
using tavrin::testing::write_bytes;

namespace {

const QString root_text = QStringLiteral("/ws/R&D <x>");
const QString date = QStringLiteral("2025-03-07 14:05");

const AssetUrls assets{QStringLiteral("k.css"), QStringLiteral("k.js"), QStringLiteral("ar.js"),
                       QStringLiteral("h.css"), QStringLiteral("h.js"), QStringLiteral("m.js")};

const QString body_rule =
    QStringLiteral("body{font-family:Segoe UI,Arial,sans-serif; font-size:12pt; padding:18px;}");
const QString light_rules = QStringLiteral(
    "body{background:#ffffff; color:#111;}a{color:#0969da;}h1{color:#1f4e79;}.muted{color:#666;}"
    "pre{background:#f6f8fa;}th,td{border:1px solid #ccc;}");
const QString dark_rules = QStringLiteral(
    "body{background:#0d1117; color:#c9d1d9;}a{color:#79c0ff;}h1{color:#79c0ff;}"
    ".muted{color:#8b949e;}pre{background:#161b22;}th,td{border:1px solid #30363d;}");
const QString cover_rule = QStringLiteral(
    "h1{margin-top:0;}.cover{display:flex; flex-direction:column; justify-content:center; "
    "height:92vh;}");
const QString pagebreak_rule = QStringLiteral(".pagebreak{page-break-after:always;}");
const QString code_rules = QStringLiteral(
    "code,pre{font-family:Consolas,Menlo,monospace;}pre{padding:10px; border-radius:6px; "
    "overflow:auto;}table{border-collapse:collapse;}th,td{padding:6px 8px;}");
const QString page_break = QStringLiteral("<div class='pagebreak'></div>");
const QString cover = QStringLiteral(
    "<div class='cover'><h1>Exportación de directorio</h1><div class='muted'>/ws/R&amp;D "
    "&lt;x&gt;</div><div class='muted'>Generado: 2025-03-07 14:05</div></div>");
const QString two_files_index =
    QStringLiteral("<h1>Índice</h1><ul><li><a href='#file-a-b-md'>a&amp;b.md</a></li><li><a "
                   "href='#file-docs-x-md'>docs/x.md</a></li></ul>");
const QString two_files = QStringLiteral(
    "<h1 id='file-a-b-md'>a&amp;b.md</h1><p>body 1</p><div class='pagebreak'></div><h1 "
    "id='file-docs-x-md'>docs/x.md</h1><p>body 2</p>");

std::vector<DirectoryEntry> entries_for(const QStringList& paths) {
    std::vector<DirectoryEntry> entries;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        entries.push_back({paths[i], QStringLiteral("<p>body %1</p>").arg(i + 1)});
    }
    return entries;
}

} // namespace

class TestDirectoryExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anchor_id_data();
    void anchor_id();
    void unique_anchors_data();
    void unique_anchors();
    void rebase_relative_urls_data();
    void rebase_relative_urls();
    void pdf_page_data();
    void pdf_page();
    void native_page_breaks_stay_before_headings();
    void pdf_pieces_data();
    void pdf_pieces();
    void html_page_data();
    void html_page();
    void render_file_rebases_pictures_of_subfolders();
    void relative_paths_data();
    void relative_paths();
    void export_order_data();
    void export_order();
    void html_page_links_notes_to_their_sections();
    void html_pictures_go_into_the_page();
    void job_keeps_order_and_reports_progress();
    void job_stops_at_unreadable_file();
    void job_destroyed_mid_run_reports_nothing();
};

void TestDirectoryExport::anchor_id_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("plain name") << "notas.md"
                                << "file-notas-md";
    QTest::newRow("folder, accent and spaces") << "docs/Guía de uso.md"
                                               << "file-docs-gu-a-de-uso-md";
    QTest::newRow("backslash twin") << "docs\\Guía de uso.md"
                                    << "file-docs-gu-a-de-uso-md";
    QTest::newRow("separator next to a dash stays double") << "a/-b.md"
                                                           << "file-a--b-md";
    QTest::newRow("only non-ASCII letters") << "ñ"
                                            << "file";
    QTest::newRow("empty") << ""
                           << "file";
    QTest::newRow("trimmed and lower-cased") << "  Notas.MD \t"
                                             << "file-notas-md";
    QTest::newRow("edge dashes removed") << "-x_y-.md-"
                                         << "file-x_y--md";
}

void TestDirectoryExport::anchor_id() {
    QFETCH(QString, text);
    QFETCH(QString, anchor);
    QCOMPARE(tavrin::anchor_id(text), anchor);
}

void TestDirectoryExport::unique_anchors_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("anchors");
    QTest::newRow("distinct") << QStringList{"a.md", "b.md"}
                              << QStringList{"file-a-md", "file-b-md"};
    QTest::newRow("same slug three times")
        << QStringList{"a b.md", "a-b.md", "A B.md"}
        << QStringList{"file-a-b-md", "file-a-b-md-2", "file-a-b-md-3"};
    QTest::newRow("a suffix another file owns")
        << QStringList{"a-b.md-2", "a b.md", "a-b.md"}
        << QStringList{"file-a-b-md-2", "file-a-b-md", "file-a-b-md-3"};
    QTest::newRow("a file owning a taken suffix")
        << QStringList{"a b.md", "a-b.md", "a-b.md-2"}
        << QStringList{"file-a-b-md", "file-a-b-md-2", "file-a-b-md-2-2"};
}

void TestDirectoryExport::unique_anchors() {
    QFETCH(QStringList, paths);
    QFETCH(QStringList, anchors);
    QCOMPARE(tavrin::unique_anchors(paths), anchors);
}

void TestDirectoryExport::rebase_relative_urls_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("picture beside the file") << "docs"
                                             << "<p><img src=\"img/p.png\" alt=\"p\" /></p>"
                                             << "<p><img src=\"docs/img/p.png\" alt=\"p\" /></p>";
    QTest::newRow("single quotes, unquoted, upper case")
        << "docs"
        << "<img src='a.png'><img SRC=b.png alt=x><a href = 'c.md'>c</a>"
        << "<img src='docs/a.png'><img SRC=docs/b.png alt=x><a href = 'docs/c.md'>c</a>";
    QTest::newRow("normalised") << "docs/sub"
                                << "<img src=\"./p.png\"><img src=\"../shared/q.png\">"
                                   "<img src=\"../../../out.png\">"
                                << "<img src=\"docs/sub/p.png\"><img src=\"docs/shared/q.png\">"
                                   "<img src=\"../out.png\">";
    QTest::newRow("fragment, query and folder link kept")
        << "docs"
        << "<a href=\"other.md#part\">o</a><a href=\"x.png?v=1\">x</a><a href=\"sub/\">s</a>"
        << "<a href=\"docs/other.md#part\">o</a><a href=\"docs/x.png?v=1\">x</a>"
           "<a href=\"docs/sub/\">s</a>";
    QTest::newRow("absolute, scheme, data and fragments untouched")
        << "docs"
        << "<a href=\"#frag\">f</a><a href=\"?q\">q</a><img src=\"/abs/p.png\">"
           "<img src=\"https://x.org/p.png\"><img src=\"//cdn.org/p.png\">"
           "<img src=\"data:image/png;base64,AAA\"><a href=\"mailto:a@b.c\">m</a>"
           "<img src=\"C:/pics/p.png\"><img src=\"\"><a href=\"file:///tmp/x\">x</a>"
        << "<a href=\"#frag\">f</a><a href=\"?q\">q</a><img src=\"/abs/p.png\">"
           "<img src=\"https://x.org/p.png\"><img src=\"//cdn.org/p.png\">"
           "<img src=\"data:image/png;base64,AAA\"><a href=\"mailto:a@b.c\">m</a>"
           "<img src=\"C:/pics/p.png\"><img src=\"\"><a href=\"file:///tmp/x\">x</a>";
    QTest::newRow("text and code outside tags untouched")
        << "docs"
        << "<p>src=\"a.png\" href=b.md</p><pre><code>&lt;img src=&quot;a.png&quot;&gt;"
           "</code></pre><img data-src=\"a.png\" title='src=\"x\"'>"
        << "<p>src=\"a.png\" href=b.md</p><pre><code>&lt;img src=&quot;a.png&quot;&gt;"
           "</code></pre><img data-src=\"a.png\" title='src=\"x\"'>";
    QTest::newRow("folder name encoded for a URL")
        << "Guía de uso/R&D"
        << "<img src=\"img/p%20q.png\">"
        << "<img src=\"Gu%C3%ADa%20de%20uso/R%26D/img/p%20q.png\">";
    QTest::newRow("file at the top untouched") << ""
                                               << "<img src=\"./img/p.png\">"
                                               << "<img src=\"./img/p.png\">";
    QTest::newRow("cut-off tag") << "docs"
                                 << "<p>a</p><img src=\"x.png"
                                 << "<p>a</p><img src=\"docs/x.png";
}

void TestDirectoryExport::rebase_relative_urls() {
    QFETCH(QString, folder);
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(tavrin::rebase_relative_urls(html, folder), expected);
}

void TestDirectoryExport::pdf_page_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QList<double>>("margins");     // left, top, right, bottom
    QTest::addColumn<QList<bool>>("header_footer"); // header, footer, page numbers
    QTest::addColumn<bool>("include_cover");
    QTest::addColumn<bool>("include_index");
    QTest::addColumn<bool>("web_engine");
    QTest::addColumn<QString>("head"); // the Mermaid theme of the page script
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("body");

    const QList<double> twelve{12.0, 12.0, 12.0, 12.0};
    // The web engine's margins keep 8 mm more for each band stamped later.
    const auto light_style = [](const char* top, const char* bottom) -> QString {
        return QStringLiteral("@page{margin:%1mm 12.0mm %2mm 12.0mm;}")
                   .arg(QLatin1String(top), QLatin1String(bottom)) +
               body_rule + light_rules + cover_rule + pagebreak_rule + code_rules;
    };
    const QString end = QStringLiteral("</body></html>");

    QTest::newRow("web engine: room for both bands, cover, escaped paths, index")
        << QStringList{"a&b.md", "docs/x.md"} << "light" << twelve << QList<bool>{true, true, true}
        << true << true << true << "default" << light_style("20.0", "20.0")
        << cover + page_break + two_files_index + page_break + two_files + end;
    // Qt's rich-text layout moves an empty block's page break onto the next
    // block, so the native engine's breaks hold a no-break space.
    const QString native_break = QStringLiteral("<div class='pagebreak'>&#160;</div>");
    QTest::newRow("native engine: bands inside the margins, breaks with content")
        << QStringList{"a&b.md", "docs/x.md"} << "light" << twelve << QList<bool>{true, true, true}
        << true << true << false << "default" << light_style("12.0", "12.0")
        << cover + native_break + two_files_index + native_break +
               QString(two_files).replace(page_break, native_break) + end;
    QTest::newRow("page numbers alone: room for the footer band")
        << QStringList{"a&b.md", "docs/x.md"} << "light" << twelve
        << QList<bool>{false, false, true} << false << false << true << "default"
        << light_style("12.0", "20.0") << two_files + end;
    QTest::newRow("header alone: room for the header band")
        << QStringList{"a&b.md", "docs/x.md"} << "light" << twelve
        << QList<bool>{true, false, false} << false << false << true << "default"
        << light_style("20.0", "12.0") << two_files + end;
    QTest::newRow("one file: no page break after it, cover and index still there")
        << QStringList{"solo.md"} << "light" << twelve << QList<bool>{false, false, false} << true
        << true << true << "default" << light_style("12.0", "12.0")
        << cover + page_break +
               "<h1>Índice</h1><ul><li><a href='#file-solo-md'>solo.md</a></li></ul>" + page_break +
               "<h1 id='file-solo-md'>solo.md</h1><p>body 1</p>" + end;
    QTest::newRow("same anchor twice: each entry leads to its own file")
        << QStringList{"a b.md", "a-b.md"} << "light" << twelve << QList<bool>{false, false, false}
        << false << true << true << "default" << light_style("12.0", "12.0")
        << QStringLiteral("<h1>Índice</h1><ul><li><a href='#file-a-b-md'>a b.md</a></li><li><a "
                          "href='#file-a-b-md-2'>a-b.md</a></li></ul>") +
               page_break + "<h1 id='file-a-b-md'>a b.md</h1><p>body 1</p>" + page_break +
               "<h1 id='file-a-b-md-2'>a-b.md</h1><p>body 2</p>" + end;
    QTest::newRow("dark theme, margins in CSS order")
        << QStringList{"solo.md"} << "DARK" << QList<double>{10.0, 20.0, 30.0, 40.5}
        << QList<bool>{false, false, false} << false << false << false << "dark"
        << QStringLiteral("@page{margin:20.0mm 30.0mm 40.5mm 10.0mm;}") + body_rule + dark_rules +
               cover_rule + pagebreak_rule + code_rules
        << "<h1 id='file-solo-md'>solo.md</h1><p>body 1</p>" + end;
}

void TestDirectoryExport::pdf_page() {
    QFETCH(QStringList, files);
    QFETCH(QString, theme);
    QFETCH(QList<double>, margins);
    QFETCH(QList<bool>, header_footer);
    QFETCH(bool, include_cover);
    QFETCH(bool, include_index);
    QFETCH(bool, web_engine);
    QFETCH(QString, head);
    QFETCH(QString, style);
    QFETCH(QString, body);

    const DirectoryPageSettings page{root_text, theme, include_cover, include_index, date, assets};
    const PdfHeaderFooter boxes{header_footer[0],          header_footer[1],
                                QStringLiteral("{title}"), QStringLiteral("{date}"),
                                QStringLiteral("{path}"),  QStringLiteral("{page}/{pages}"),
                                header_footer[2]};
    const QString html = build_directory_pdf_page(entries_for(files), page,
                                                  {margins[0], margins[1], margins[2], margins[3]},
                                                  boxes, web_engine);
    QCOMPARE(html,
             page_head_start(assets, head) + "<style>" + style + "</style></head><body>" + body);
}

void TestDirectoryExport::pdf_pieces_data() {
    QTest::addColumn<QList<int>>("body_sizes");
    QTest::addColumn<qsizetype>("piece_chars");
    QTest::addColumn<QStringList>("pieces"); // each piece's files, by index

    QTest::newRow("everything in one piece")
        << QList<int>{10, 10, 10} << qsizetype(1000) << QStringList{"0,1,2"};
    QTest::newRow("one file") << QList<int>{10} << qsizetype(5) << QStringList{"0"};
    QTest::newRow("cut where the next file would not fit")
        << QList<int>{10, 10, 10, 10, 10} << qsizetype(25) << QStringList{"0,1", "2,3", "4"};
    QTest::newRow("a file above the size stands alone")
        << QList<int>{10, 100, 10, 10} << qsizetype(25) << QStringList{"0", "1", "2,3"};
}

// Every piece is a page of its own that prints as its files' pages of the
// whole would: only the first has the cover and the index, only the first and
// the last keep the body's top and bottom space, and the index of the first
// still links to the files of the others.
void TestDirectoryExport::pdf_pieces() {
    QFETCH(QList<int>, body_sizes);
    QFETCH(qsizetype, piece_chars);
    QFETCH(QStringList, pieces);

    std::vector<DirectoryEntry> entries;
    QStringList anchors;
    for (qsizetype i = 0; i < body_sizes.size(); ++i) {
        entries.push_back({QStringLiteral("f%1.md").arg(i), QString(body_sizes[i], QChar(u'x'))});
        anchors << QStringLiteral("file-f%1-md").arg(i);
    }
    const DirectoryPageSettings page{root_text, "light", true, true, date, assets};
    const PdfHeaderFooter boxes{true, true, {}, {}, {}, {}, false};
    const PdfMargins margins{10.0, 10.0, 10.0, 10.0};
    const QStringList built =
        build_directory_pdf_pieces(entries, page, margins, boxes, piece_chars);
    QCOMPARE(built.size(), pieces.size());
    if (pieces.size() == 1) {
        QCOMPARE(built[0], build_directory_pdf_page(entries, page, margins, boxes, true));
        return;
    }
    static const QRegularExpression heading(QStringLiteral("<h1 id='file-f(\\d+)-md'>"));
    for (qsizetype p = 0; p < pieces.size(); ++p) {
        const QString& html = built[p];
        const bool first = p == 0;
        const bool last = p + 1 == pieces.size();
        QStringList files;
        for (const QRegularExpressionMatch& match : heading.globalMatch(html)) {
            files << match.captured(1);
        }
        QCOMPARE(files.join(u','), pieces[p]);
        QCOMPARE(html.contains("<div class='cover'>"), first);
        QCOMPARE(html.contains("<h1>Índice</h1>"), first);
        QCOMPARE(html.count("<li><a href='#"), first ? entries.size() : 0);
        // Room for both bands, which are stamped after printing.
        QVERIFY(html.contains("@page{margin:18.0mm 10.0mm 18.0mm 10.0mm;}"));
        QCOMPARE(html.contains("body{margin-top:0; padding-top:0;}"), !first);
        QCOMPARE(html.contains("body{margin-bottom:0; padding-bottom:0;}"), !last);
        QVERIFY(!html.contains("pdf-footer"));
        QCOMPARE(html.count("<div class='pagebreak'></div>"), files.size() - 1 + (first ? 2 : 0));
        // Stand-ins for the other pieces' files in the first; links to its
        // own files in every other; none of them shown.
        const QString hidden = html.mid(html.lastIndexOf("<div style='display:none'>"));
        QVERIFY(hidden.endsWith("</div></body></html>"));
        for (qsizetype i = 0; i < anchors.size(); ++i) {
            const bool own = files.contains(QString::number(i));
            QCOMPARE(hidden.contains("<span id='" + anchors[i] + "'></span>"), first && !own);
            QCOMPARE(hidden.contains("<a href='#" + anchors[i] + "'></a>"), !first && own);
        }
    }
}

// Qt's rich-text layout, which the native engine prints, gives an empty
// block's page break to the block after it; no file heading may carry one.
void TestDirectoryExport::native_page_breaks_stay_before_headings() {
    const DirectoryPageSettings page{root_text, "light", true, true, date, assets};
    const PdfHeaderFooter boxes{false, false, {}, {}, {}, {}, false};
    QTextDocument document;
    document.setHtml(build_directory_pdf_page(entries_for({"a.md", "b.md"}), page,
                                              {12.0, 12.0, 12.0, 12.0}, boxes, false));
    QStringList breaking;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter) {
            breaking << block.text();
        }
    }
    QCOMPARE(breaking, QStringList(3, QString(QChar(0xa0))));
}

void TestDirectoryExport::html_page_data() {
    QTest::addColumn<bool>("include_cover");
    QTest::addColumn<bool>("include_index");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("body");

    QTest::newRow("cover and index, no page breaks")
        << true << true << "light"
        << cover + two_files_index + QString(two_files).remove(page_break);
    QTest::newRow("neither: the first heading comes first")
        << false << false << "light" << QString(two_files).remove(page_break);
    QTest::newRow("dark, cover alone")
        << true << false << "dark" << cover + QString(two_files).remove(page_break);
}

void TestDirectoryExport::html_page() {
    QFETCH(bool, include_cover);
    QFETCH(bool, include_index);
    QFETCH(QString, theme);
    QFETCH(QString, body);

    const DirectoryPageSettings page{root_text, theme, include_cover, include_index, date, assets};
    const bool dark = theme == QLatin1String("dark");
    const QString html = build_directory_html_page(entries_for({"a&b.md", "docs/x.md"}), page);
    QCOMPARE(html, page_head_start(assets, dark ? "dark" : "default") + "<style>" + body_rule +
                       (dark ? dark_rules : light_rules) + cover_rule + code_rules +
                       "</style></head><body>" + body + "</body></html>");
}

// The path a row and a heading show, whether the file lies plainly below
// the root or its path needs cleaning first.
void TestDirectoryExport::relative_paths_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("relative");
    QTest::newRow("at the top") << "/ws" << "/ws/a.md" << "a.md";
    QTest::newRow("below") << "/ws" << "/ws/docs/b.md" << "docs/b.md";
    QTest::newRow("root with a slash") << "/ws/" << "/ws/docs/b.md" << "docs/b.md";
    QTest::newRow("a folder that only starts like the root")
        << "/ws" << "/ws2/a.md" << "../ws2/a.md";
    QTest::newRow("dots in the file's path") << "/ws" << "/ws/docs/../a.md" << "a.md";
    QTest::newRow("dots in the root") << "/x/../ws" << "/ws/a.md" << "a.md";
}

void TestDirectoryExport::relative_paths() {
    QFETCH(QString, root);
    QFETCH(QString, file);
    QFETCH(QString, relative);
    QCOMPARE(directory_relative_path(root, file), QDir::toNativeSeparators(relative));
}

void TestDirectoryExport::export_order_data() {
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("nothing saved: the listing's order")
        << QStringList{"a.md", "b.md", "c.md"} << QStringList{}
        << QStringList{"a.md", "b.md", "c.md"};
    QTest::newRow("the saved order")
        << QStringList{"a.md", "b.md", "c.md"} << QStringList{"c.md", "a.md", "b.md"}
        << QStringList{"c.md", "a.md", "b.md"};
    QTest::newRow("new files at the end, in listed order, gone ones left out")
        << QStringList{"0.md", "a.md", "b.md", "z.md"} << QStringList{"b.md", "gone.md", "a.md"}
        << QStringList{"b.md", "a.md", "0.md", "z.md"};
    QTest::newRow("a path saved twice is placed once")
        << QStringList{"a.md", "b.md"} << QStringList{"b.md", "a.md", "b.md"}
        << QStringList{"b.md", "a.md"};
}

void TestDirectoryExport::export_order() {
    QFETCH(QStringList, listed);
    QFETCH(QStringList, saved);
    QFETCH(QStringList, order);
    QCOMPARE(apply_export_order(listed, saved), order);
}

// A link to another note of the export leads to that note's section of the
// page, with or without a fragment; other links stay.
void TestDirectoryExport::html_page_links_notes_to_their_sections() {
    const DirectoryPageSettings page{root_text, "light", false, false, date, assets};
    const std::vector<DirectoryEntry> entries{
        {QStringLiteral("a.md"),
         QStringLiteral("<p><a href=\"docs/gu%C3%ADa.md#uso\">g</a> <a href=\"otra.md\">o</a> "
                        "<a href=\"https://x.org/a.md\">w</a> <img src=\"a.md\"></p>")},
        {QDir::toNativeSeparators(QStringLiteral("docs/guía.md")),
         QStringLiteral("<p><a href='docs/../a.md'>a</a></p>")}};
    const QString html = build_directory_html_page(entries, page);
    QVERIFY2(html.contains(QStringLiteral("<a href=\"#file-docs-gu-a-md\">g</a> "
                                          "<a href=\"otra.md\">o</a> "
                                          "<a href=\"https://x.org/a.md\">w</a> "
                                          "<img src=\"a.md\">")),
             qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("<a href='#file-a-md'>a</a>")), qPrintable(html));
}

// An exported page is opened elsewhere: the pictures of this machine go
// into it, those of the web and those that cannot be read stay, and so does
// a file that is no picture, whatever its name says.
void TestDirectoryExport::html_pictures_go_into_the_page() {
    QTemporaryDir root;
    write_bytes(root.filePath("docs/img/p q.png"), QByteArray("\x89PNG\r\n\x1a\nrest"));
    write_bytes(root.filePath("clave.png"), "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n");
    const QString absolute = QUrl::fromLocalFile(root.filePath("docs/img/p q.png")).toString();
    const QString html = QStringLiteral("<img src=\"docs/img/p%20q.png\"><img src='") + absolute +
                         QStringLiteral("'><img src=\"https://x.org/p.png\"><img src=\"gone.png\">"
                                        "<img src=\"clave.png\">"
                                        "<a href=\"docs/img/p%20q.png\">enlace</a>");
    const QString data = QStringLiteral("data:image/png;base64,") +
                         QString::fromLatin1(QByteArray("\x89PNG\r\n\x1a\nrest").toBase64());
    QCOMPARE(embed_local_pictures(html, root.path()),
             QStringLiteral("<img src=\"") + data + QStringLiteral("\"><img src='") + data +
                 QStringLiteral("'><img src=\"https://x.org/p.png\"><img src=\"gone.png\">"
                                "<img src=\"clave.png\">"
                                "<a href=\"docs/img/p%20q.png\">enlace</a>"));
}

void TestDirectoryExport::render_file_rebases_pictures_of_subfolders() {
    QTemporaryDir root;
    write_bytes(root.filePath("docs/guide.md"), "# Guía\n\n![p](img/p.png)\n");
    MarkdownRenderer renderer;
    const DirectoryEntry entry =
        render_directory_file(renderer, root.path(), root.filePath("docs/guide.md"));
    QCOMPARE(entry.relative_path, QDir::toNativeSeparators("docs/guide.md"));
    QVERIFY2(entry.body_html.contains("src=\"docs/img/p.png\""), qPrintable(entry.body_html));
    QVERIFY(!entry.body_html.contains("<body>"));

    write_bytes(root.filePath("bad.md"), "caf\xe9\n");
    QVERIFY_THROWS_EXCEPTION(FileError,
                             render_directory_file(renderer, root.path(), root.filePath("bad.md")));

    // An open document with unsaved text is exported as the editor holds it,
    // found by its canonical path whatever path the listing gave.
    const QString real = QFileInfo(root.filePath("docs/guide.md")).canonicalFilePath();
    const OpenTexts open{{real, QStringLiteral("# Guía\n\nTres párrafos sin guardar.\n")}};
    const DirectoryEntry unsaved = render_directory_file(
        renderer, root.path(), root.path() + "/docs/../docs/guide.md", open);
    QVERIFY2(unsaved.body_html.contains("Tres párrafos sin guardar."),
             qPrintable(unsaved.body_html));
    QVERIFY(!render_directory_file(renderer, root.path(), root.filePath("docs/guide.md"))
                 .body_html.contains("sin guardar"));
}

void TestDirectoryExport::job_keeps_order_and_reports_progress() {
    QTemporaryDir root;
    QStringList files;
    // Bigger files first, so that several threads finish out of order.
    for (int i = 0; i < 24; ++i) {
        const QString path = root.filePath(QStringLiteral("f%1.md").arg(i));
        write_bytes(path, QStringLiteral("# T%1\n\n").arg(i).toUtf8() +
                              QByteArray("word ").repeated((24 - i) * 400));
        files << path;
    }
    DirectoryRenderJob job(root.path(), files);
    QSignalSpy progress(&job, &DirectoryRenderJob::progress);
    QSignalSpy finished(&job, &DirectoryRenderJob::finished);
    job.start(3);
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.size(), 1);
    QVERIFY(!job.error());
    QCOMPARE(job.entries().size(), std::size_t(24));
    for (int i = 0; i < 24; ++i) {
        QCOMPARE(job.entries()[std::size_t(i)].relative_path, QStringLiteral("f%1.md").arg(i));
        QVERIFY(
            job.entries()[std::size_t(i)].body_html.contains(QStringLiteral(">T%1</h1>").arg(i)));
    }
    QCOMPARE(progress.size(), 24);
    for (int i = 0; i < progress.size(); ++i) {
        QCOMPARE(progress[i], (QList<QVariant>{i + 1, 24}));
    }
}

void TestDirectoryExport::job_stops_at_unreadable_file() {
    QTemporaryDir root;
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        files << root.filePath(QStringLiteral("f%1.md").arg(i));
        write_bytes(files.last(), i == 2 ? QByteArray("caf\xe9") : QByteArray("ok"));
    }
    files << root.filePath("missing.md");
    DirectoryRenderJob job(root.path(), files);
    QSignalSpy finished(&job, &DirectoryRenderJob::finished);
    job.start(2);
    QVERIFY(finished.wait(30000));
    QVERIFY(job.error());
    QVERIFY2(job.error()->startsWith("f2.md: "), qPrintable(*job.error()));
    QVERIFY(job.entries().empty());
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
}

void TestDirectoryExport::job_destroyed_mid_run_reports_nothing() {
    QTemporaryDir root;
    QStringList files;
    for (int i = 0; i < 200; ++i) {
        files << root.filePath(QStringLiteral("f%1.md").arg(i));
        write_bytes(files.last(), QByteArray("# x\n\n") + QByteArray("a *b* ").repeated(2000));
    }
    int reports = 0;
    {
        auto job = std::make_unique<DirectoryRenderJob>(root.path(), files);
        connect(job.get(), &DirectoryRenderJob::finished, this, [&reports] { ++reports; });
        QSignalSpy progress(job.get(), &DirectoryRenderJob::progress);
        job->start(2);
        QVERIFY(progress.wait(30000));
    }
    QCoreApplication::processEvents();
    QCOMPARE(reports, 0);
}

TAVRIN_TEST_MAIN(TestDirectoryExport)
#include "test_directory_export.moc"
