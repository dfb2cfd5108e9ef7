#pragma once

#include <QString>

namespace tavrin {

// The most rows of one table in the text preview's page. The text view lays
// out a page on the window's thread, when it comes in and whenever the width
// changes, in steps between events that stop only between two tables or
// paragraphs: one table of 50,000 rows was one step of minutes. Tables of
// this many rows take a small part of a second each. (The steps grow to
// 200,000 characters, which for table rows is still a second or two.)
constexpr int text_preview_table_rows = 500;

// The page with every table of more than max_rows body rows cut into
// consecutive tables of max_rows rows (the last one holding the rest), each
// opening with the first table's own start tag so that it looks the same.
// The header rows stay in the first table only. Tables inside tables are
// left whole, and so is everything that is not a table.
QString split_long_tables(const QString& html, int max_rows);

// From this many body rows on, a table in the text preview is shown as
// aligned plain text: laid out as a table, even in pieces, such a table
// holds the window for seconds, while its lines as text lay out at once.
constexpr int text_preview_plain_table_rows = 2000;

// The page with every table of more than max_rows body rows replaced by a
// preformatted block of its cells' text, padded so that the columns line
// up (cells in a right- or centre-aligned column keep their side), with a
// rule under the header rows. Markup inside cells is dropped; tables inside
// tables, shorter tables and everything else stay as they are.
QString long_tables_as_text(const QString& html, int max_rows);

} // namespace tavrin
