#include "services/preview_update.h"

#include "services/markdown_renderer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tavrin {

namespace {

QStringView head_of(const QString& page) {
    const qsizetype body = page.indexOf(QLatin1String("<body>"));
    return body < 0 ? QStringView() : QStringView(page).left(body);
}

// The steps of the page script, in its order, on a new body: code first,
// then math, then diagrams. The diagrams' keys are their sources as parsed,
// taken before the math step as the full load's Mermaid would see them; the
// drawn ones of the body shown are paired with the shown body's sources in
// document order. Only the sources of the new body stay in the map, so it
// never outgrows the document. Mermaid's tooltip, which it adds at the end of
// the body once, stays there.
constexpr char update_script[] = R"js((function(bodies, serial){
var shownBody = bodies[0], body = bodies[1];
var sourcesOf = function(html){ var t = document.createElement('template'); t.innerHTML = html;
  return Array.prototype.map.call(t.content.querySelectorAll('.mermaid'), function(e){ return e.textContent; }); };
var drawn = window.__tavrin_diagrams || new Map();
var shown = document.querySelectorAll('.mermaid');
var shownSources = sourcesOf(shownBody);
if (shown.length === shownSources.length) {
  for (var i = 0; i < shown.length; i++) {
    if (shown[i].getAttribute('data-processed') && shown[i].querySelector('svg')) { drawn.set(shownSources[i], shown[i].innerHTML); }
  }
}
var x = window.scrollX, y = window.scrollY;
var tooltips = Array.prototype.slice.call(document.querySelectorAll('body > .mermaidTooltip'));
document.body.innerHTML = body;
tooltips.forEach(function(t){ document.body.appendChild(t); });
try{ if (window.hljs){ document.querySelectorAll('pre code').forEach(function(el){ hljs.highlightElement(el); }); } }catch(e){}
var diagrams = Array.prototype.map.call(document.querySelectorAll('.mermaid'), function(el){ return [el, el.textContent]; });
try{ if (window.renderMathInElement){ renderMathInElement(document.body,{delimiters:[{left:'$$',right:'$$',display:true},{left:'\\[',right:'\\]',display:true},{left:'\\(',right:'\\)',display:false}]}); } }catch(e){}
var kept = new Map(), fresh = [];
diagrams.forEach(function(d){
  if (drawn.has(d[1])) { d[0].innerHTML = drawn.get(d[1]); d[0].setAttribute('data-processed', 'true'); kept.set(d[1], drawn.get(d[1])); }
  else { fresh.push(d[0]); }
});
window.__tavrin_diagrams = kept;
window.scrollTo(x, y);
var done = function(){ window.__tavrin_update = serial; };
if (fresh.length > 0 && window.mermaid && mermaid.run) {
  try{ mermaid.run({nodes: fresh, suppressErrors: true}).then(done, done); }catch(e){ done(); }
} else { done(); }
return true;
}))js";

} // namespace

bool can_update_in_place(const QString& shown, const QString& next) {
    const QStringView head = head_of(shown);
    if (head.isEmpty() || head != head_of(next)) {
        return false;
    }
    return !page_body(next).contains(QLatin1String("<script"), Qt::CaseInsensitive);
}

QString in_place_update_script(const QString& shown, const QString& next, quint64 serial) {
    const QJsonArray bodies{page_body(shown), page_body(next)};
    return QLatin1String(update_script) + QLatin1Char('(') +
           QString::fromUtf8(QJsonDocument(bodies).toJson(QJsonDocument::Compact)) +
           QLatin1Char(',') + QString::number(serial) + QStringLiteral(");");
}

} // namespace tavrin
