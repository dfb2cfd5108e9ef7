// The Markdown renderer: the page it makes, its policy, themes, syntax, diagrams and anchors.
#include "services/markdown/converter.h"
#include "services/markdown/html_entities.h"
#include "services/markdown_renderer.h"
#include "services/outline.h"
#include "services/vendor_assets.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>
#include <thread>
#include <vector>
#include <zlib.h>

using namespace tavrin;

namespace {

// Takes a new renderer each time and cuts away the head, so an expected text need not repeat the
// styles, scripts and nonce.
QString body_of(const QString& markdown) {
    return page_body(MarkdownRenderer().render_html(markdown).html);
}

// The reference for the conformance test: the same parser's own output, without the additions that
// the renderer makes.
QString bare_cmark(const QByteArray& text) {
    return QString::fromStdString(markdown::Converter::bare_cmark_html(text.toStdString()));
}

// Returns an empty array when the file cannot be opened. A read error ends the loop like the end
// of the file does and keeps what was read until then, so the caller has to check that it got
// enough.
QByteArray gunzip(const QString& path) {
    QByteArray out;
    gzFile file = gzopen(QFile::encodeName(path).constData(), "rb");
    if (file == nullptr) {
        return out;
    }
    char buffer[65536];
    int read = 0;
    // gzread gives the number of bytes unpacked, 0 at the end and a negative number on an error;
    // both of the latter stop the loop.
    while ((read = gzread(file, buffer, sizeof buffer)) > 0) {
        out.append(buffer, read);
    }
    gzclose(file);
    return out;
}

// One example of the specification: its position, counted from 1, and the Markdown to render. The
// HTML printed beside it is not kept, because the comparison is made with the parser's own output.
struct SpecExample {
    int number;
    QByteArray markdown;
};

// Reads the layout of the CommonMark test documents: a fence of 32 backticks followed by "
// example", the Markdown, a line with a single dot, the expected HTML and a closing fence. Other
// text is passed over.
std::vector<SpecExample> spec_examples(const QByteArray& spec) {
    std::vector<SpecExample> examples;
    const QList<QByteArray> lines = spec.split('\n');
    const QByteArray fence(32, '`');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Compares just the beginning of the line, so an example that names an extension after the
        // word is still found.
        if (!lines[i].startsWith(QByteArray(fence + " example"))) {
            continue;
        }
        QByteArray markdown;
        ++i;
        // Both inner loops check the end of the list, so a document cut short in an example ends
        // the search instead of running past it.
        while (i < lines.size() && lines[i] != ".") {
            // split took the line ends away; each is put back, the last one included, since they
            // matter to the parser.
            markdown += lines[i] + '\n';
            ++i;
        }
        while (i < lines.size() && !lines[i].startsWith(fence)) {
            ++i;
        }
        markdown.replace("\xe2\x86\x92", "\t"); // the spec shows tabs as arrows
        // The number is taken before the example is added, so the first one, found with an empty
        // list, gets 1.
        examples.push_back({static_cast<int>(examples.size()) + 1, markdown});
    }
    return examples;
}

// Our own syntax: examples that use it may come out differently on purpose.
bool uses_extension_syntax(const QByteArray& markdown) {
    // A definition line is a colon and a space after at most three spaces. Four spaces would make
    // it indented code, which is why the count stops there.
    static const QRegularExpression definition_line(QStringLiteral("(^|\\n) {0,3}: "));
    // Errs towards skipping: a dollar sign counts even inside code, where it would change nothing.
    // The conformance test prints the numbers skipped, so what this leaves out can be seen.
    return markdown.contains('$') || markdown.contains("\\(") || markdown.contains("\\[") ||
           markdown.contains("{:") || markdown.contains("*[") ||
           definition_line.match(QString::fromUtf8(markdown)).hasMatch();
}

} // namespace

