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

PreviewHold preview_hold(bool sync_on, const EditorPlace& editor, double kept_y) {
    return sync_on ? PreviewHold{true, editor.ratio, editor.line} : PreviewHold{false, kept_y};
}

EditorPlace editor_place(int value, int maximum, double top_line, bool by_lines) {
    const double ratio = scroll_ratio(value, maximum);
    // At the ends the preview stands at its own: the page's margins and the
    // last block's height would otherwise keep it a little off them.
    const bool at_end = value <= 0 || value >= maximum;
    return {ratio, by_lines && !at_end ? top_line : 0.0};
}

int scroll_bar_value(const PreviewHold& hold, int maximum) {
    // nearbyint rounds in the current mode, which is to the nearest, halves
    // to even, unless a library changed it.
    return hold.by_ratio ? static_cast<int>(std::nearbyint(hold.value * maximum))
                         : static_cast<int>(hold.value);
}

} // namespace tavrin
