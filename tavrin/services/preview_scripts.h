#pragma once

#include "services/preview_hold.h"

#include <QString>

namespace tavrin {

// The scripts that place the web preview's page. The page keeps its hold in
// window.__tavrin_hold ({ratio, v}, or null once the user has scrolled), and
// the in-place update (services/preview_update) keeps the page where it
// stands, so a hold outlives the updates that follow it.

// After a load: stands at the hold now and again whenever the page's height
// changes (diagrams, formulas and pictures arrive after the load), until the
// user turns the wheel, presses a button or a key, or touches the page.
QString preview_hold_script(const PreviewHold& hold);

// A scroll of the editor: the page goes to the ratio of its height that it
// can scroll, and holds there.
QString preview_follow_script(double ratio);
// The same, standing at the editor's top line where the page has a line map.
QString preview_follow_script(const EditorPlace& editor);

// Gives the page its line map (RenderResult::line_map; empty for none).
QString preview_line_map_script(const QString& line_map);

// Evaluates to the source line at the page's top (a number with a fraction)
// once the user has scrolled the page; to null while it stands at a hold, or
// when the page has no line map.
QString preview_top_line_script();

// Sync turned off: the page stops following, late height changes included.
QString preview_release_script();

} // namespace tavrin
