#pragma once

#include <QStringList>

#include <functional>

class QWidget;

namespace tavrin {

// Offers, one by one, the autosave copies of documents whose files are gone
// and that none of the shown documents (canonical paths) is: saved under a
// new name and opened with open, kept for the next start, or discarded.
void offer_unsaved_copies_of_vanished(QWidget* parent, const QStringList& shown,
                                      const std::function<void(const QString& path)>& open);

} // namespace tavrin
