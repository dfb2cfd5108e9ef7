/*
 * Lets tests use the preview's asynchronous scripts as plain calls: evaluate runs the event loop
 * until the answer comes or time is up, and page_shows searches the body text it gets that way.
 */
#include "page_evaluate.h"

#include "ui/webengine_helpers.h"

#include <memory>
#include <optional>

namespace tavrin::testing {

QVariant evaluate(WebPreview* preview, const QString& script, int timeout_ms) {
    // Shared, because the answer may come after a wait that gave up.
    const auto answer = std::make_shared<std::optional<QVariant>>();
    preview->evaluate_script(script, [answer](const QVariant& value) { *answer = value; });
    // The optional tells an answer that is itself an invalid QVariant from no answer yet.
    if (!QTest::qWaitFor([&answer] { return answer->has_value(); }, timeout_ms)) {
        return {};
    }
    return answer->value();
}

bool page_shows(WebPreview* preview, const QString& text) {
    return evaluate(preview, QStringLiteral("document.body?document.body.textContent:''"))
        .toString()
        .contains(text);
}

} // namespace tavrin::testing
