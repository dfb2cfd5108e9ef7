#include "services/preview_update.h"

#include "services/markdown_renderer.h"

namespace tavrin {

namespace {

QStringView head_of(const QString& page) {
    const qsizetype body = page.indexOf(QLatin1String("<body>"));
    return body < 0 ? QStringView() : QStringView(page).left(body);
}

// The body's top-level nodes that the new body shares with the shown one at
// its start and at its end stay in the page as the libraries left them; the
// ones between are replaced by the new body's, and only those go through the
// page script's steps in its order: code first, then math, then diagrams.
// Each step works inside one block, so the page ends as a full load of the
// new body would. A diagram whose source was drawn before is not drawn again:
// the drawn ones leaving the page are kept by their sources as parsed (taken
// before the math step, as the full load's Mermaid sees them), and only the
// arriving diagrams that found theirs stay in the map, so it never outgrows
// the document. How many nodes arrived is left in window.__tavrin_replaced.
// Mermaid's tooltip, which it adds at the end of the body once, stays there.
// When the page's nodes do not pair with the shown body's (a library still at
// work), the whole body is replaced.
//
// The page keeps the source of each top-level node it was given, with the
// update's serial, so that the next update can leave the shown body out
// (null) and name that serial instead: the body is sent, parsed and compared
// once per update instead of twice. Kept sources of another serial make the
// script answer false with the page untouched.
//
// A live preview with lines gets the new line map after the body, kept in
// window.__tavrin_map, for the page to find where each source line stands:
// its blocks carry no lines of their own, so an edit that shifts the lines of
// every later block replaces only the blocks it changed.
constexpr char update_script[] = R"js((function(bodies, serial, kept, map){
var parse = function(html){ var t = document.createElement('template'); t.innerHTML = html; return Array.prototype.slice.call(t.content.childNodes); };
var key = function(n){ return n.nodeType === 1 ? n.outerHTML : n.nodeType + ':' + n.nodeValue; };
var isTooltip = function(n){ return n.nodeType === 1 && n.classList.contains('mermaidTooltip'); };
var within = function(n, selector){ if (n.nodeType !== 1) { return []; }
  var found = Array.prototype.slice.call(n.querySelectorAll(selector)); if (n.matches(selector)) { found.unshift(n); } return found; };
var shownKeys;
if (bodies[0] === null) {
  if (!kept || window.__tavrin_sources_serial !== kept || !window.__tavrin_sources) { return false; }
  shownKeys = window.__tavrin_sources;
} else {
  shownKeys = parse(bodies[0]).map(key);
}
var nextSource = parse(bodies[1]);
var nextKeys = nextSource.map(key);
var nodes = Array.prototype.slice.call(document.body.childNodes);
var live = nodes.filter(function(n){ return !isTooltip(n); });
var end = nodes.filter(isTooltip)[0] || null;
var paired = live.length === shownKeys.length;
var first = 0, last = 0;
if (paired) {
  var n = Math.min(shownKeys.length, nextKeys.length);
  while (first < n && shownKeys[first] === nextKeys[first]) { first++; }
  while (last < n - first && shownKeys[shownKeys.length - 1 - last] === nextKeys[nextKeys.length - 1 - last]) { last++; }
}
var drawn = window.__tavrin_diagrams || new Map();
var leaving = live.slice(first, live.length - last);
if (paired) {
  leaving.forEach(function(node, i){
    var shownDiagrams = within(node, '.mermaid');
    if (shownDiagrams.length === 0) { return; }
    var sources = [];
    parse(shownKeys[first + i]).forEach(function(s){ sources = sources.concat(within(s, '.mermaid')); });
    if (shownDiagrams.length !== sources.length) { return; }
    shownDiagrams.forEach(function(d, j){
      if (d.getAttribute('data-processed') && d.querySelector('svg')) { drawn.set(sources[j].textContent, d.innerHTML); }
    });
  });
}
var x = window.scrollX, y = window.scrollY;
var anchor = last > 0 ? live[live.length - last] : end;
leaving.forEach(function(node){ node.remove(); });
var arriving = nextSource.slice(first, nextSource.length - last);
arriving.forEach(function(node){ document.body.insertBefore(node, anchor); });
window.__tavrin_sources = nextKeys;
window.__tavrin_sources_serial = serial;
try{ if (window.hljs){ arriving.forEach(function(node){ within(node, 'pre code').forEach(function(el){ hljs.highlightElement(el); }); }); } }catch(e){}
var diagrams = [];
arriving.forEach(function(node){ within(node, '.mermaid').forEach(function(el){ diagrams.push([el, el.textContent]); }); });
try{ if (window.renderMathInElement){ arriving.forEach(function(node){ if (node.nodeType === 1) { renderMathInElement(node,{delimiters:[{left:'$$',right:'$$',display:true},{left:'\\[',right:'\\]',display:true},{left:'\\(',right:'\\)',display:false}],trust:false}); } }); } }catch(e){}
var reused = new Map(), fresh = [];
diagrams.forEach(function(d){
  if (drawn.has(d[1])) { d[0].innerHTML = drawn.get(d[1]); d[0].setAttribute('data-processed', 'true'); reused.set(d[1], drawn.get(d[1])); }
  else { fresh.push(d[0]); }
});
window.__tavrin_diagrams = reused;
window.scrollTo(x, y);
window.__tavrin_replaced = arriving.length;
window.__tavrin_map = map;
var done = function(){ window.__tavrin_update = serial; };
if (fresh.length > 0 && window.mermaid && mermaid.run) {
  try{ mermaid.run({nodes: fresh, suppressErrors: true}).then(done, done); }catch(e){ done(); }
} else { done(); }
return true;
}))js";

} // namespace

