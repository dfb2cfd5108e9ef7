#include "ui/document/outline_panel.h"

#include "services/latest_job.h"

#include <QTimer>

#include <utility>

namespace tavrin {

namespace {

constexpr int typing_pause_ms = 400;

} // namespace

OutlinePanel::OutlinePanel(std::function<QString()> text, QWidget* parent)
    : QTreeWidget(parent)
    , text_(std::move(text))
    , pause_(new QTimer(this))
    , job_(std::make_unique<LatestJob>()) {
    setHeaderHidden(true);
    pause_->setSingleShot(true);
    pause_->setInterval(typing_pause_ms);
    connect(pause_, &QTimer::timeout, this, [this] { refresh_later(text_()); });
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const QVariantList data = item ? item->data(0, Qt::UserRole).toList() : QVariantList();
        if (data.size() == 2) {
            Q_EMIT heading_activated(data[0].toInt());
        }
    });
}

OutlinePanel::~OutlinePanel() = default;

void OutlinePanel::refresh() {
    job_->drop_pending();
    show_headings(parse_headings(text_()));
}

void OutlinePanel::refresh_later(const QString& text) {
    // Finding the headings of a large document takes the window's thread for
    // milliseconds; the tree is made there from what they are.
    job_->run<std::vector<Heading>>(
        [text] { return parse_headings(text); },
        [this](const std::vector<Heading>& headings) { show_headings(headings); });
}

void OutlinePanel::refresh_after_pause() {
    pause_->start();
}

void OutlinePanel::show_headings(const std::vector<Heading>& headings) {
    // Rebuilding the tree of a long document's thousands of headings froze
    // the window at every pause in typing, though typing in a paragraph
    // changes none of them.
    if (shown_ == headings) {
        return;
    }
    shown_ = std::vector<Heading>(headings);
    setUpdatesEnabled(false);
    clear();
    std::vector<std::pair<int, QTreeWidgetItem*>> stack;
    for (const Heading& heading : *shown_) {
        auto* item = new QTreeWidgetItem(QStringList{heading.title});
        item->setData(0, Qt::UserRole, QVariantList{heading.line, heading.level});
        while (!stack.empty() && stack.back().first >= heading.level) {
            stack.pop_back();
        }
        if (stack.empty()) {
            addTopLevelItem(item);
        } else {
            stack.back().second->addChild(item);
        }
        stack.emplace_back(heading.level, item);
    }
    expandAll();
    setUpdatesEnabled(true);
}

} // namespace tavrin
