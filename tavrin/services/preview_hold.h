#pragma once

#include <QMetaType>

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
    // With by_ratio, the source line the page stands at when it knows where
    // its lines are; 0 to stand at the ratio alone.
    double line = 0.0;
};

// Where the editor stands for the preview to follow: its ratio, and, when
// the preview follows by lines, the source line at its top (1-based; the part
// of that line scrolled past as the fraction). line is 0 to follow by ratio,
// and at either end of the editor, where the preview stands at its own end.
struct EditorPlace {
    double ratio = 0.0;
    double line = 0.0;
};

} // namespace tavrin

// Carried by ScrollSync's signal.
Q_DECLARE_METATYPE(tavrin::EditorPlace)

namespace tavrin {

// With sync on the preview stands at the editor's ratio; with sync off at
// kept_y, where the page before it stood.
PreviewHold preview_hold(bool sync_on, double editor_ratio, double kept_y);
PreviewHold preview_hold(bool sync_on, const EditorPlace& editor, double kept_y);

// The editor's place at scroll value of maximum whose top shows the source
// line top_line (1-based, with a fraction), following by lines or not.
EditorPlace editor_place(int value, int maximum, double top_line, bool by_lines);

// The value of a scroll bar of that maximum at the hold: a ratio rounds to
// the nearest step, halves to the even one; a height is cut to whole pixels.
int scroll_bar_value(const PreviewHold& hold, int maximum);

} // namespace tavrin
