#include "ui/document/split_view.h"

#include <QEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

void add_tabs(QTabWidget* tabs, QWidget* editor, QWidget* preview) {
    tabs->addTab(editor, QStringLiteral("Editor"));
    tabs->addTab(preview, QStringLiteral("Previsualización"));
}

} // namespace

SplitView::SplitView(QTabWidget* tabs, QWidget* editor, QWidget* preview, QObject* parent)
    : QObject(parent)
    , tabs_(tabs)
    , editor_(editor)
    , preview_(preview)
    , splitter_(new QSplitter(Qt::Horizontal))
    , stack_(new QStackedWidget) {
    add_tabs(tabs_, editor_, preview_);
    splitter_->installEventFilter(this);
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { kept_share_.reset(); });
    stack_->addWidget(tabs_);
    stack_->addWidget(splitter_);
    stack_->setCurrentIndex(0);
}

void SplitView::turn(bool on) {
    if (on == on_) {
        return;
    }
    if (on) {
        turn_on();
    } else {
        turn_off();
    }
}

void SplitView::turn_on() {
    tabs_->removeTab(1);
    tabs_->removeTab(0);
    splitter_->addWidget(editor_);
    splitter_->addWidget(preview_);
    // The tab widget hid the page that was not current; a splitter keeps
    // hidden children hidden.
    editor_->show();
    preview_->show();
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    on_ = true;
    stack_->setCurrentWidget(splitter_);
    // Left to itself the splitter sizes its panes by their size hints and
    // the preview came out squeezed to a sliver or nothing; each time the
    // view is turned on, the two start with half each.
    const int half = std::max(1, stack_->width() / 2);
    splitter_->setSizes({half, half});
}

void SplitView::turn_off() {
    kept_share_.reset();
    add_tabs(tabs_, editor_, preview_);
    tabs_->setCurrentIndex(0);
    on_ = false;
    stack_->setCurrentWidget(tabs_);
}

double SplitView::editor_share() const {
    const QList<int> sizes = splitter_->sizes();
    if (!on_ || sizes.size() != 2 || sizes[0] + sizes[1] <= 0) {
        return 0.5;
    }
    return static_cast<double>(sizes[0]) / (sizes[0] + sizes[1]);
}

void SplitView::set_editor_share(double share) {
    const QList<int> sizes = splitter_->sizes();
    if (!on_ || sizes.size() != 2) {
        return;
    }
    kept_share_ = std::clamp(share, 0.0, 1.0);
    const int total = std::max(2, sizes[0] + sizes[1]);
    const int editor = static_cast<int>(std::lround(total * *kept_share_));
    splitter_->setSizes({editor, total - editor});
}

bool SplitView::eventFilter(QObject* watched, QEvent* event) {
    // The splitter hands a change of its width out by the panes' stretch;
    // a share given to it holds instead. Once the splitter has laid itself
    // out anew, so that setting its sizes is not undone.
    if (watched == splitter_ && event->type() == QEvent::Resize && kept_share_) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (kept_share_) {
                    set_editor_share(*kept_share_);
                }
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavrin
