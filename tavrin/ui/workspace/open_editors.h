#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace tavrin {

class EditorSubWindow;

// The registry of open documents: each editor filed under its document's
// canonical path, at most once, in the order of filing. It does not own the
// editors; an editor deleted without being taken out reads as null until the
// next removal sweeps it away.
class OpenEditors {
public:
    using Entry = std::pair<QString, QPointer<EditorSubWindow>>;

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    // The editor filed under the key, or null.
    EditorSubWindow* find(const QString& key) const;
    void add(const QString& key, EditorSubWindow* editor);
    // Takes out the editor's entry, and those of editors already gone.
    void remove(EditorSubWindow* editor);
    // Files the editor under its new key. A document filed under a new name
    // counts as filed anew: it moves to the end of the order, so that the
    // documents of a renamed folder keep their order among themselves
    // whatever the order they are re-keyed in.
    void rekey(EditorSubWindow* editor, const QString& key);

    // The entries whose editors live now, in order. A copy: walking it may
    // open or close documents, and an editor closed meanwhile reads as null.
    std::vector<Entry> live() const;
    // Walks live(), skipping an editor that an earlier step closed.
    void for_each_live(
        const std::function<void(const QString& key, EditorSubWindow& editor)>& act) const;
    // The keys of the live entries, in order.
    QStringList keys() const;

private:
    std::vector<Entry> entries_;
};

} // namespace tavrin
