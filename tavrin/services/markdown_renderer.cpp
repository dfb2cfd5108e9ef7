#include "services/markdown_renderer.h"

#include "services/markdown/converter.h"
#include "services/markdown/html_entities.h"
#include "services/theme.h"
#include "services/vendor_assets.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace tavrin {

namespace {

const QString light_css = QStringLiteral(
    "body{background:#ffffff; color:#111;}a{color:#0969da;}pre{background:#f6f8fa;}"
    "th,td{border:1px solid #ccc;}");
const QString dark_css = QStringLiteral(
    "body{background:#0d1117; color:#c9d1d9;}a{color:#79c0ff;}pre{background:#161b22;}"
    "th,td{border:1px solid #30363d;}");

// Whether the UTF-8 text holds "language-mermaid" in any letter case. Only
// ASCII letters fold: the Mermaid step's own search cannot match through any
// other character here, so a body without this needs no UTF-16 search. The
// hyphen, rarer in a page than any letter of the word, is what memchr looks
// for.
bool mentions_mermaid(const std::string& utf8) {
    static constexpr std::string_view before = "language";
    static constexpr std::string_view after = "mermaid";
    const auto same = [](const char* text, std::string_view word) {
        for (std::size_t k = 0; k < word.size(); ++k) {
            const char c = text[k];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[k]) {
                return false;
            }
        }
        return true;
    };
    const char* const begin = utf8.data();
    const char* const end = begin + utf8.size();
    for (const char* p = begin + before.size(); end - p > static_cast<std::ptrdiff_t>(after.size());
         ++p) {
        p = static_cast<const char*>(std::memchr(p, '-', static_cast<std::size_t>(end - p)));
        if (p == nullptr) {
            return false;
        }
        if (end - p > static_cast<std::ptrdiff_t>(after.size()) &&
            same(p - before.size(), before) && same(p + 1, after)) {
            return true;
        }
    }
    return false;
}

} // namespace

QString page_script(const QString& mermaid_theme) {
    // Mermaid's strict level escapes the markup of labels and drops click
    // callbacks; KaTeX without trust draws \href{javascript:...} and its like
    // as plain text. Both are the libraries' defaults, stated so that no
    // change of default opens them.
    return QStringLiteral(
               "window.addEventListener('DOMContentLoaded', function(){try{ if (window.hljs){ "
               "document.querySelectorAll('pre code').forEach(function(el){ "
               "hljs.highlightElement(el); }); } }catch(e){}try{ if (window.mermaid){ "
               "mermaid.initialize({startOnLoad:true, securityLevel:'strict', theme:'") +
           mermaid_theme +
           QStringLiteral(
               "'}); } }catch(e){}try{ if (window.renderMathInElement){ "
               "renderMathInElement(document.body,{delimiters:[{left:'$$',right:'$$',display:true},"
               "{left:'\\\\[',right:'\\\\]',display:true},{left:'\\\\(',right:'\\\\)',display:false}],"
               "trust:false}); } }catch(e){}});");
}

const QString missing_libraries_notice = QStringLiteral(
    "Sin conexión: las fórmulas y los diagramas necesitan las bibliotecas. Ver Ayuda → "
    "Diagnóstico…");

QString missing_libraries_script() {
    // A library whose file did not load leaves its global undefined by the
    // time the page is parsed: deferred scripts run, or fail, before that.
    return QStringLiteral(
               "window.addEventListener('DOMContentLoaded', function(){var notice=null;"
               "function check(){var body=document.body;if(!body)return;"
               "var missing=(!window.renderMathInElement&&body.querySelector('.arithmatex'))||"
               "(!window.mermaid&&body.querySelector('.mermaid'));"
               "if(missing){if(!notice){notice=document.createElement('div');"
               "notice.className='tavrin-notice';notice.textContent=notice.title=\"") +
           missing_libraries_notice +
           QStringLiteral(
               "\";}if(!notice.parentNode){document.documentElement.insertBefore(notice,body);}}"
               "else if(notice&&notice.parentNode){notice.parentNode.removeChild(notice);}}"
               "check();if(window.MutationObserver&&document.body){"
               "new MutationObserver(check).observe(document.body,{childList:true});}});");
}

