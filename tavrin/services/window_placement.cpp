/*
 * Works out where a window may go from rectangles alone, moving no window and keeping no state.
 * Both functions count in QRect's inclusive edges, where right() is x + width - 1, which is why a
 * 1 is added in each bound.
 */
#include "services/window_placement.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tavrin {

QRect keep_on_screen(const QRect& frame, const QRect& available) {
    if (!available.isValid()) {
        return frame;
    }
    const QSize size = frame.size().boundedTo(available.size());
    // The size was cut to fit first, so the upper bound never falls below the lower one, as
    // std::clamp requires. With an area from 0 to 1919 and a frame 800 wide, x ends at most at
    // 1120.
    const int x = std::clamp(frame.x(), available.left(), available.right() - size.width() + 1);
    const int y = std::clamp(frame.y(), available.top(), available.bottom() - size.height() + 1);
    return {QPoint(x, y), size};
}

std::optional<QPoint> place_aside(const QRect& frame, const QRect& target, const QRect& available,
                                  int gap) {
    if (!frame.intersects(target)) {
        return std::nullopt;
    }
    const int width = frame.width();
    const int height = frame.height();
    // Along one axis the frame moves clear of the target; along the other it
    // stays where it was, as far as the screen lets it.
    const auto along_x = [&](int x) {
        // A frame wider than the area would put the upper bound below the lower one, which
        // std::clamp does not allow; std::max prevents that, and the contains() test below then
        // drops the place.
        return std::clamp(x, available.left(),
                          std::max(available.left(), available.right() - width + 1));
    };
    const auto along_y = [&](int y) {
        return std::clamp(y, available.top(),
                          std::max(available.top(), available.bottom() - height + 1));
    };
    // The order settles ties: a later place wins only when it is strictly nearer.
    const std::vector<QPoint> places = {
        {along_x(frame.x()), target.bottom() + 1 + gap},
        {along_x(frame.x()), target.top() - gap - height},
        {target.right() + 1 + gap, along_y(frame.y())},
        {target.left() - gap - width, along_y(frame.y())},
    };
    std::optional<QPoint> best;
    int best_distance = 0;
    for (const QPoint& place : places) {
        const QRect moved(place, frame.size());
        // With a negative gap a place can still overlap the target, so that is tested as well.
        if (!available.contains(moved) || moved.intersects(target)) {
            continue;
        }
        const int distance = std::abs(place.x() - frame.x()) + std::abs(place.y() - frame.y());
        if (!best || distance < best_distance) {
            best = place;
            best_distance = distance;
        }
    }
    return best;
}

} // namespace tavrin
