#pragma once

#include <QString>

namespace tavrin {

// Decodes HTML character references as HTML5 defines them: named ones
// (including the legacy forms without ';'), decimal and hexadecimal, with
// HTML5's replacements for invalid numbers. Everything else stays as it is.
QString decode_html_entities(const QString& text);

// Escapes &, <, > and " for HTML text and attribute values.
QString escape_html(const QString& text);

} // namespace tavrin
