#pragma once

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QString>

namespace tavrin {

// The order of the entries of the workspace tree: folders first, then names
// by the locale's collation, without regard to letter case and with numbers
// by their value ("nota 9" before "nota 10"). A locale without collation
// rules of its own (C, POSIX: what a bare system or a container starts with)
// gets the interface's language instead, Spanish: in plain character order
// every accented initial would sort after "z". Names the collation holds
// equal keep a fixed order.
class NameOrder {
public:
    explicit NameOrder(const QLocale& locale = QLocale());

    bool before(const QString& name, bool is_folder, const QString& other_name,
                bool other_is_folder) const;
    // The same, for entries whose sort keys were asked for already.
    static bool before(const QString& name, bool is_folder, const QCollatorSortKey& key,
                       const QString& other_name, bool other_is_folder,
                       const QCollatorSortKey& other_key);
    QCollatorSortKey sort_key(const QString& name) const;
    // Lets go of the kept sort keys.
    void forget();

private:
    QCollator collator_;
    // A sort of a large folder compares each name many times; a kept key
    // compares several times faster than the collator compares two names.
    mutable QHash<QString, QCollatorSortKey> keys_;
};

} // namespace tavrin
