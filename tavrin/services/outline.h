#pragma once

#include <QString>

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

} // namespace tavrin
