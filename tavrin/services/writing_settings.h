#pragma once

class QSettings;

namespace tavrin {

// Which of the editor's writing aids are on. Both are unless switched off.
struct WritingAidsOptions {
    // Enter continues lists and quotes; Tab and Shift+Tab move list items.
    bool continue_lists = true;
    // Openers get their closers, closers step over them, Backspace takes an
    // empty pair, and typed pairs and marks wrap a selection.
    bool close_pairs = true;

    bool operator==(const WritingAidsOptions&) const = default;
};

WritingAidsOptions load_writing_aids(const QSettings& store);
void save_writing_aids(QSettings& store, const WritingAidsOptions& options);

} // namespace tavrin