namespace {

// Whether the text holds "<script" in any letter case. Looks for each "<"
// first: a case-insensitive search of a large body held the window's thread
// for milliseconds.
bool holds_script_tag(QStringView text) {
    static const QLatin1String tag("<script");
    for (qsizetype at = text.indexOf(QLatin1Char('<')); at >= 0;
         at = text.indexOf(QLatin1Char('<'), at + 1)) {
        if (text.mid(at, tag.size()).compare(tag, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool same_head_and_no_script(const QString& shown, const QString& next, QStringView next_body) {
    const QStringView head = head_of(shown);
    if (head.isEmpty() || head != head_of(next)) {
        return false;
    }
    return !holds_script_tag(next_body);
}

// Appends text as a double-quoted string literal that reads the same in
// JavaScript and in JSON. Written out by hand: a large document's two bodies
// went through a JSON document, UTF-8 and back, which held the window's
// thread several times longer.
void append_string_literal(QString& out, QStringView text) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto escape = [&out](char16_t c) {
        out += QLatin1String("\\u");
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += QLatin1Char(hex[(c >> shift) & 0xF]);
        }
    };
    out += QLatin1Char('"');
    const qsizetype size = text.size();
    qsizetype plain = 0; // start of the run not yet copied
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        const bool high = QChar::isHighSurrogate(c);
        const bool paired_high =
            high && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode());
        if (paired_high) {
            ++i;
            continue;
        }
        const bool lone_surrogate = high || QChar::isLowSurrogate(c);
        if (c >= 0x20 && c != '"' && c != '\\' && c != 0x2028 && c != 0x2029 && !lone_surrogate) {
            continue;
        }
        out += text.mid(plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            escape(c);
            break;
        }
    }
    out += text.mid(plain);
    out += QLatin1Char('"');
}

// Without a shown body (kept not 0) the page's kept sources stand for it.
QString update_script_for(QStringView shown_body, QStringView next_body, quint64 serial,
                          quint64 kept, const QString& line_map) {
    const bool send_shown = kept == 0;
    QString script;
    script.reserve(qsizetype(sizeof(update_script)) +
                   ((send_shown ? shown_body.size() : 0) + next_body.size()) * 11 / 10 +
                   line_map.size() + 64);
    script += QLatin1String(update_script);
    script += QLatin1String("([");
    if (send_shown) {
        append_string_literal(script, shown_body);
    } else {
        script += QLatin1String("null");
    }
    script += QLatin1Char(',');
    append_string_literal(script, next_body);
    script += QLatin1String("],");
    script += QString::number(serial);
    script += QLatin1Char(',');
    script += QString::number(kept);
    script += QLatin1Char(',');
    // The map is JSON made by the renderer, which reads as JavaScript.
    script += line_map.isEmpty() ? QStringLiteral("null") : line_map;
    script += QLatin1String(");");
    return script;
}

} // namespace

bool can_update_in_place(const QString& shown, const QString& next) {
    return same_head_and_no_script(shown, next, page_body(next));
}

QString in_place_update_script(const QString& shown, const QString& next, quint64 serial) {
    return update_script_for(page_body(shown), page_body(next), serial, 0, QString());
}

std::shared_ptr<const PreviewPage> preview_page(const QString& html, const QString& line_map) {
    const QStringView body = page_body_view(html);
    const qsizetype from = body.isNull() ? 0 : body.data() - html.constData();
    return std::make_shared<const PreviewPage>(PreviewPage{html, from, body.size(), line_map});
}

bool can_update_in_place(const PreviewPage& shown, const PreviewPage& next) {
    return same_head_and_no_script(shown.html, next.html, next.body());
}

QString in_place_update_script(const PreviewPage& shown, const PreviewPage& next, quint64 serial,
                               quint64 kept) {
    return update_script_for(shown.body(), next.body(), serial, kept, next.line_map);
}

} // namespace tavrin
