/*
 * Orders entries by collator sort keys, which the member comparison takes from a hash kept in the
 * object and hands to the static one, so a name compared again costs no new key.
 */
#include "services/name_order.h"

namespace tavrin {

namespace {

QCollator name_collator(const QLocale& locale) {
    const bool plain = locale.language() == QLocale::C;
    QCollator collator(plain ? QLocale(QLocale::Spanish, QLocale::Spain) : locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

} // namespace

NameOrder::NameOrder(const QLocale& locale)
    : collator_(name_collator(locale)) {}

bool NameOrder::before(const QString& name, bool is_folder, const QString& other_name,
                       bool other_is_folder) const {
    return before(name, is_folder, sort_key(name), other_name, other_is_folder,
                  sort_key(other_name));
}

bool NameOrder::before(const QString& name, bool is_folder, const QCollatorSortKey& key,
                       const QString& other_name, bool other_is_folder,
                       const QCollatorSortKey& other_key) {
    if (is_folder != other_is_folder) {
        return is_folder;
    }
    const int order = key.compare(other_key);
    // Names equal to the collator, such as "Nota" and "nota", fall back to plain character order;
    // answering false both ways would let a sort's result depend on the order of its input.
    return order != 0 ? order < 0 : name < other_name;
}

void NameOrder::forget() {
    keys_.clear();
}

QCollatorSortKey NameOrder::sort_key(const QString& name) const {
    auto found = keys_.constFind(name);
    if (found == keys_.constEnd()) {
        found = keys_.emplace(name, collator_.sortKey(name));
    }
    return *found;
}

} // namespace tavrin
