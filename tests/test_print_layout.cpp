// The print page and its pieces, byte for byte, without a window.
#include "services/markdown_renderer.h"
#include "services/print_layout.h"
#include "test_main.h"

#include <QDir>

using namespace tavrin;

namespace {

// Field order is left, top, right, bottom, as the page rule tests below show.
const PdfMargins default_margins{12.0, 12.0, 12.0, 12.0};

// Compared as exact text, so spacing and rule order count as much as the colours. In the page it
// sits right after the general body rule and right before the .pdf-header rules. Besides "light",
// the tests expect it for an empty theme and for the unknown name "sepia".
const QString light_rules =
    QStringLiteral("body{background:#ffffff; color:#111;}a{color:#0969da;}h1,h2,h3{color:#1f4e79;}"
                   ".muted{color:#666;}pre{background:#f6f8fa;}th,td{border:1px solid #ccc;}");
// Same selectors in the same order as the light rules, with other colours.
const QString dark_rules = QStringLiteral(
    "body{background:#0d1117; color:#c9d1d9;}a{color:#79c0ff;}h1,h2,h3{color:#79c0ff;}"
    ".muted{color:#8b949e;}pre{background:#161b22;}th,td{border:1px solid #30363d;}");

// The same URLs go to with_page_libraries and to page_head_start, so the head found in the page
// can be compared as text with one built separately.
const AssetUrls assets{QStringLiteral("k.css"), QStringLiteral("k.js"), QStringLiteral("ar.js"),
                       QStringLiteral("h.css"), QStringLiteral("h.js"), QStringLiteral("m.js")};

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data, so the two must be renamed together. Within a pair, the column names and types
// must also match the QFETCH lines. Q_OBJECT in a .cpp file needs the .moc include at the end, or
// the slots have no meta-object code to be found through.
class TestPrintLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The column is double, so values are written as 12.0 and not 12: a streamed int would not
    // match the column type. Whole numbers are expected to keep one decimal.
    void css_numbers_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("twelve") << 12.0 << QStringLiteral("12.0");
        QTest::newRow("twelve and a half") << 12.5 << QStringLiteral("12.5");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
        QTest::newRow("eighteen") << 18.0 << QStringLiteral("18.0");
        // 0.1 has no exact binary form. A fixed number of decimals would give something like
        // 0.100000, and 17 digits would give 0.10000000000000001.
        QTest::newRow("a tenth, not rounded or padded") << 0.1 << QStringLiteral("0.1");
        // Sixteen threes are the fewest digits that read back as the same double.
        QTest::newRow("a third, shortest round trip")
            << 1.0 / 3.0 << QStringLiteral("0.3333333333333333");
        QTest::newRow("negative") << -2.25 << QStringLiteral("-2.25");
        // The usual shortest form would be 1e+21. Here all 22 digits are written out and still get
        // the ".0" of a whole number.
        QTest::newRow("huge, no exponent") << 1e21 << QStringLiteral("1000000000000000000000.0");
        QTest::newRow("tiny, no exponent") << 1e-7 << QStringLiteral("0.0000001");
    }

    void css_numbers() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(css_number(value), text);
    }

    void whole_print_page_is_byte_exact() {
        // Four different margins make any swap visible: left 10, top 20, right 30, bottom 40 must
        // come out in the CSS order top, right, bottom, left, as 20 30 40 10. The last two
        // arguments become the top and bottom padding of .pdf-body.
        const QString page =
            wrap_pdf_html(QStringLiteral("<p>x</p>"), {10.0, 20.0, 30.0, 40.0},
                          QStringLiteral("sepia"), QStringLiteral("<i>hf</i>"), 18.0, 0.0);
        // The opening of the page is taken from plain_page_start and not spelled out, so this test
        // pins down everything after it, while a change inside that opening passes here.
        const QString expected =
            plain_page_start() +
            QStringLiteral("<style>"
                           "@page{margin:20.0mm 30.0mm 40.0mm 10.0mm;}"
                           "body{font-family:Segoe UI,Arial,sans-serif; font-size:12pt; "
                           "padding:18px;}") +
            light_rules +
            QStringLiteral(
                ".pdf-header,.pdf-footer{position:fixed; left:0; right:0; font-size:9pt;}"
                ".pdf-header{top:0; padding:6mm 8mm 0 8mm;}.pdf-footer{bottom:0; padding:0 8mm "
                "6mm 8mm;}.pdf-hl{display:flex; justify-content:space-between; gap:12px;}"
                ".pdf-hl .left{flex:1 1 auto; text-align:left;}.pdf-hl .right{flex:0 0 auto; "
                "text-align:right; white-space:nowrap;}.pdf-body{padding-top:18.0mm; "
                "padding-bottom:0.0mm;}.cover{display:flex; flex-direction:column; "
                "justify-content:center; height:92vh;}.pagebreak{page-break-after:always;}"
                "code,pre{font-family:Consolas,Menlo,monospace;}pre{padding:10px; "
                "border-radius:6px; overflow:auto;}table{border-collapse:collapse;}"
                "th,td{padding:6px 8px;}</style></head><body><i>hf</i>"
                "<div class='pdf-body'><p>x</p></div></body></html>");
        QCOMPARE(page, expected);
    }

    void print_page_pieces_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("theme_rules");
        // With four equal margins this rule cannot reveal a wrong order; the rows with distinct
        // margins do that.
        const QString defaults = QStringLiteral("@page{margin:12.0mm 12.0mm 12.0mm 12.0mm;}");
        QTest::newRow("defaults, light")
            << QStringLiteral("light") << 12.0 << 12.0 << 12.0 << 12.0 << defaults << light_rules;
        // Theme names are matched without regard to case.
        QTest::newRow("dark in capitals")
            << QStringLiteral("DARK") << 12.0 << 12.0 << 12.0 << 12.0 << defaults << dark_rules;
        QTest::newRow("empty theme is light")
            << QString() << 12.0 << 12.0 << 12.0 << 12.0 << defaults << light_rules;
        QTest::newRow("margins arrive left, top, right, bottom")
            << QStringLiteral("dark") << 10.0 << 20.0 << 30.0 << 40.0
            << QStringLiteral("@page{margin:20.0mm 30.0mm 40.0mm 10.0mm;}") << dark_rules;
        // Left 0.0, top 12.5, right 7.25 and bottom 0.1 become 12.5, 7.25, 0.1, 0.0: nothing is
        // rounded to whole millimetres, and zero keeps its decimal and unit.
        QTest::newRow("fractions kept")
            << QStringLiteral("light") << 0.0 << 12.5 << 7.25 << 0.1
            << QStringLiteral("@page{margin:12.5mm 7.25mm 0.1mm 0.0mm;}") << light_rules;
    }

    void print_page_pieces() {
        QFETCH(QString, theme);
        QFETCH(double, left);
        QFETCH(double, top);
        QFETCH(double, right);
        QFETCH(double, bottom);
        QFETCH(QString, rule);
        QFETCH(QString, theme_rules);
        const QString page =
            wrap_pdf_html(QStringLiteral("C"), {left, top, right, bottom}, theme, QString());
        // Including the neighbours on both sides proves position as well as presence: the @page
        // rule comes first in the style block, with nothing between it and the body rule.
        QVERIFY(page.contains(QStringLiteral("<style>") + rule + QStringLiteral("body{")));
        // The same anchoring shows that the chosen theme's rules stand there alone, with no rules
        // of the other theme before or after them.
        QVERIFY(page.contains(QStringLiteral("padding:18px;}") + theme_rules +
                              QStringLiteral(".pdf-header,")));
        // Default padding, no header or footer: the content sits directly in
        // the container.
        QVERIFY(page.contains(QStringLiteral("padding-top:0.0mm; padding-bottom:0.0mm;}")));
        QVERIFY(page.endsWith(
            QStringLiteral("</head><body><div class='pdf-body'>C</div></body></html>")));
    }

    void cover_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The cover carries its own page break at the end; the export tests below depend on that.
        QTest::newRow("plain") << QStringLiteral("notas.md") << QStringLiteral("/d/notas.md")
                               << QStringLiteral("<div class='cover'><h1>notas.md</h1><div "
                                                 "class='muted'>/d/notas.md</div><div "
                                                 "class='muted'>Generado: 2025-03-07 14:05</div>"
                                                 "</div><div class='pagebreak'></div>");
        // Covers the five characters &, <, >, double quote and apostrophe. The ampersand has to be
        // escaped first or in the same pass: otherwise the &lt; made from < would turn into
        // &amp;lt;.
        QTest::newRow("markup in the file name and path is escaped")
            << QStringLiteral("a&b<script>alert('x')</script>.md")
            << QStringLiteral("/d/\"q\"/a&b<script>alert('x')</script>.md")
            << QStringLiteral("<div class='cover'><h1>a&amp;b&lt;script&gt;alert(&#x27;x&#x27;)"
                              "&lt;/script&gt;.md</h1><div class='muted'>/d/&quot;q&quot;/"
                              "a&amp;b&lt;script&gt;alert(&#x27;x&#x27;)&lt;/script&gt;.md</div>"
                              "<div class='muted'>Generado: 2025-03-07 14:05</div></div>"
                              "<div class='pagebreak'></div>");
    }

    // The date is passed in as finished text, so the result does not depend on the clock.
    void cover() {
        QFETCH(QString, title);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(make_cover_html(title, path, QStringLiteral("2025-03-07 14:05")), expected);
    }

    // What a document's cover says about it, without giving away where
    // on the disk it lives.
    void cover_names_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("root"); // empty: no workspace
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("folder");
        // The folder is relative to the workspace, so /home/ana/notas does not appear. The
        // separators are converted because the expected text differs by platform: docs\guía on
        // Windows, docs/guía elsewhere.
        QTest::newRow("below the workspace")
            << "/home/ana/notas/docs/guía/uso.md"
            << "/home/ana/notas"
            << "uso" << QDir::toNativeSeparators(QStringLiteral("docs/guía"));
        // The path relative to the workspace would be empty here, so the workspace folder's own
        // name is shown.
        QTest::newRow("at the workspace's top") << "/home/ana/notas/Léeme.markdown"
                                                << "/home/ana/notas"
                                                << "Léeme"
                                                << "notas";
        // Only the final Markdown suffix goes, in either case, so "informe.v2.MD" keeps its ".v2".
        // Outside the workspace just the name of the parent folder is given, not /tmp/otro.
        QTest::newRow("outside the workspace") << "/tmp/otro/informe.v2.MD"
                                               << "/home/ana/notas"
                                               << "informe.v2"
                                               << "otro";
        // The text "/home/ana/notas2" begins with "/home/ana/notas", so a plain prefix test would
        // wrongly take the file as inside. The comparison must respect the folder boundary.
        QTest::newRow("a folder that only starts like the workspace") << "/home/ana/notas2/a.md"
                                                                      << "/home/ana/notas"
                                                                      << "a"
                                                                      << "notas2";
        // A suffix that is not Markdown stays in the title.
        QTest::newRow("no workspace") << "/home/ana/notas/a.txt" << QString() << "a.txt"
                                      << "notas";
    }

    void cover_names() {
        QFETCH(QString, file);
        QFETCH(QString, root);
        QFETCH(QString, title);
        QFETCH(QString, folder);
        QCOMPARE(cover_title(file), title);
        // A table column holds a plain QString, so an empty root stands for "none" and is turned
        // into nullopt here.
        QCOMPARE(cover_folder(file, root.isEmpty() ? std::nullopt : std::optional<QString>(root)),
                 folder);
    }

    void body_cut_and_replaced_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("replaced");
        QTest::newRow("preview page")
            << QStringLiteral("<html><head></head><body><p>a</p></body></html>")
            << QStringLiteral("<p>a</p>")
            << QStringLiteral("<html><head></head><body>N</body></html>");
        // The cut runs from the first opening tag to the last closing one, so a stray pair inside
        // the content belongs to the body. What follows the last closing tag, here "!", survives
        // the replacement.
        QTest::newRow("first <body> to last </body>")
            << QStringLiteral("<body>a</body>b<body>c</body>!")
            << QStringLiteral("a</body>b<body>c") << QStringLiteral("<body>N</body>!");
        QTest::newRow("no body tag: unchanged, replaced whole")
            << QStringLiteral("<p>solo</p>") << QStringLiteral("<p>solo</p>")
            << QStringLiteral("N");
        // Both tags are needed; with one missing, the whole text counts as the body.
        QTest::newRow("no closing tag")
            << QStringLiteral("<body><p>x") << QStringLiteral("<body><p>x") << QStringLiteral("N");
        QTest::newRow("body with attributes is not a body tag")
            << QStringLiteral("<body class='x'>y</body>")
            << QStringLiteral("<body class='x'>y</body>") << QStringLiteral("N");
        QTest::newRow("capitals are not matched")
            << QStringLiteral("<BODY>y</BODY>") << QStringLiteral("<BODY>y</BODY>")
            << QStringLiteral("N");
        // Both tags exist but in the wrong order, so the body is empty. Replacing keeps everything
        // up to and including <body>, adds N, then continues from the earlier </body>, which
        // repeats the "b<body>" between them: "a</body>b<body>" + "N" + "</body>b<body>c".
        QTest::newRow("closing tag before the opening one")
            << QStringLiteral("a</body>b<body>c") << QString()
            << QStringLiteral("a</body>b<body>N</body>b<body>c");
    }

    void body_cut_and_replaced() {
        QFETCH(QString, page);
        QFETCH(QString, body);
        QFETCH(QString, replaced);
        QCOMPARE(extract_body_html(page), body);
        QCOMPARE(replace_body_html(page, QStringLiteral("N")), replaced);
    }

    void export_content_data() {
        QTest::addColumn<bool>("cover");
        QTest::addColumn<QString>("toc");
        QTest::addColumn<bool>("page_breaks");
        QTest::addColumn<QString>("expected");
        const QString cover =
            make_cover_html(QStringLiteral("t"), QStringLiteral("p"), QStringLiteral("d"));
        // The cover from make_cover_html without its closing page break, so that the rows can
        // state for themselves whether a break follows.
        const QString bare_cover = QStringLiteral(
            "<div class='cover'><h1>t</h1><div class='muted'>p</div><div class='muted'>Generado: "
            "d</div></div>");
        const QString toc = QStringLiteral("<ul><li>x</li></ul>");
        const QString br = QStringLiteral("<div class='pagebreak'></div>");
        // One break after the cover and one after the index; the cover's own break must not be
        // doubled.
        QTest::newRow("pdf: cover, index, body")
            << true << toc << true
            << bare_cover + br + QStringLiteral("<h1>Índice</h1>") + toc + br +
                   QStringLiteral("BODY");
        // The cover passed in still ends with a page break, so leaving out new breaks is not
        // enough: that one has to be removed too.
        QTest::newRow("html: no page breaks")
            << true << toc << false
            << bare_cover + QStringLiteral("<h1>Índice</h1>") + toc + QStringLiteral("BODY");
        QTest::newRow("empty table of contents adds no index")
            << false << QString() << true << QStringLiteral("BODY");
        // This table of contents is not an empty string but a list without any <li>, so testing
        // for emptiness alone would leave an index heading over nothing.
        QTest::newRow("table of contents without entries adds no index")
            << false << QStringLiteral("<div class=\"toc\">\n<ul>\n</ul>\n</div>\n") << true
            << QStringLiteral("BODY");
    }

    void export_content() {
        QFETCH(bool, cover);
        QFETCH(QString, toc);
        QFETCH(bool, page_breaks);
        QFETCH(QString, expected);
        // Must use the same three arguments as the expected cover in the data slot: "t", "p" and
        // "d". Without a cover an empty string is passed.
        const QString cover_html =
            cover ? make_cover_html(QStringLiteral("t"), QStringLiteral("p"), QStringLiteral("d"))
                  : QString();
        QCOMPARE(document_export_content(cover_html, toc, QStringLiteral("BODY"), page_breaks),
                 expected);
    }

    // The libraries go in a separate step; the print page's own text is kept.
    void page_libraries_added_to_the_head() {
        const QString page = wrap_pdf_html(QStringLiteral("<p>$x$</p>"), default_margins,
                                           QStringLiteral("dark"), QString());
        const QString with = with_page_libraries(page, assets, QStringLiteral("dark"));
        const QString head = page_head_start(assets, QStringLiteral("dark"));
        QVERIFY(with.startsWith(head));
        // Without the libraries the page runs no script; with them, only
        // theirs.
        QVERIFY(page.startsWith(plain_page_start()));
        QVERIFY(plain_page_start().contains(QStringLiteral("script-src 'none'")));
        // Only the opening of the page is exchanged: cutting plain_page_start off the original and
        // putting the new head in front must give the result exactly, so styles and body stay
        // untouched.
        QCOMPARE(head + page.mid(plain_page_start().size()), with);
        QVERIFY(with.contains(QStringLiteral("theme:'dark'")));
        // The light theme is called 'default' in the script settings, while dark keeps its name.
        QVERIFY(with_page_libraries(page, assets, QStringLiteral("light"))
                    .contains(QStringLiteral("theme:'default'")));
    }

    // Seconds are cut off, not rounded: 14:05:59 stays 14:05. Month and day are padded to two
    // digits.
    void export_date() {
        QCOMPARE(export_date_text(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 59))),
                 QStringLiteral("2025-03-07 14:05"));
    }
};

TAVRIN_TEST_MAIN(TestPrintLayout)

#include "test_print_layout.moc"
