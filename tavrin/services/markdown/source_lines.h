#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::markdown {

// The attribute, without a value, that marks each block of a live preview's
// page whose source line the line map holds. It carries no line itself: an
// edit that shifts the lines of every later block leaves their markup as it
// was, so that an in-place update replaces only the blocks that changed.
inline constexpr std::string_view block_mark = " data-tavrin-line";

// Takes the source positions the renderer wrote (` data-sourcepos="L:C-L:C"`)
// out of html: each becomes block_mark, and its start line L goes to lines,
// in the order of the blocks in the page.
std::string take_source_positions(std::string_view html, std::vector<int>& lines);

} // namespace tavrin::markdown
