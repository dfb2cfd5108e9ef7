#pragma once

#include "test_main.h"

#include <QString>
#include <QVariant>

namespace tavrin {
class WebPreview;
}

namespace tavrin::testing {

// The answer of a script in the preview's page, or nothing when none came
// within timeout_ms; an answer that comes later goes nowhere.
QVariant evaluate(WebPreview* preview, const QString& script, int timeout_ms = outcome_ms);

// Whether the page's body holds the text. Not innerText: the preview lets the
// engine skip laying out blocks far off screen, and innerText leaves out
// what is not laid out.
bool page_shows(WebPreview* preview, const QString& text);

} // namespace tavrin::testing