// Most tests here render a short text and compare the body exactly, with their cases in the
// matching _data slot. Others look at the head, at single steps such as the mermaid conversion and
// the anchor search, or at one renderer used repeatedly and on several threads. The shared state
// is the folder of cached libraries and, in one test, an environment variable.
class TestMarkdownRenderer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without cached libraries the page names their network addresses, which empty_page_is_exact
    // expects. Tests that want local copies write them after this has run.
    void init() { QDir(vendor_dir()).removeRecursively(); }

    // Pins the whole page for an empty document, head included, so any change to the policy, the
    // scripts or the styles must be made here as well.
    void empty_page_is_exact() {
        const RenderResult result = MarkdownRenderer().render_html(QString());
        const AssetUrls cdn = asset_urls();
        QVERIFY(cdn.katex_js.startsWith(QLatin1String("https://")));
        // The nonce is made once for the process and not per page; the comparison below works
        // because this call and the renderer get the same value.
        const QString nonce = page_nonce();
        // 18 bytes become 24 base64 characters without padding, as 18 is a multiple of 3.
        QCOMPARE(QByteArray::fromBase64(nonce.toLatin1()).size(), 18);
        // The start shared by all script tags: the policy lets a script run only if it carries
        // this nonce, so the four libraries and the inline block need it alike.
        const QString script = QStringLiteral("<script nonce='") + nonce + QLatin1Char('\'');
        // The policy comes before any style sheet or script, because a policy given in a meta
        // element does not govern what stands above it.
        const QString expected =
            QStringLiteral("<!doctype html><html><head><meta charset='utf-8'>") +
            QStringLiteral(
                "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                "script-src 'nonce-%1'; style-src 'unsafe-inline' %2 %3; img-src file: data: "
                "https:; media-src file: data: https:; font-src file: data: https:; connect-src "
                "'none'; frame-src 'none'; child-src 'none'; object-src 'none'; worker-src "
                "'none'; manifest-src 'none'; form-action 'none'; base-uri 'none'\">")
                .arg(nonce, cdn.katex_css, cdn.highlight_css) +
            QStringLiteral("<link rel='stylesheet' href='%1'>").arg(cdn.katex_css) + script +
            QStringLiteral(" defer src='%1'></script>").arg(cdn.katex_js) + script +
            QStringLiteral(" defer src='%1'></script>").arg(cdn.katex_autorender_js) +
            QStringLiteral("<link rel='stylesheet' href='%1'>").arg(cdn.highlight_css) + script +
            QStringLiteral(" defer src='%1'></script>").arg(cdn.highlight_js) + script +
            QStringLiteral(" defer src='%1'></script>").arg(cdn.mermaid_js) + script +
            QStringLiteral(
                ">window.addEventListener('DOMContentLoaded', function(){try{ if "
                "(window.hljs){ document.querySelectorAll('pre code').forEach(function(el){ "
                "hljs.highlightElement(el); }); } }catch(e){}try{ if (window.mermaid){ "
                "mermaid.initialize({startOnLoad:true, securityLevel:'strict', theme:'default'}); "
                "} }catch(e){}try{ if (window.renderMathInElement){ "
                "renderMathInElement(document.body,{delimiters:["
                "{left:'$$',right:'$$',display:true},{left:'\\\\[',right:'\\\\]',display:true},"
                "{left:'\\\\(',right:'\\\\)',display:false}],trust:false}); } }catch(e){}});"
                "</script>") +
            QStringLiteral("<style>.mermaid[data-processed]{background:none; padding:0;}</style>") +
            QStringLiteral(
                "<style>body{font-family:Segoe UI,Arial,sans-serif; font-size:12pt; "
                "padding:18px;}body{background:#ffffff; color:#111;}a{color:#0969da;}"
                "pre{background:#f6f8fa;}th,td{border:1px solid #ccc;}.muted{opacity:0.85;}"
                ".cover{display:flex; flex-direction:column; justify-content:center; "
                "min-height:72vh;}code,pre{font-family:Consolas,Menlo,monospace;}pre{padding:"
                "10px; border-radius:6px; overflow:auto;}table{border-collapse:collapse;}th,td{"
                "padding:6px 8px;}.arithmatex{font-style:normal;}.mermaid{margin: 12px 0;}"
                "</style></head><body></body></html>");
        QCOMPARE(result.html, expected);
        QVERIFY(!result.html.contains(QLatin1Char('\n')));
        // A document without headings still gets the wrapper and an empty list, so whoever uses
        // the table of contents has no empty string to deal with.
        QCOMPARE(result.toc_html, QStringLiteral("<div class=\"toc\">\n<ul>\n</ul>\n</div>\n"));
    }

    // Style sheets come from where the libraries are: a local copy is named
    // by its scheme (a policy cannot name a host-less path), a CDN copy by
    // its address, and an address the policy could not hold by its scheme.
    // A page without the libraries runs no script at all.
    void page_policy_names_its_sources_data() {
        QTest::addColumn<QString>("katex_css");
        QTest::addColumn<QString>("highlight_css");
        QTest::addColumn<QString>("scripts");
        QTest::addColumn<QString>("styles");
        const QString nonce = QStringLiteral("'nonce-") + page_nonce() + QLatin1Char('\'');
        // The apostrophe in this path would end a quoted source. It does no harm because a local
        // file puts just its scheme, file:, in the policy.
        QTest::newRow("local copies")
            << "file:///home/o'brien/datos/katex.min.css" << "file:///x/github.min.css" << nonce
            << "'unsafe-inline' file:";
        // The two style sheets are judged one by one, so a half-filled cache gives one scheme and
        // one full address.
        QTest::newRow("one local, one on the CDN")
            << "file:///x/katex.min.css" << "https://cdn.example/h.css" << nonce
            << "'unsafe-inline' file: https://cdn.example/h.css";
        // A semicolon ends a directive, so this address would cut the policy in two. Its scheme
        // https: takes its place, while the other address stays in full.
        QTest::newRow("an address a policy cannot hold")
            << "https://cdn.example/a;b.css" << "https://cdn.example/h.css" << nonce
            << "'unsafe-inline' https: https://cdn.example/h.css";
        // Empty addresses stand for a page without the libraries: scripts are off entirely, but
        // the page's own style elements still need 'unsafe-inline'.
        QTest::newRow("no libraries") << "" << "" << "'none'" << "'unsafe-inline'";
    }

    void page_policy_names_its_sources() {
        QFETCH(QString, katex_css);
        QFETCH(QString, highlight_css);
        QFETCH(QString, scripts);
        QFETCH(QString, styles);
        // The fields are filled in order of declaration: the KaTeX style sheet, its script and
        // auto-render script, then the highlighter's style sheet and script, then mermaid.
        const AssetUrls assets{katex_css, "k.js", "a.js", highlight_css, "h.js", "m.js"};
        const QString policy =
            content_security_policy(katex_css.isEmpty() ? nullptr : &assets);
        // The separators on both sides belong to the search: they make it match the whole
        // directive, so a further source in the list would fail the test.
        QVERIFY2(policy.contains(QStringLiteral("; script-src ") + scripts + QStringLiteral(";")),
                 qPrintable(policy));
        QVERIFY2(policy.contains(QStringLiteral("; style-src ") + styles + QStringLiteral(";")),
                 qPrintable(policy));
        // These directives must stay closed in every row, wherever the style sheets come from.
        for (const char* closed : {"default-src 'none'", "connect-src 'none'", "frame-src 'none'",
                                   "object-src 'none'", "worker-src 'none'", "form-action 'none'",
                                   "base-uri 'none'"}) {
            QVERIFY2(policy.contains(QLatin1String(closed)), closed);
        }
        // The page start for use without libraries does not depend on the row, so it is looked at
        // once, where its policy is the one under test.
        if (katex_css.isEmpty()) {
            QVERIFY(plain_page_start().startsWith(
                QStringLiteral("<!doctype html><html><head><meta charset='utf-8'>"
                               "<meta http-equiv=\"Content-Security-Policy\" content=\"")));
            QVERIFY(plain_page_start().contains(QStringLiteral("script-src 'none'")));
        }
    }

    // Only the word dark, in any case, gives the dark page; a null string and an unknown name such
    // as sepia give the light one.
    void themes_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("dark");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("DARK") << "DARK" << true;
        QTest::newRow("dark") << "dark" << true;
        QTest::newRow("light") << "light" << false;
        QTest::newRow("other") << "sepia" << false;
    }

    // The page colours and the mermaid theme must change together, or diagrams would be drawn for
    // the wrong background.
    void themes() {
        QFETCH(QString, theme);
        QFETCH(bool, dark);
        const QString html = MarkdownRenderer().render_html(QStringLiteral("x"), theme).html;
        QCOMPARE(html.contains(QLatin1String("body{background:#0d1117; color:#c9d1d9;}")), dark);
        QCOMPARE(html.contains(QLatin1String("theme:'dark'")), dark);
        QCOMPARE(html.contains(QLatin1String("theme:'default'")), !dark);
    }

    void cached_assets_are_file_urls() {
        const QString vendor = vendor_dir();
        for (const VendorAsset& asset : vendor_assets()) {
            // A single byte will do, since a file only has to exist under its cache name to be
            // used.
            testing::write_bytes(vendor + QLatin1Char('/') + QLatin1String(asset.cache_file), "x");
        }
        const QString html = MarkdownRenderer().render_html(QStringLiteral("x")).html;
        // One for each of the six library files. The policy adds none to the count, because it
        // names the scheme as file: without the slashes.
        QCOMPARE(html.count(QLatin1String("file://")), 6);
        QVERIFY(!html.contains(QLatin1String("https://")));
    }

    // A folder name that ends an apostrophe-quoted attribute, or starts a
    // character reference, must not break the page's library tags.
    void cache_urls_escaped_in_their_attributes_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("apostrophe") << "O'Brien";
        QTest::newRow("character reference") << "R&amp;D <x>";
    }

    void cache_urls_escaped_in_their_attributes() {
        QFETCH(QString, folder);
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        // Restores the variable on every way out, including a failed check, which returns from the
        // middle of the test.
        const auto restore = qScopeGuard([&saved] { qputenv("XDG_DATA_HOME", saved); });
        // Set before the folder is asked for, so the cache lands below the oddly named folder and
        // the page has to link to it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(testing::test_root() + QLatin1Char('/') + folder));
        const QString vendor = vendor_dir();
        // Makes sure the variable took effect; otherwise the test would pass with an ordinary path
        // and prove nothing.
        QVERIFY(vendor.contains(folder));
        for (const VendorAsset& asset : vendor_assets()) {
            testing::write_bytes(vendor + QLatin1Char('/') + QLatin1String(asset.cache_file), "x");
        }
        const AssetUrls urls = asset_urls();
        QVERIFY(urls.katex_css.startsWith(QLatin1String("file://")));
        // The first two characters, O' and R&, must still be unescaped in the address itself. That
        // shows the escaping is left to the page, which the rest of the test examines.
        QVERIFY(urls.katex_css.contains(folder.left(2)));
        const QString html = MarkdownRenderer().render_html(QStringLiteral("x")).html;
        // Reads single-quoted attributes up to the next apostrophe, as a browser would. An
        // unescaped O'Brien would end the value after the O and fail the comparison below.
        static const QRegularExpression attribute(QStringLiteral("(?:href|src)='([^'<>]*)'"));
        QStringList found;
        QRegularExpressionMatchIterator it = attribute.globalMatch(html);
        while (it.hasNext()) {
            found += decode_html_entities(it.next().captured(1));
        }
        // After decoding, the six addresses must be the original ones and in the page's order, so
        // escaping has neither changed nor lost anything.
        QCOMPARE(found, QStringList({urls.katex_css, urls.katex_js, urls.katex_autorender_js,
                                     urls.highlight_css, urls.highlight_js, urls.mermaid_js}));
        QVERIFY(!html.contains(folder));
    }

    // Each row gives a text and the exact body it must produce, line ends included. Read together,
    // the rows are the rules of the extended syntax and of how its parts affect each other.
    void syntax_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("body");
        // An id is the heading's text without markup or punctuation, in lower case, with hyphens
        // for spaces and the accents kept. The second heading comes to the same id and so takes
        // -1.
        QTest::newRow("heading ids and duplicates")
            << "# Añadir *más* cosas!\n## Añadir más cosas\n"
            << "<h1 id=\"añadir-más-cosas\">Añadir <em>más</em> cosas!</h1>\n"
               "<h2 id=\"añadir-más-cosas-1\">Añadir más cosas</h2>\n";
        // Ids written by hand are collected before any is made from a title. The first heading
        // therefore gives way and becomes intro-1, although it comes earlier.
        QTest::newRow("explicit id reserved before slugs")
            << "# Intro\n\n# Otro {: #intro }\n"
            << "<h1 id=\"intro-1\">Intro</h1>\n<h1 id=\"intro\">Otro</h1>\n";
        // The note [^a] owns the id fn-a, so a heading with that very title moves on to fn-a-1 and
        // the link to the note still lands on the note.
        QTest::newRow("footnote ids never reused")
            << "# fn-a\n\nTexto[^a].\n\n[^a]: Nota\n"
            << "<h1 id=\"fn-a-1\">fn-a</h1>\n<p>Texto<sup class=\"footnote-ref\"><a href=\"#fn-a\" "
               "id=\"fnref-a\" data-footnote-ref>1</a></sup>.</p>\n<section class=\"footnotes\" "
               "data-footnotes>\n<ol>\n<li id=\"fn-a\">\n<p>Nota <a href=\"#fnref-a\" "
               "class=\"footnote-backref\" data-footnote-backref aria-label=\"Back to content\">↩</a></p>\n"
               "</li>\n</ol>\n</section>\n";
        // Between the dollars, underscores, asterisks and straight quotes must reach the math
        // library as typed, without emphasis or curly quotes.
        QTest::newRow("inline math untouched inside")
            << "a $x_1*y*_2 'q'$ b"
            << "<p>a <span class=\"arithmatex\">\\(x_1*y*_2 'q'\\)</span> b</p>\n";
        // A backslash and a parenthesis open math, and its content is escaped for HTML. With the
        // backslash itself escaped, the same characters are plain text and get no span.
        QTest::newRow("escaped paren math")
            << "\\(a<b\\) and \\\\(not\\\\)"
            << "<p><span class=\"arithmatex\">\\(a&lt;b\\)</span> and \\(not\\)</p>\n";
        // An opening dollar must touch what follows and a closing one what comes before. None of
        // these three pairs up, so prices stay as written.
        QTest::newRow("dollar needs touching delimiters")
            << "costs $5 and $ 6 $ here" << "<p>costs $5 and $ 6 $ here</p>\n";
        QTest::newRow("display dollars on own lines")
            << "$$\na_1\n$$\n" << "<div class=\"arithmatex\">\\[\na_1\n\\]</div>\n";
        QTest::newRow("display brackets inside a quote")
            << "> \\[ x > 1 \\]\n"
            << "<blockquote>\n<div class=\"arithmatex\">\\[ x &gt; 1 \\]</div>\n</blockquote>\n";
        // A formula alone on its line ends the paragraph, although no blank line separates them,
        // and the text after it starts a new one.
        QTest::newRow("display splits its paragraph")
            << "antes\n$$x$$\ndespués"
            << "<p>antes</p>\n<div class=\"arithmatex\">\\[x\\]</div>\n<p>después</p>\n";
        // Position decides: $$x$$ amid other words is left as typed, inside emphasis too, while
        // the one that fills its line becomes a block.
        QTest::newRow("display math inline stays text, own line becomes a block")
            << "a $$x$$ *b $$y$$*\n$$z$$\n"
            << "<p>a $$x$$ <em>b $$y$$</em></p>\n<div class=\"arithmatex\">\\[z\\]</div>\n";
        // The dollars here lie in code, in an attribute of raw HTML and in a link's address, where
        // a span would break the markup around them.
        QTest::newRow("no math in code, html or link targets")
            << "`$a$` <span title=\"$b$\">c</span> [d]($e$) \\`"
            << "<p><code>$a$</code> <span title=\"$b$\">c</span> <a href=\"$e$\">d</a> `</p>\n";
        QTest::newRow("bracket marks restored in code")
            << "```\n\\(x\\)\n```\n" << "<pre><code>\\(x\\)\n</code></pre>\n";
        // A line with a term followed by lines that begin with a colon and a space makes the list;
        // one term may have several descriptions.
        QTest::newRow("definition list")
            << "Café\n: Bebida *negra*\n: Y caliente\n"
            << "<dl>\n<dt>Café</dt>\n<dd>Bebida <em>negra</em></dd>\n<dd>Y caliente</dd>\n</dl>\n";
        QTest::newRow("definition after a blank line")
            << "Té\n\n: Hojas\n" << "<dl>\n<dt>Té</dt>\n<dd>Hojas</dd>\n</dl>\n";
        // The defining line disappears from the page and its quotes are escaped in the title. Just
        // whole words in running text are marked: not code, not the address of a link, not CSSX.
        QTest::newRow("abbreviations, not in code or urls")
            << "*[CSS]: Hojas de \"estilo\"\n\nCSS y `CSS` y <https://CSS> y CSSX.\n"
            << "<p><abbr title=\"Hojas de &quot;estilo&quot;\">CSS</abbr> y <code>CSS</code> y "
               "<a href=\"https://CSS\">https://CSS</a> y CSSX.</p>\n";
        // A key with a character that HTML does not allow in a name is dropped, while the rest of
        // its list is kept and the values are escaped.
        QTest::newRow("attribute lists sanitised")
            << "Texto *e*{: .roja bad<key=1 data-x='a<b' }\n{: #p .q }\n"
            << "<p id=\"p\" class=\"q\">Texto <em class=\"roja\" data-x=\"a&lt;b\">e</em></p>\n";
        // A list under a fence applies to the pre element, not to the code element inside it.
        QTest::newRow("attribute list under a fence")
            << "```\nx\n```\n{: .wide }\n" << "<pre class=\"wide\"><code>x\n</code></pre>\n";
        // The output has a fixed order, id, class and then the others, however the list is
        // written: {.a #b lang=es} gives the id first.
        QTest::newRow("attribute list without the colon ends a heading")
            << "# Título {#intro}\n## Otro {.a #b lang=es}\n"
            << "<h1 id=\"intro\">Título</h1>\n<h2 id=\"b\" class=\"a\" lang=\"es\">Otro</h2>\n";
        QTest::newRow("attribute list without the colon under a paragraph and a fence")
            << "Texto\n{.nota #p data-x='1 2'}\n\n```\nx\n```\n{.ancho}\n"
            << "<p id=\"p\" class=\"nota\" data-x=\"1 2\">Texto</p>\n"
               "<pre class=\"ancho\"><code>x\n</code></pre>\n";
        QTest::newRow("attribute list without the colon after inline elements")
            << "*e*{.roja} y `c`{#k} y [a](/u){.b}"
            << "<p><em class=\"roja\">e</em> y <code id=\"k\">c</code> y "
               "<a href=\"/u\" class=\"b\">a</a></p>\n";
        // Without the colon, a list needs a real id, class or key=value. {x}, {#}, {a b} and
        // {.a.b} have none, so they stay text, get curly quotes like other text and count towards
        // the heading's id.
        QTest::newRow("braces that are no attribute list stay text")
            << "# Conjunto {x}\n\nUn {x}, {#} y f(x){a b} o {.a.b}\n{x}\n\n`{#id}` *e*{\"q\"}\n"
            << "<h1 id=\"conjunto-x\">Conjunto {x}</h1>\n"
               "<p>Un {x}, {#} y f(x){a b} o {.a.b}\n{x}</p>\n"
               "<p><code>{#id}</code> <em>e</em>{“q”}</p>\n";
        // Even a well-formed list stays visible when there is nothing for it to apply to: a lone
        // asterisk, no block directly above, or brackets that are no link.
        QTest::newRow("a list nothing can take reads as text")
            << "a*{: t=\"x\" }\n\n{.suelta}\n\n[b]{#c}\n"
            << "<p>a*{: t=“x” }</p>\n<p>{.suelta}</p>\n<p>[b]{#c}</p>\n";
        // Because the list in the paragraph is only text, its id is not reserved. Otherwise the
        // heading would have become intro-1.
        QTest::newRow("a list read as text takes no id")
            << "# Intro\n\nf(x){#intro}\n" << "<h1 id=\"intro\">Intro</h1>\n<p>f(x){#intro}</p>\n";
        QTest::newRow("braces in a fence or math stay as written")
            << "```\n{#id}\n```\n\n$\\frac{a}{b}$\n"
            << "<pre><code>{#id}\n</code></pre>\n"
               "<p><span class=\"arithmatex\">\\(\\frac{a}{b}\\)</span></p>\n";
        // Values are taken literally: no curly quotes, no dashes, no backslash escapes and no
        // decoding of references, so b&amp; comes out with its ampersand escaped again.
        QTest::newRow("attribute values as written")
            << "Para\n{: title='a\"b' data-x=\"it's -- ok...\" data-y=a\\*b&amp; }\n\n"
               "# T {title=\"it's\"}\n"
            << "<p title=\"a&quot;b\" data-x=\"it's -- ok...\" data-y=\"a\\*b&amp;amp;\">Para</p>\n"
               "<h1 id=\"t\" title=\"it's\">T</h1>\n";
        // In plain Markdown an HTML block like this ends at the first blank line. The marker
        // carries it on to the matching closing tag, and is itself removed from the output.
        QTest::newRow("markdown inside html across blank lines")
            << "<div markdown=\"1\">\nUno *a*\n\nDos *b*\n</div>\n"
            << "<div>\n<p>Uno <em>a</em></p>\n<p>Dos <em>b</em></p>\n</div>\n";
        // Openings and closings of the same name are counted, so the inner closing tag does not
        // end the outer block; the last paragraph, after the outer one, stands outside.
        QTest::newRow("markdown inside html: nested elements of the same name")
            << "<div markdown=\"1\" class=\"c\">\n<div class=\"x\">\n\n*a*\n\n</div>\n\n*b*\n\n</div>\n\n*c*\n"
            << "<div class=\"c\">\n<div class=\"x\">\n<p><em>a</em></p>\n</div>\n<p><em>b</em></p>\n"
               "</div>\n<p><em>c</em></p>\n";
        QTest::newRow("markdown inside html: a list over its blank lines")
            << "<div markdown=\"1\">\n- a\n\n- b\n</div>\n"
            << "<div>\n<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>\n</div>\n";
        // The value block acts like 1, while span reads the content as running text and so adds no
        // paragraph around it.
        QTest::newRow("markdown inside html: block and span")
            << "<section markdown=\"block\">\n*a*\n</section>\n\n"
               "<div markdown='span'>*b* y **c**\notra</div>\n"
            << "<section>\n<p><em>a</em></p>\n</section>\n<div><em>b</em> y <strong>c</strong>\notra</div>\n";
        // Without a closing tag the usual rule applies: the lines up to the blank line stay raw,
        // which keeps *a* as typed, and what follows is ordinary Markdown.
        QTest::newRow("markdown inside html: unclosed element keeps what follows")
            << "<div markdown=\"1\">\n*a*\n\n*b*\n"
            << "<div>\n*a*\n<p><em>b</em></p>\n";
        QTest::newRow("markdown inside html")
            << "<section markdown=\"1\" class=\"c\">\n*a*\n</section>\n"
            << "<section class=\"c\">\n<p><em>a</em></p>\n</section>\n";
        QTest::newRow("html without the marker stays raw")
            << "<div>\n*a*\n</div>\n" << "<div>\n*a*\n</div>\n";
        QTest::newRow("smart punctuation and strikethrough")
            << "\"hola\" -- ~~no~~..." << "<p>“hola” – <del>no</del>…</p>\n";
        QTest::newRow("task list and table")
            << "- [x] hecho\n\n| a |\n|---|\n| 1 |\n"
            << "<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> hecho</li>\n</ul>\n"
               "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n"
               "</tr>\n</tbody>\n</table>\n";
        QTest::newRow("mermaid fence becomes a container that reads as code")
            << "```mermaid\nA-->B\n```\n"
            << "<pre class='mermaid'>A--&gt;B\n</pre>\n";
        QTest::newRow("other fences stay code")
            << "```python\nprint(1)\n```\n"
            << "<pre><code class=\"language-python\">print(1)\n</code></pre>\n";
        // In a link's address and title a backslash before a bracket is an ordinary escape and
        // goes away. In code and raw HTML it stays, and in none of these places does it start a
        // formula.
        QTest::newRow("tex brackets read in links, kept in code and html")
            << "[a](/u\\(x\\) \"t \\[y\\]\") `c \\(d\\)` f\\\n\n<div "
               "title=\"\\(h\\)\">\n\\[k\\]\n</div>\n"
            << "<p><a href=\"/u(x)\" title=\"t [y]\">a</a> <code>c \\(d\\)</code> f\\</p>\n"
               "<div title=\"\\(h\\)\">\n\\[k\\]\n</div>\n";
        // Checks that the features do not disturb each other: a written id, a made one and a
        // note's id share a page, and fn-1 goes to the note and leaves fn-1-1 to the heading.
        QTest::newRow("every extension in one document")
            << "*[HTML]: Lengua \\(de marcas\\)\n\n# Título \\(x\\) {#t}\n\nTérmino\n"
               ": HTML en $x$ y \\(y\\)\n\n$$\nz\n$$\n\n<div markdown=\"1\">\n## Dentro\n\n"
               "HTML *b*{.c}\n</div>\n\n# fn-1\n\nNota[^1].\n\n[^1]: Pie.\n"
            << "<h1 id=\"t\">Título <span class=\"arithmatex\">\\(x\\)</span></h1>\n<dl>\n"
               "<dt>Término</dt>\n<dd>HTML en <span class=\"arithmatex\">\\(x\\)</span> y "
               "<span class=\"arithmatex\">\\(y\\)</span></dd>\n</dl>\n"
               "<div class=\"arithmatex\">\\[\nz\n\\]</div>\n<div>\n<h2 id=\"dentro\">Dentro</h2>\n"
               "<p><abbr title=\"Lengua \\(de marcas\\)\">HTML</abbr> <em class=\"c\">b</em></p>\n"
               "</div>\n<h1 id=\"fn-1-1\">fn-1</h1>\n<p>Nota<sup class=\"footnote-ref\"><a "
               "href=\"#fn-1\" id=\"fnref-1\" data-footnote-ref>1</a></sup>.</p>\n<section "
               "class=\"footnotes\" data-footnotes>\n<ol>\n<li id=\"fn-1\">\n<p>Pie. <a "
               "href=\"#fnref-1\" class=\"footnote-backref\" data-footnote-backref "
               "aria-label=\"Back to content\">↩</a></p>\n</li>\n</ol>\n</section>\n";
        // The text brings its own closing body tag. The comparison needs everything up to the
        // page's real end, so page_body must not stop at the first one it meets.
        QTest::newRow("own </body> keeps the body whole")
            << "a\n\n</body>\n\nb" << "<p>a</p>\n</body>\n<p>b</p>\n";
    }

    void syntax() {
        QFETCH(QString, markdown);
        QFETCH(QString, body);
        QCOMPARE(body_of(markdown), body);
    }

    // Calls the conversion on ready-made HTML, which allows forms that the renderer's own output
    // would not contain, such as upper-case tags.
    void mermaid_step_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        // Each fence must end at its own closing tags; a match that ran on to the last one would
        // swallow the x between them.
        QTest::newRow("two fences")
            << "<pre><code class=\"language-mermaid\">a</code></pre>x"
               "<pre><code class=\"language-mermaid\">b &gt; c</code></pre>"
            << "<pre class='mermaid'>a</pre>x<pre class='mermaid'>b &gt; c</pre>";
        QTest::newRow("upper-case class") << "<PRE><CODE CLASS=\"language-MERMAID\">x</code></pre>"
                                          << "<pre class='mermaid'>x</pre>";
        // References are decoded once and the text is escaped again, so &amp;lt; keeps its
        // meaning. A missing semicolon after &copy is accepted, and number 128 gives the euro
        // sign, as the HTML standard maps it.
        QTest::newRow("references of all kinds")
            << "<pre><code class=\"language-mermaid\">&rarr; &#65; &#x42; &amp;lt; &copy "
               "&#128;</code></pre>"
            << "<pre class='mermaid'>→ A B &amp;lt; © €</pre>";
        // What counts is the language class on the code element, not a mention of mermaid
        // elsewhere.
        QTest::newRow("other markup untouched")
            << "<pre lang=\"mermaid\"><code>x</code></pre>"
            << "<pre lang=\"mermaid\"><code>x</code></pre>";
    }

    void mermaid_step() {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        QCOMPARE(postprocess_mermaid(body), expected);
    }

    // A link's anchor leads to the line of the heading that has that id in
    // the rendered page, by the renderer's own rule, not the outline's.
    void anchor_leads_to_its_heading_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<int>("line"); // 0: no heading has it
        QTest::newRow("plain heading") << "# Uno\n\ntexto\n\n## Dos partes\n"
                                       << "dos-partes" << 5;
        QTest::newRow("with the hash of the link") << "# Uno\n"
                                                   << "#uno" << 1;
        // %C3%B3 is the UTF-8 form of ó, as a link may carry it; the next row gives the letter
        // itself, and both must find the same heading.
        QTest::newRow("accent, percent-encoded") << "a\n\n## Canción\n"
                                                 << "canci%C3%B3n" << 3;
        QTest::newRow("accent, as is") << "a\n\n## Canción\n"
                                       << "canción" << 3;
        QTest::newRow("repeated title takes a number") << "# A\n\n# A\n"
                                                       << "a-1" << 3;
        QTest::newRow("the id the text gives") << "x\n\n## Título {#propio}\n"
                                               << "propio" << 3;
        QTest::newRow("a given id replaces the slug") << "## Título {#propio}\n"
                                                      << "titulo" << 0;
        // For a heading marked by underlining, the line of its text counts, not that of the
        // underline below it.
        QTest::newRow("underlined heading") << "x\n\nDos\n===\n"
                                            << "dos" << 3;
        QTest::newRow("formatting is not in the id") << "# *Muy* `bien`\n"
                                                     << "muy-bien" << 1;
        QTest::newRow("no heading inside a fence") << "```\n# no\n```\n"
                                                   << "no" << 0;
        QTest::newRow("inside a markdown block, the block's line")
            << "x\n\n<div markdown=\"1\">\n\n## Dentro\n</div>\n"
            << "dentro" << 3;
        QTest::newRow("lines counted past an abbreviation") << "*[HTML]: Lengua\n\n# Fin\n"
                                                            << "fin" << 3;
        QTest::newRow("empty anchor") << "# Uno\n"
                                      << "" << 0;
        QTest::newRow("unknown anchor") << "# Uno\n"
                                        << "dos" << 0;
    }

    void anchor_leads_to_its_heading() {
        QFETCH(QString, text);
        QFETCH(QString, anchor);
        QFETCH(int, line);
        // A search without a result becomes 0, which no heading can have, so one column covers
        // both outcomes.
        QCOMPARE(anchor_line(text, anchor).value_or(0), line);
        if (line > 0) {
            // The same id is in the page.
            const QString id = QUrl::fromPercentEncoding(anchor.toUtf8()).remove(QLatin1Char('#'));
            // The space before id keeps the search from matching the end of another attribute's
            // name.
            QVERIFY(MarkdownRenderer().render_html(text).html.contains(
                QStringLiteral(" id=\"%1\"").arg(id)));
        }
    }

    // Only the live preview's page says when the libraries are missing, and
    // it says so from a script of its own, which the page policy lets run.
    void live_preview_page_carries_the_notice_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << QString();
        QTest::newRow("dark") << QStringLiteral("dark");
    }

    // Renders the same text for both uses. The page made without naming a use is the exported one
    // and must hold no trace of the notice, neither its text nor its style.
    void live_preview_page_carries_the_notice() {
        QFETCH(QString, theme);
        MarkdownRenderer renderer;
        const QString text = QStringLiteral("$x$\n\n```mermaid\nA-->B\n```\n");
        const QString live = renderer.render_html(text, theme, PageUse::live_preview).html;
        const QString exported = renderer.render_html(text, theme).html;
        QVERIFY(!exported.contains(missing_libraries_notice));
        QVERIFY(!exported.contains(QLatin1String("tavrin-notice")));
        // The whole element is searched for, nonce included, because without it the policy would
        // keep the script from running.
        QVERIFY(live.contains(QStringLiteral("<script nonce='") + page_nonce() +
                              QStringLiteral("'>") + missing_libraries_script() +
                              QStringLiteral("</script>")));
        QVERIFY(missing_libraries_script().contains(missing_libraries_notice));
        QVERIFY(live.contains(QLatin1String(".tavrin-notice{")));
        // The same body: only the head differs.
        QCOMPARE(page_body(live), page_body(exported));
    }

    // The levels jump from 1 to 3 and back to 2. B and C both lie below A and land in one inner
    // list, so a skipped level adds no empty one, and tags in a title leave just their text.
    void table_of_contents() {
        const RenderResult result = MarkdownRenderer().render_html(
            QStringLiteral("# A\n### B\n## C\n# D <i>x</i>\n"));
        QCOMPARE(result.toc_html,
                 QStringLiteral("<div class=\"toc\">\n<ul>\n<li><a href=\"#a\">A</a>\n<ul>\n"
                                "<li><a href=\"#b\">B</a></li>\n<li><a href=\"#c\">C</a></li>\n"
                                "</ul>\n</li>\n<li><a href=\"#d-x\">D x</a></li>\n</ul>\n</div>\n"));
    }

    // The first text defines an abbreviation, a note, a link and the id t. The second uses all
    // those names without defining them, so anything remembered would show, for instance as t-1.
    void nothing_carries_over() {
        MarkdownRenderer renderer;
        renderer.render_html(QStringLiteral("*[X]: equis\n\n# T\n\nX[^1]\n\n[^1]: n\n\n[r]: /u\n"));
        const QString second = page_body(
            renderer.render_html(QStringLiteral("# T\n\nX [r] [^1]\n")).html);
        QCOMPARE(second, QStringLiteral("<h1 id=\"t\">T</h1>\n<p>X [r] [^1]</p>\n"));
    }

    // A heading inside a block that gets its own attribute list, or inside
    // an HTML block read as Markdown, keeps its id and its entry in the table
    // of contents, in document order.
    void headings_inside_blocks_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("entry");
        // Two lists close together: the one in the heading's line belongs to the heading, the one
        // below to the quote around it.
        QTest::newRow("quote")
            << "> # Título {: #x}\n{: .nota}\n"
            << "<blockquote class=\"nota\">\n<h1 id=\"x\">Título</h1>\n</blockquote>\n"
            << "<li><a href=\"#x\">Título</a></li>";
        QTest::newRow("list item")
            << "- ## Uno {#u}\n{: .lista}\n"
            << "<ul class=\"lista\">\n<li>\n<h2 id=\"u\">Uno</h2>\n</li>\n</ul>\n"
            << "<li><a href=\"#u\">Uno</a></li>";
        QTest::newRow("slug inside a quote")
            << "> ## Sin id\n{.q}\n"
            << "<blockquote class=\"q\">\n<h2 id=\"sin-id\">Sin id</h2>\n</blockquote>\n"
            << "<li><a href=\"#sin-id\">Sin id</a></li>";
        // The list belongs to the link, so its class goes there and neither its text nor the
        // address shows up in the heading's id or entry.
        QTest::newRow("link with attributes in a heading")
            << "# [Ver](/u){.b} más\n"
            << "<h1 id=\"ver-más\"><a href=\"/u\" class=\"b\">Ver</a> más</h1>\n"
            << "<li><a href=\"#ver-más\">Ver más</a></li>";
        // A closing tag inside a fence is code and must not end the block; the real one comes
        // after the fence.
        QTest::newRow("markdown block over blank lines")
            << "# Antes\n\n<div markdown=\"1\">\n## Dentro {#d}\n\n```\n</div>\n```\n</div>\n\n# Después\n"
            << "<h1 id=\"antes\">Antes</h1>\n<div>\n<h2 id=\"d\">Dentro</h2>\n"
               "<pre><code>&lt;/div&gt;\n</code></pre>\n</div>\n<h1 id=\"después\">Después</h1>\n"
            << "<li><a href=\"#antes\">Antes</a>\n<ul>\n<li><a href=\"#d\">Dentro</a></li>\n</ul>\n"
               "</li>\n<li><a href=\"#después\">Después</a></li>";
    }

    void headings_inside_blocks() {
        QFETCH(QString, markdown);
        QFETCH(QString, body);
        QFETCH(QString, entry);
        const RenderResult result = MarkdownRenderer().render_html(markdown);
        QCOMPARE(page_body(result.html), body);
        // Looks for the entry within the table instead of comparing it whole, and prints the table
        // on a failure.
        QVERIFY2(result.toc_html.contains(entry), qPrintable(result.toc_html));
    }

    // One renderer serves document after document: each comes out as it
    // does alone.
    void same_output_alone_and_after_another_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // In these rows the second text has no attribute list of its own, so any id or class from
        // the first that turned up in it would show.
        QTest::newRow("heading attributes in an attributed quote")
            << "> # Título {: #x}\n{: .nota}\n" << "# A\n# B\n# C\n# D\n# E\n# F\n> # G\n> # H\n";
        QTest::newRow("headings in attributed lists and quotes")
            << "- # A {: #a}\n{: .l}\n\n> # B {#b}\n{.q}\n\n# C {#c}\n" << "- # C\n\n> # D\n\n# E\n";
        QTest::newRow("markdown blocks over blank lines")
            << "<div markdown=\"1\">\n# A {#a}\n\n*x*{.c}\n\n## B\n</div>\n"
            << "<div markdown=\"1\">\n# B\n\n*y*\n</div>\n\n# A\n";
        QTest::newRow("display math and attribute lists")
            << "$$\nx\n$$\n{.m}\n\nT\n{.p}\n\n\\[y\\]\n" << "$$\nz\n$$\n\nU $w$\n\n# V\n";
    }

    void same_output_alone_and_after_another() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const RenderResult alone = MarkdownRenderer().render_html(second);
        MarkdownRenderer renderer;
        // The result is thrown away; the call is there to leave whatever the renderer might
        // remember.
        renderer.render_html(first);
        const RenderResult after = renderer.render_html(second);
        // The body is compared before the whole page, so a difference there is reported without
        // the long head around it.
        QCOMPARE(page_body(after.html), page_body(alone.html));
        QCOMPARE(after.html, alone.html);
        QCOMPARE(after.toc_html, alone.toc_html);
    }

    // The parser's tables are process-wide: renderers made and used on
    // several threads at once must each give what one gives alone.
    void renderers_on_several_threads() {
        // The text mixes strikethrough, a bare web address, a table, math and an attribute list,
        // so that the threads need the parser's extensions and our own steps at once.
        const QString text = QStringLiteral(
            "# T\n\n~~x~~ $a$ \\(b\\) *e*{.c} www.example.com\n\n| a |\n|---|\n| 1 |\n");
        const RenderResult alone = MarkdownRenderer().render_html(text);
        // The threads count differences instead of checking them, since a Qt Test macro that fails
        // only returns from the function it stands in. The counter is atomic because all three may
        // raise it.
        std::atomic<int> differing{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            // The lambda refers to this function's variables, which is sound as long as every
            // thread is joined before they go. Each thread has its own renderer, so the parser's
            // tables are what they share.
            threads.emplace_back([&] {
                MarkdownRenderer renderer;
                for (int i = 0; i < 40; ++i) {
                    const RenderResult result = renderer.render_html(text);
                    if (result.html != alone.html || result.toc_html != alone.toc_html) {
                        ++differing;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            // Must come before the count is read, and a std::thread destroyed while still joinable
            // would end the program.
            thread.join();
        }
        QCOMPARE(differing.load(), 0);
    }

    // Every example of the GFM spec comes out as bare cmark-gfm makes it,
    // heading ids aside, unless it uses our own syntax.
    void conformance_with_cmark_gfm() {
        const QString spec_path = QStringLiteral("/usr/share/doc/cmark-gfm/spec.txt.gz");
        // The specification comes from an installed package, so its absence skips the test instead
        // of failing it.
        if (!QFile::exists(spec_path)) {
            QSKIP("the cmark-gfm package's spec is not installed");
        }
        const std::vector<SpecExample> examples = spec_examples(gunzip(spec_path));
        // An unreadable or shortened file gives few examples or none, and the loop below would
        // then pass without having compared much.
        QVERIFY(examples.size() > 600);
        // Matches the start of a heading's tag with its id. <h2 id="x"> becomes <h2>, and any
        // attribute after the id is kept for the comparison.
        static const QRegularExpression heading_id(QStringLiteral("<h([1-6]) id=\"[^\"]*\""));
        MarkdownRenderer renderer;
        QStringList differing;
        QStringList skipped;
        for (const SpecExample& example : examples) {
            if (uses_extension_syntax(example.markdown)) {
                skipped += QString::number(example.number);
                continue;
            }
            QString ours = page_body(renderer.render_html(QString::fromUtf8(example.markdown)).html);
            ours.replace(heading_id, QStringLiteral("<h\\1"));
            if (ours != bare_cmark(example.markdown)) {
                // Collects the numbers so that one run names every example that differs, not just
                // the first.
                differing += QString::number(example.number);
            }
        }
        qInfo("examples skipped for extension syntax: %s", qPrintable(skipped.join(QLatin1Char(' '))));
        QVERIFY2(differing.isEmpty(), qPrintable(QStringLiteral("differ: ") + differing.join(QLatin1Char(' '))));
    }

    // Inputs the fuzzer once broke the renderer with.
    void fuzz_regressions() {
        const QDir dir(QStringLiteral(TAVRIN_FUZZ_REGRESSIONS));
        const QStringList names = dir.entryList(QDir::Files);
        // Guards against a wrong or empty folder, where the loop would have nothing to render and
        // the test would pass.
        QVERIFY(!names.isEmpty());
        MarkdownRenderer renderer;
        for (const QString& name : names) {
            // Bytes that are not valid UTF-8 become replacement characters here, so the renderer
            // is given proper text whatever the file holds.
            const QString page = renderer.render_html(
                QString::fromUtf8(testing::read_bytes(dir.filePath(name)))).html;
            // Asks only that the renderer returns a complete page, since there is no expected
            // output for such inputs; the file's name is reported on failure.
            QVERIFY2(page.endsWith(QLatin1String("</body></html>")), qPrintable(name));
        }
    }

    void nested_lists_and_quotes_deep() {
        QString lists;
        for (int i = 0; i < 1000; ++i) {
            // Each item is indented two spaces more than the one before, which puts it inside that
            // item: the last of the 1000 stands behind 1998 spaces.
            lists += QString(i * 2, QLatin1Char(' ')) + QStringLiteral("- a\n");
        }
        QVERIFY(body_of(lists).count(QLatin1String("<ul>")) > 100);
        // 50000 quotes, one within the other, must still give a body; work that called itself once
        // per level could run out of stack here.
        QVERIFY(!body_of(QStringLiteral("> ").repeated(50000) + QStringLiteral("a")).isEmpty());
    }
};

TAVRIN_TEST_MAIN(TestMarkdownRenderer)
#include "test_markdown_renderer.moc"
