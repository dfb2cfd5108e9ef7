#pragma once

#include <QString>

class QTreeWidgetItem;

namespace tavrin::testing {

// The entries below parent in an outline, as "title@line" each, children in
// brackets after their parent: "A@1[B@2,C@3],D@4".
QString outline_shape(QTreeWidgetItem* parent);

} // namespace tavrin::testing
