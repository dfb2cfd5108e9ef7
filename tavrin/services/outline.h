#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

struct Heading {
    const int line;  // 1-based
    const int level; // 1..6
    const QString title;

    bool operator==(const Heading&) const = default;
};

// The "#" headings of a Markdown text, outside backtick fences, in order.
std::vector<Heading> parse_headings(const QString& text);

// The 1-based line of the heading that a link's anchor names in the page the
// renderer makes of the text: the ids of that page, by its own rule (GitHub's
// slugs, numbered when repeated, or an id the text gives). The anchor may be
// percent-encoded; none when no heading has it.
std::optional<int> anchor_line(const QString& text, const QString& anchor);

} // namespace tavrin
