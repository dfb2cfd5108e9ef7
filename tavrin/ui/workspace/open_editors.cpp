/*
 * Keeps the open editors in a plain vector searched from the front, so the order of filing is the
 * order of every walk. Entries hold weak pointers: lookups and walks have to allow for editors
 * that are already deleted.
 */
#include "ui/workspace/open_editors.h"

#include "ui/editor_subwindow.h"

#include <algorithm>

namespace tavrin {

EditorSubWindow* OpenEditors::find(const QString& key) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&key](const Entry& entry) { return entry.first == key; });
    return found != entries_.end() ? found->second.data() : nullptr;
}

void OpenEditors::add(const QString& key, EditorSubWindow* editor) {
    // Nothing here checks for the key, so the caller looks it up first; of two equal keys, find
    // would return only the earlier.
    entries_.emplace_back(key, editor);
}

void OpenEditors::remove(EditorSubWindow* editor) {
    std::erase_if(entries_, [editor](const Entry& entry) {
        return entry.second == editor || entry.second.isNull();
    });
}

void OpenEditors::rekey(EditorSubWindow* editor, const QString& key) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [editor](const Entry& entry) {
        return entry.second == editor;
    });
    if (found == entries_.end()) {
        return;
    }
    // Copied out first, because erase invalidates found. With A, B, C filed, giving A the key X
    // leaves B, C, X.
    Entry moved(key, found->second);
    entries_.erase(found);
    entries_.push_back(std::move(moved));
}

std::vector<OpenEditors::Entry> OpenEditors::live() const {
    std::vector<Entry> result;
    std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(result),
                 [](const Entry& entry) { return !entry.second.isNull(); });
    return result;
}

void OpenEditors::for_each_live(
    const std::function<void(const QString& key, EditorSubWindow& editor)>& act) const {
    for (const auto& [key, editor] : live()) {
        // Tested again although live() had filtered: act may have deleted this editor since the
        // copy was made.
        if (!editor.isNull()) {
            act(key, *editor);
        }
    }
}

QStringList OpenEditors::keys() const {
    QStringList result;
    for (const auto& [key, editor] : live()) {
        result.append(key);
    }
    return result;
}

} // namespace tavrin
