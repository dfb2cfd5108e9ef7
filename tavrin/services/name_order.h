#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>

namespace tavrin {

// The order names are shown in: the locale's collation, without regard to
// letter case, with numbers by their value ("nota 9" before "nota 10"). A
// locale without collation rules of its own (C, POSIX: what a bare system or
// a container starts with) gets the interface's language instead, Spanish:
// in plain character order every accented initial would sort after "z".
QCollator name_collator(const QLocale& locale = QLocale());

// Whether an entry of the workspace tree comes before another: folders
// first, then names by the collator; names the collator holds equal keep a
// fixed order.
bool entry_sorts_before(const QCollator& collator, const QString& name, bool is_folder,
                        const QString& other_name, bool other_is_folder);

} // namespace tavrin
