#include "services/preview_hold.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

double scroll_ratio(int value, int maximum) {
    return maximum <= 0 ? 0.0 : std::clamp(static_cast<double>(value) / maximum, 0.0, 1.0);
}

PreviewHold preview_hold(bool sync_on, double editor_ratio, double kept_y) {
    return sync_on ? PreviewHold{true, editor_ratio} : PreviewHold{false, kept_y};
}

int scroll_bar_value(const PreviewHold& hold, int maximum) {
    // nearbyint rounds in the current mode, which is to the nearest, halves
    // to even, unless a library changed it.
    return hold.by_ratio ? static_cast<int>(std::nearbyint(hold.value * maximum))
                         : static_cast<int>(hold.value);
}

} // namespace tavrin
