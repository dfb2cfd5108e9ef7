#pragma once

// The window helpers, type() among them, come along.
#include "window_helpers.h"

#include <QByteArray>

namespace tavrin::testing {

// Markdown just long enough to be made into the editor's document off the
// window's thread, with a fence opened far below the top and never closed.
QByteArray large_markdown(const QByteArray& last_line);

} // namespace tavrin::testing
