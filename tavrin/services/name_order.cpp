#include "services/name_order.h"

namespace tavrin {

QCollator name_collator(const QLocale& locale) {
    const bool plain = locale.language() == QLocale::C;
    QCollator collator(plain ? QLocale(QLocale::Spanish, QLocale::Spain) : locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

bool entry_sorts_before(const QCollator& collator, const QString& name, bool is_folder,
                        const QString& other_name, bool other_is_folder) {
    if (is_folder != other_is_folder) {
        return is_folder;
    }
    const int order = collator.compare(name, other_name);
    return order != 0 ? order < 0 : name < other_name;
}

} // namespace tavrin