QString postprocess_mermaid(const QString& html_body) {
    if (!html_body.contains(QLatin1String("language-mermaid"), Qt::CaseInsensitive)) {
        return html_body;
    }
    static const QRegularExpression fence(
        QStringLiteral("<pre( data-tavrin-line)?><code class=\"language-mermaid\">([\\s\\S]*?)</code></pre>"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(html_body.size());
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = fence.globalMatch(html_body);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html_body).mid(last, m.capturedStart() - last);
        // The references come out as the text they stand for, and only what
        // HTML needs is escaped: Mermaid reads the markup and decodes it.
        // A live preview's block mark stays with the diagram.
        out += QStringLiteral("<pre class='mermaid'") + m.captured(1) + QLatin1Char('>') +
               escape_html(decode_html_entities(m.captured(2))) + QStringLiteral("</pre>");
        last = m.capturedEnd();
    }
    out += QStringView(html_body).mid(last);
    return out;
}

QStringView page_body_view(QStringView page) {
    const qsizetype start = page.indexOf(QLatin1String("<body>"));
    const qsizetype end = page.lastIndexOf(QLatin1String("</body>"));
    if (start < 0 || end < start) {
        return {};
    }
    return page.mid(start + 6, end - start - 6);
}

QString page_body(const QString& page) {
    return page_body_view(page).toString();
}

const QString& page_nonce() {
    static const QString nonce = [] {
        QByteArray bytes(18, Qt::Uninitialized);
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        return QString::fromLatin1(bytes.toBase64());
    }();
    return nonce;
}

QString content_security_policy(const AssetUrls* assets) {
    QString scripts = QStringLiteral("'none'");
    QStringList styles{QStringLiteral("'unsafe-inline'")};
    if (assets != nullptr) {
        scripts = QStringLiteral("'nonce-") + page_nonce() + QLatin1Char('\'');
        // A local copy is named by its scheme alone: a policy cannot name a
        // path without a host, and the web engine's guard lets no local
        // style sheet but the copies' through.
        static const QRegularExpression plain(QStringLiteral("^https://[^\\s;,'\"]+$"));
        for (const QString& sheet : {assets->katex_css, assets->highlight_css}) {
            if (sheet.isEmpty()) {
                continue;
            }
            styles.append(plain.match(sheet).hasMatch() ? sheet
                          : sheet.startsWith(QLatin1String("https:"))
                              ? QStringLiteral("https:")
                              : QStringLiteral("file:"));
        }
        styles.removeDuplicates();
    }
    // Pictures, sounds and fonts are what a document shows; nothing may
    // connect, frame, submit, move the base or start a worker.
    return QStringLiteral("default-src 'none'; script-src ") + scripts +
           QStringLiteral("; style-src ") + styles.join(QLatin1Char(' ')) +
           QStringLiteral("; img-src file: data: https:; media-src file: data: https:; "
                          "font-src file: data: https:; connect-src 'none'; frame-src 'none'; "
                          "child-src 'none'; object-src 'none'; worker-src 'none'; "
                          "manifest-src 'none'; form-action 'none'; base-uri 'none'");
}

namespace {

const QString doctype_and_charset =
    QStringLiteral("<!doctype html><html><head><meta charset='utf-8'>");

// Before anything of the page, so that it governs all of it.
QString policy_meta(const AssetUrls* assets) {
    return QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
           escape_html(content_security_policy(assets)) + QStringLiteral("\">");
}

} // namespace

QString plain_page_start() {
    return doctype_and_charset + policy_meta(nullptr);
}

QString page_head_start(const AssetUrls& assets, const QString& mermaid_theme) {
    // The tags quote with apostrophes, and a data folder may hold one (a user
    // named O'Brien), so each URL is escaped for the attribute it stands in.
    const auto url = [](const QString& value) {
        return escape_html(value).replace(QLatin1Char('\''), QLatin1String("&#39;"));
    };
    // Only scripts that carry the nonce run: these, never a document's.
    const QString script = QStringLiteral("<script nonce='") + page_nonce() + QLatin1Char('\'');
    QString head = doctype_and_charset + policy_meta(&assets);
    // A library that has no place to come from has no tag: the page shows
    // its formulas, diagrams or code as text.
    const auto sheet = [&](const QString& href) {
        if (!href.isEmpty()) {
            head += QStringLiteral("<link rel='stylesheet' href='") + url(href) +
                    QStringLiteral("'>");
        }
    };
    const auto library = [&](const QString& src) {
        if (!src.isEmpty()) {
            head += script + QStringLiteral(" defer src='") + url(src) +
                    QStringLiteral("'></script>");
        }
    };
    sheet(assets.katex_css);
    library(assets.katex_js);
    library(assets.katex_autorender_js);
    sheet(assets.highlight_css);
    library(assets.highlight_js);
    library(assets.mermaid_js);
    head += script + QLatin1Char('>') + page_script(mermaid_theme) + QStringLiteral("</script>");
    // Mermaid marks a diagram it has drawn; the drawing then needs no code
    // block's ground or padding around it, whatever the page's own style.
    head += QStringLiteral("<style>.mermaid[data-processed]{background:none; padding:0;}</style>");
    return head;
}

