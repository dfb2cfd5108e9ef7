#include "services/preview_scripts.h"

namespace tavrin {

namespace {

// Installs, once per page, the two maps between source lines and heights of
// the page, read from window.__tavrin_map (the line of each block that
// carries data-tavrin-line, in the page's order, and the text's line count).
// The points are each start line with the top of its block, the deepest
// block where several start on one line, from the page's top at line 1 to its
// end past the last line; between two points the height goes with the line
// as a straight part, so a paragraph under a tall diagram lands under it.
// Both answer null while the page and its map disagree (an update under way).
constexpr char line_functions[] = R"js(if (!window.__tavrin_lineY) {
window.__tavrin_points = function(){
  var m = window.__tavrin_map;
  if (!m) { return null; }
  var els = document.querySelectorAll('[data-tavrin-line]');
  if (els.length !== m.lines.length) { return null; }
  var order = [];
  for (var i = 0; i < els.length; i++) { order.push(i); }
  order.sort(function(a, b){ return (m.lines[a] - m.lines[b]) || (a - b); });
  var sy = window.scrollY, points = [[1, 0]];
  order.forEach(function(i){
    var line = m.lines[i], y = els[i].getBoundingClientRect().top + sy;
    var last = points[points.length - 1];
    y = Math.max(y, last[1]);
    if (line === last[0]) { if (line > 1) { last[1] = y; } } else { points.push([line, y]); }
  });
  var el = document.scrollingElement || document.documentElement;
  points.push([Math.max(m.count + 1, points[points.length - 1][0] + 1), Math.max(el.scrollHeight, points[points.length - 1][1])]);
  return points;
};
var along = function(points, v, from, to){
  for (var i = points.length - 2; i >= 0; i--) {
    if (points[i][from] <= v || i === 0) {
      var a = points[i], b = points[i + 1];
      var span = b[from] - a[from];
      var part = span > 0 ? Math.min(1, Math.max(0, (v - a[from]) / span)) : 0;
      return a[to] + (b[to] - a[to]) * part;
    }
  }
  return null;
};
window.__tavrin_lineY = function(line){ var p = window.__tavrin_points(); return p ? along(p, line, 0, 1) : null; };
window.__tavrin_yLine = function(y){ var p = window.__tavrin_points(); return p ? along(p, y, 1, 0) : null; };
}
)js";

// The height a hold stands at: its line where the page knows its lines,
// otherwise its ratio of how far the page scrolls.
constexpr char hold_height[] = R"js(window.__tavrin_holdY = function(h){
  var el = document.scrollingElement || document.documentElement;
  if (h.line > 0) { var y = window.__tavrin_lineY(h.line); if (y !== null) { return y; } }
  return h.ratio ? Math.max(0, (el.scrollHeight || 0) - window.innerHeight) * h.v : h.v;
};
)js";

// Called with (byRatio, v, line). The observer and the listeners go in once per
// page; place() reads the newest hold, so the holds and follows after the
// first need none of their own.
constexpr char hold_script[] = R"js((function(byRatio, v, line){
var root = document.documentElement;
if (!root) { return; }
window.__tavrin_hold = {ratio: byRatio, v: v, line: line};
function place(){
  var h = window.__tavrin_hold;
  if (!h) { return; }
  window.scrollTo(0, window.__tavrin_holdY(h));
}
if (!window.__tavrin_placing) {
  window.__tavrin_placing = true;
  if (window.ResizeObserver) { new ResizeObserver(place).observe(document.body || root); }
  var release = function(){ window.__tavrin_hold = null; };
  ['wheel', 'mousedown', 'keydown', 'touchstart'].forEach(function(t){
    window.addEventListener(t, release, {capture: true, passive: true});
  });
}
place();
}))js";

// Called with the editor's ratio r and its top line. The furthest the page
// scrolls is its height less the window's, never below 0.
constexpr char follow_script[] = R"js((function(r, line){
window.__tavrin_hold = {ratio: true, v: r, line: line};
if (!document.documentElement) { return; }
window.scrollTo(0, window.__tavrin_holdY(window.__tavrin_hold));
}))js";

// Six decimals place a page of up to a million pixels to the pixel.
QString number(double value) {
    return QString::number(value, 'f', 6);
}

QString with_line_functions(const char* script);

} // namespace

namespace {

QString with_line_functions(const char* script) {
    return QLatin1String(line_functions) + QLatin1String(hold_height) + QLatin1String(script);
}

} // namespace

QString preview_hold_script(const PreviewHold& hold) {
    return with_line_functions(hold_script) + QLatin1Char('(') +
           (hold.by_ratio ? QStringLiteral("true,") : QStringLiteral("false,")) +
           number(hold.value) + QLatin1Char(',') + number(hold.line) + QStringLiteral(");");
}

QString preview_follow_script(double ratio) {
    return preview_follow_script(EditorPlace{ratio, 0.0});
}

QString preview_follow_script(const EditorPlace& editor) {
    return with_line_functions(follow_script) + QLatin1Char('(') + number(editor.ratio) +
           QLatin1Char(',') + number(editor.line) + QStringLiteral(");");
}

QString preview_line_map_script(const QString& line_map) {
    return QStringLiteral("window.__tavrin_map=") +
           (line_map.isEmpty() ? QStringLiteral("null") : line_map) + QLatin1Char(';');
}

QString preview_top_line_script() {
    return with_line_functions("") +
           QStringLiteral("(window.__tavrin_hold ? null : window.__tavrin_yLine(window.scrollY));");
}

QString preview_release_script() {
    return QStringLiteral("window.__tavrin_hold=null;");
}

} // namespace tavrin
