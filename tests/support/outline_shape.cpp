/*
 * Turns an outline tree into one line of text that a test can compare, recursing into entries that
 * have children.
 */
#include "outline_shape.h"

#include <QStringList>
#include <QTreeWidgetItem>

namespace tavrin::testing {

QString outline_shape(QTreeWidgetItem* parent) {
    QStringList parts;
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* item = parent->child(i);
        // The line number is the first element of the list under Qt::UserRole; value(0) makes an
        // empty or missing list read as 0.
        QString part = item->text(0) + QLatin1Char('@') +
                       QString::number(item->data(0, Qt::UserRole).toList().value(0).toInt());
        if (item->childCount() > 0) {
            part += QLatin1Char('[') + outline_shape(item) + QLatin1Char(']');
        }
        parts += part;
    }
    return parts.join(QLatin1Char(','));
}

} // namespace tavrin::testing
