#pragma once

namespace tavrin {

// Where the preview stands while a new page settles: a page grows after it
// is set (the web page loads, the text browser lays out in steps, diagrams
// and pictures arrive late), and it is put back at its place each time until
// the user scrolls it.

// The editor's scroll position as a part of how far it can scroll, from 0 to
// 1; 0 for a text that fits without scrolling.
double scroll_ratio(int value, int maximum);

// A place in the preview: a part of how far it can scroll, or a height from
// its top in pixels.
struct PreviewHold {
    bool by_ratio = false;
    double value = 0.0;
};

// With sync on the preview stands at the editor's ratio; with sync off at
// kept_y, where the page before it stood.
PreviewHold preview_hold(bool sync_on, double editor_ratio, double kept_y);

// The value of a scroll bar of that maximum at the hold: a ratio rounds to
// the nearest step, halves to the even one; a height is cut to whole pixels.
int scroll_bar_value(const PreviewHold& hold, int maximum);

} // namespace tavrin
