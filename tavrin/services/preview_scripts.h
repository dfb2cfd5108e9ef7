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

// Sync turned off: the page stops following, late height changes included.
QString preview_release_script();

} // namespace tavrin