MarkdownRenderer::MarkdownRenderer() : converter_(std::make_unique<markdown::Converter>()) {}

MarkdownRenderer::~MarkdownRenderer() = default;

RenderResult MarkdownRenderer::render_html(const QString& text, const QString& theme, PageUse use) {
    return render_html(text, theme, asset_urls(), use);
}

RenderResult MarkdownRenderer::render_html(const QString& text, const QString& theme,
                                           const AssetUrls& assets, PageUse use) {
    const bool with_lines = use == PageUse::live_preview_with_lines;
    const markdown::Conversion conversion = converter_->convert(text, with_lines);
    const bool mermaid = mentions_mermaid(conversion.body);
    const bool dark = is_dark_theme(theme);

    QString head =
        page_head_start(assets, dark ? QStringLiteral("dark") : QStringLiteral("default"));
    const bool live = use != PageUse::exported;
    if (live) {
        head += QStringLiteral("<script nonce='") + page_nonce() + QStringLiteral("'>") +
                missing_libraries_script() + QStringLiteral("</script>");
    }
    head +=
        QStringLiteral(
            "<style>body{font-family:Segoe UI,Arial,sans-serif; font-size:12pt; padding:18px;}") +
        (dark ? dark_css : light_css) +
        QStringLiteral(
            ".muted{opacity:0.85;}.cover{display:flex; flex-direction:column; "
            "justify-content:center; min-height:72vh;}code,pre{font-family:Consolas,Menlo,"
            "monospace;}pre{padding:10px; border-radius:6px; overflow:auto;}"
            "table{border-collapse:collapse;}th,td{padding:6px 8px;}"
            ".arithmatex{font-style:normal;}.mermaid{margin: 12px 0;}") +
        (live ? (dark ? QStringLiteral(".tavrin-notice{background:#3d3000; color:#f2e6b8; "
                                       "border-bottom:1px solid #7a6100;")
                      : QStringLiteral(".tavrin-notice{background:#fff8c5; color:#3b2300; "
                                       "border-bottom:1px solid #d4a72c;")) +
                    QStringLiteral("font-family:Segoe UI,Arial,sans-serif; font-size:9pt; "
                                   "padding:4px 12px; white-space:nowrap; overflow:hidden; "
                                   "text-overflow:ellipsis;}")
              : QString()) +
        QStringLiteral("</style>");
    head += QLatin1String("</head><body>");
    const QLatin1String tail("</body></html>");

    QString html;
    if (mermaid) {
        const QString body = postprocess_mermaid(QString::fromStdString(conversion.body));
        html.reserve(head.size() + body.size() + tail.size());
        html += head;
        html += body;
        html += tail;
    } else {
        // The body is nearly all of the page: decoded straight into it rather
        // than into a string of its own that is then copied. The converter's
        // output is valid UTF-8, and a byte-order mark, which the body never
        // starts with anyway, is kept as the one-shot decoding keeps it.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        const std::string& body = conversion.body;
        // Made at its greatest size and cut to the decoded one: resize() would
        // round the allocation up to the next power of two, and a page lives
        // as long as the preview shows it.
        html = QString(head.size() + decoder.requiredSpace(static_cast<qsizetype>(body.size())) +
                           tail.size(),
                       Qt::Uninitialized);
        QChar* out = std::copy(head.cbegin(), head.cend(), html.data());
        out = decoder.appendToBuffer(
            out, QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
        for (const char c : std::string_view(tail.data(), static_cast<std::size_t>(tail.size()))) {
            *out++ = QLatin1Char(c);
        }
        html.truncate(out - html.constData());
        html.squeeze();
    }
    return {html, conversion.toc_html,
            with_lines ? line_map_json(conversion.block_lines, text.count(QLatin1Char('\n')) + 1)
                       : QString()};
}

QString line_map_json(const std::vector<int>& block_lines, qsizetype line_count) {
    QString json;
    json.reserve(static_cast<qsizetype>(block_lines.size()) * 6 + 32);
    json += QLatin1String("{\"lines\":[");
    for (std::size_t i = 0; i < block_lines.size(); ++i) {
        if (i > 0) {
            json += QLatin1Char(',');
        }
        json += QString::number(block_lines[i]);
    }
    json += QLatin1String("],\"count\":");
    json += QString::number(line_count);
    json += QLatin1Char('}');
    return json;
}

} // namespace tavrin
