#pragma once

#include "services/outline.h"

#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace tavrin {

class LatestJob;

// The tree of a document's headings, each nested under the nearest
// shallower one before it, its entry holding (line, level) under
// Qt::UserRole. After a pause in typing the headings are found off the
// window's thread, and a tree whose headings did not change is left alone.
class OutlinePanel : public QTreeWidget {
    Q_OBJECT

public:
    // text: the document's text as the outline reads it.
    explicit OutlinePanel(std::function<QString()> text, QWidget* parent = nullptr);
    ~OutlinePanel() override;

    // The headings of the text as it is now, found on the window's thread.
    void refresh();
    // The headings of text, found off the window's thread; only the newest
    // text's headings show.
    void refresh_later(const QString& text);
    // Starts the pause in typing again; at its end the text's headings are
    // found off the window's thread.
    void refresh_after_pause();

Q_SIGNALS:
    // The user activated the entry of the heading on this 1-based line.
    void heading_activated(int line);

private:
    void show_headings(const std::vector<Heading>& headings);

    const std::function<QString()> text_;
    QTimer* pause_ = nullptr;
    // The headings the tree shows; none before the first refresh.
    std::optional<std::vector<Heading>> shown_;
    std::unique_ptr<LatestJob> job_;
};

} // namespace tavrin
