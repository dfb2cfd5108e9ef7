#include "services/markdown/source_lines.h"

namespace tavrin::markdown {

std::string take_source_positions(std::string_view html, std::vector<int>& lines) {
    static constexpr std::string_view attribute = " data-sourcepos=\"";
    std::string out;
    out.reserve(html.size());
    std::size_t from = 0;
    for (std::size_t at = html.find(attribute); at != std::string_view::npos;
         at = html.find(attribute, from)) {
        const std::size_t value = at + attribute.size();
        const std::size_t close = html.find('"', value);
        if (close == std::string_view::npos) {
            break;
        }
        // The value starts with the start line's digits, up to the colon.
        int line = 0;
        std::size_t k = value;
        for (; k < close && html[k] >= '0' && html[k] <= '9'; ++k) {
            line = line * 10 + (html[k] - '0');
        }
        out.append(html, from, at - from);
        if (k > value && k < close && html[k] == ':') {
            out += block_mark;
            lines.push_back(line);
        } else {
            // Not the renderer's: a document's own attribute stays as written.
            out.append(html, at, close + 1 - at);
        }
        from = close + 1;
    }
    out.append(html, from, std::string_view::npos);
    return out;
}

} // namespace tavrin::markdown
