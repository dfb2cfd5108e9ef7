// The preview without the web engine: a text browser, which runs no scripts.
#include "services/background.h"
#include "services/preview_tables.h"
#include "ui/document/preview_pane.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThread>

#include <optional>
#include <utility>

namespace tavrin {

namespace {

// The browser's document for a page, made on any thread and handed to the
// window's: Qt's rich text takes seconds to take in a long page.
std::unique_ptr<QTextDocument> page_document(const QString& html, const QUrl& base,
                                             const QFont& font, QThread* window_thread) {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(font);
    // Relative links and images resolve beside the document.
    document->setBaseUrl(base);
    document->setHtml(split_long_tables(long_tables_as_text(html, text_preview_plain_table_rows),
                                        text_preview_table_rows));
    document->moveToThread(window_thread);
    return document;
}

class TextPreviewPane final : public PreviewPane {
public:
    TextPreviewPane(const PreviewRendering& rendering, BaseUrl base_url,
                    FollowedRatio followed_ratio)
        : PreviewPane(rendering, std::move(base_url), std::move(followed_ratio))
        , browser_(new QTextBrowser) {
        browser_->setOpenExternalLinks(true);
        browser_->setOpenLinks(true);
        QScrollBar* bar = browser_->verticalScrollBar();
        connect(bar, &QScrollBar::rangeChanged, this, &TextPreviewPane::stand_at_hold);
        // Any move but the hold's own (the user's, a followed link) lets go.
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (!moving_to_hold_) {
                held_ = false;
            }
        });
    }

    QWidget* widget() const override { return browser_; }

    // The text browser has no line map: it follows the editor's ratio.
    void follow(const EditorPlace&) override {
        held_ = true;
        stand_at_hold();
    }

    void let_go() override { held_ = false; }

private:
    void show_page(const QString& html, const QString&) override {
        if (building_) {
            waiting_page_ = html;
            return;
        }
        build(html);
    }

    void show_notice() override {
        kept_y_ = browser_->verticalScrollBar()->value();
        held_ = false;
        browser_->setHtml(notice_page());
    }

    // The page's document is made off the window's thread, one at a time;
    // the newest page that came meanwhile is made next.
    void build(const QString& html) {
        building_ = true;
        auto built = std::make_shared<std::unique_ptr<QTextDocument>>();
        run_in_background(
            this,
            [built, html, base = base_url(), font = browser_->document()->defaultFont(),
             window_thread = thread()] { *built = page_document(html, base, font, window_thread); },
            [this, built] {
                building_ = false;
                put_in(built->release());
                if (waiting_page_) {
                    build(*std::exchange(waiting_page_, std::nullopt));
                }
            });
    }

    void put_in(QTextDocument* document) {
        QScrollBar* bar = browser_->verticalScrollBar();
        // Under the notice the place to keep is the one the last page had.
        const double before = notice_shown_ ? kept_y_ : bar->value();
        notice_shown_ = false;
        held_ = false;
        // The browser deletes the document it made itself, but not one given
        // to it.
        QTextDocument* previous = browser_->document();
        const bool given = previous->parent() == browser_;
        document->setParent(browser_);
        document->documentLayout()->setPaintDevice(browser_->viewport());
        browser_->setDocument(document);
        if (given) {
            delete previous;
        }
        kept_y_ = before;
        held_ = true;
        stand_at_hold();
        Q_EMIT page_in_place();
    }

    // The browser lays a long page out in steps, and its height grows as it
    // goes: each step puts the page back at its hold until the user scrolls.
    void stand_at_hold() {
        if (!held_) {
            return;
        }
        QScrollBar* bar = browser_->verticalScrollBar();
        const int target = scroll_bar_value(hold(kept_y_), bar->maximum());
        moving_to_hold_ = true;
        bar->setValue(target);
        moving_to_hold_ = false;
    }

    QTextBrowser* browser_;
    // Where the page before stood, for a new page with sync off.
    double kept_y_ = 0.0;
    // The page stands at its hold until the user scrolls it.
    bool held_ = false;
    // The hold itself is moving the bar, which lets nothing go.
    bool moving_to_hold_ = false;
    bool building_ = false;
    // The newest page, waiting for the document being made to be shown.
    std::optional<QString> waiting_page_;
};

} // namespace

std::unique_ptr<PreviewPane> PreviewPane::make_text(const PreviewRendering& rendering,
                                                    BaseUrl base_url,
                                                    FollowedRatio followed_ratio) {
    return std::make_unique<TextPreviewPane>(rendering, std::move(base_url),
                                             std::move(followed_ratio));
}

} // namespace tavrin
