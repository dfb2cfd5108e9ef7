#include "services/preview_scripts.h"

namespace tavrin {

namespace {

// Called with (byRatio, v). The observer and the listeners go in once per
// page; place() reads the newest hold, so the holds and follows after the
// first need none of their own.
constexpr char hold_script[] = R"js((function(byRatio, v){
var root = document.documentElement;
if (!root) { return; }
window.__tavrin_hold = {ratio: byRatio, v: v};
function place(){
  var h = window.__tavrin_hold;
  if (!h) { return; }
  var el = document.scrollingElement || root;
  var y = h.ratio ? Math.max(0, (el.scrollHeight || 0) - window.innerHeight) * h.v : h.v;
  window.scrollTo(0, y);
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

// Called with the editor's ratio r. The furthest the page scrolls is its
// height less the window's, never below 0.
constexpr char follow_script[] = R"js((function(r){
window.__tavrin_hold = {ratio: true, v: r};
var el = document.scrollingElement || document.documentElement || document.body;
if (!el) { return; }
var max = Math.max(0, (el.scrollHeight || 0) - window.innerHeight);
window.scrollTo(0, max * r);
}))js";

// Six decimals place a page of up to a million pixels to the pixel.
QString number(double value) {
    return QString::number(value, 'f', 6);
}

} // namespace

QString preview_hold_script(const PreviewHold& hold) {
    return QLatin1String(hold_script) + QLatin1Char('(') +
           (hold.by_ratio ? QStringLiteral("true,") : QStringLiteral("false,")) +
           number(hold.value) + QStringLiteral(");");
}

QString preview_follow_script(double ratio) {
    return QLatin1String(follow_script) + QLatin1Char('(') + number(ratio) + QStringLiteral(");");
}

QString preview_release_script() {
    return QStringLiteral("window.__tavrin_hold=null;");
}

} // namespace tavrin
