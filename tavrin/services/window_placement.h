#pragma once

#include <QPoint>
#include <QRect>

#include <optional>

namespace tavrin {

// The window's frame moved, and shrunk where it is larger, so that all of it
// lies on the screen's available area: a place stored on a larger screen, or
// on one that is gone, would put the window partly or wholly out of reach.
QRect keep_on_screen(const QRect& frame, const QRect& available);

// Where a window's frame goes so that it no longer covers `target` (a match
// it has just selected, say): the nearest of just below, just above, just
// right of or just left of it, `gap` pixels away, that lies wholly on the
// available area. None when the frame covers nothing of the target, and none
// when no such place exists.
std::optional<QPoint> place_aside(const QRect& frame, const QRect& target, const QRect& available,
                                  int gap = 12);

} // namespace tavrin
