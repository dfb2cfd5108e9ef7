#include "services/writing_settings.h"

#include <QSettings>

namespace tavrin {

namespace {

const QString key_continue_lists = QStringLiteral("editor/continue_lists");
const QString key_close_pairs = QStringLiteral("editor/close_pairs");

// Flags are stored as 1 and 0, as the other settings are; a value edited by
// hand into something else reads as the default.
bool read_flag(const QSettings& store, const QString& key, bool fallback) {
    bool ok = false;
    const int number = store.value(key).toInt(&ok);
    return ok ? number != 0 : fallback;
}

} // namespace

WritingAidsOptions load_writing_aids(const QSettings& store) {
    const WritingAidsOptions defaults;
    return {read_flag(store, key_continue_lists, defaults.continue_lists),
            read_flag(store, key_close_pairs, defaults.close_pairs)};
}

void save_writing_aids(QSettings& store, const WritingAidsOptions& options) {
    store.setValue(key_continue_lists, options.continue_lists ? 1 : 0);
    store.setValue(key_close_pairs, options.close_pairs ? 1 : 0);
}

} // namespace tavrin
