// The preview with the web engine: a page loaded whole, then updated in place.
#include "services/preview_scripts.h"
#include "services/preview_update.h"
#include "ui/document/preview_pane.h"
#include "ui/webengine_helpers.h"

#include <QMetaType>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <utility>

namespace tavrin {

namespace {

// One change to the page at a time: a full load, or an update of its body in
// place, which keeps the libraries, the drawn diagrams and the scroll
// position. The newest page waits for the change under way, replacing any
// page already waiting.
class WebPreviewPane final : public PreviewPane {
    Q_OBJECT

public:
    WebPreviewPane(WebPreview* view, const PreviewRendering& rendering, BaseUrl base_url,
                   FollowedRatio followed_ratio)
        : PreviewPane(rendering, std::move(base_url), std::move(followed_ratio))
        , view_(view) {
        // By name: the view's class is only known to the web engine module.
        connect(view_->widget(), SIGNAL(loadFinished(bool)), this, SLOT(on_loaded(bool)));
        view_->set_link_handler([pane = QPointer<WebPreviewPane>(this)](const QUrl& url) {
            if (pane != nullptr) {
                Q_EMIT pane->link_followed(url);
            }
        });
        view_->set_scroll_handler([pane = QPointer<WebPreviewPane>(this)] {
            if (pane != nullptr) {
                pane->ask_top_line();
            }
        });
    }

    // The web engine answers the scripts still out, with nothing, while its
    // page goes: the view goes first, while the rest is whole, and its
    // answers change nothing.
    ~WebPreviewPane() override {
        closing_ = true;
        delete view_->widget();
    }

    QWidget* widget() const override { return view_->widget(); }
    WebPreview* web_preview() const override { return view_; }

    void follow(const EditorPlace& editor) override {
        // A page that is still loading may have no body yet; the end of its
        // load puts it in place.
        if (loads_ > 0) {
            return;
        }
        view_->run_script(preview_follow_script(editor));
    }

    void let_go() override { view_->run_script(preview_release_script()); }

private Q_SLOTS:
    void on_loaded(bool ok);

private:
    void show_page(const QString& html, const QString& line_map) override {
        show(preview_page(html, line_map));
    }
    void ask_top_line();
    void show_notice() override;
    void show(const std::shared_ptr<const PreviewPage>& page);
    void load(const std::shared_ptr<const PreviewPage>& page, const QUrl& base);
    void on_updated(const std::shared_ptr<const PreviewPage>& page, const QUrl& base,
                    quint64 load_generation, quint64 serial, bool ok);

    WebPreview* const view_;
    // Where the page before stood, for a new page with sync off.
    double kept_y_ = 0.0;
    int loads_ = 0; // pages set in the view that have not finished loading
    // The page in the view now (loaded, then updated in place) and the base
    // URL it resolves against; none while the view holds no page of this
    // document (before the first load, during a load, after a failed update
    // or a link followed inside the view).
    std::shared_ptr<const PreviewPage> shown_page_;
    // The update that put the shown page in, whose sources the page keeps;
    // 0 when it came with a load.
    quint64 shown_serial_ = 0;
    QUrl shown_base_;
    // The page being loaded; none for the notice.
    std::shared_ptr<const PreviewPage> loading_page_;
    QUrl loading_base_;
    // The newest page, held while a load or an update is under way.
    std::shared_ptr<const PreviewPage> waiting_page_;
    bool updating_ = false; // an in-place update has not answered yet
    bool asking_line_ = false; // the page has not told its top line yet
    bool scrolled_again_ = false; // the page scrolled again meanwhile
    bool closing_ = false;  // the pane is being destroyed
    quint64 update_serial_ = 0;
    // Grows with every full load, so that an update's late answer about a
    // page that has since been replaced changes nothing.
    quint64 load_generation_ = 0;
};

void WebPreviewPane::show(const std::shared_ptr<const PreviewPage>& page) {
    notice_shown_ = false;
    if (loads_ > 0 || updating_) {
        waiting_page_ = page;
        return;
    }
    const QUrl base = base_url();
    if (shown_page_ == nullptr || shown_base_ != base ||
        !can_update_in_place(*shown_page_, *page)) {
        load(page, base);
        return;
    }
    // Same document, same head: only the body changes, without a new load
    // of the libraries, a blink or a jump to the top.
    updating_ = true;
    const quint64 generation = load_generation_;
    const quint64 serial = ++update_serial_;
    view_->evaluate_script(in_place_update_script(*shown_page_, *page, serial, shown_serial_),
                           [this, page, base, generation, serial](const QVariant& answer) {
                               on_updated(page, base, generation, serial,
                                          answer.typeId() == QMetaType::Bool && answer.toBool());
                           });
}

void WebPreviewPane::load(const std::shared_ptr<const PreviewPage>& page, const QUrl& base) {
    // A page still loading has not been scrolled yet: the place of the last
    // one that loaded stays the one to keep, and so does the place of the
    // page the notice replaced.
    if (loads_ == 0 && shown_page_ != nullptr) {
        kept_y_ = view_->scroll_position().y();
    }
    ++load_generation_;
    ++loads_;
    shown_page_.reset();
    loading_page_ = page;
    loading_base_ = base;
    view_->set_page(page != nullptr ? page->html : notice_page(), base);
}

void WebPreviewPane::on_updated(const std::shared_ptr<const PreviewPage>& page, const QUrl& base,
                                quint64 load_generation, quint64 serial, bool ok) {
    if (closing_) {
        return;
    }
    updating_ = false;
    if (load_generation != load_generation_) {
        // A load replaced the page meanwhile; its end shows what waits.
        return;
    }
    if (!ok) {
        // The page is in no known state: the newest page loads whole.
        load(waiting_page_ != nullptr ? std::exchange(waiting_page_, nullptr) : page, base_url());
        return;
    }
    shown_page_ = page;
    shown_serial_ = serial;
    shown_base_ = base;
    Q_EMIT page_in_place();
    if (waiting_page_ != nullptr) {
        show(std::exchange(waiting_page_, nullptr));
    }
}

// A page the user scrolls tells the source line at its top, one question at a
// time, the last scroll asked again; a page that stands at a hold (the
// editor's place, being followed) answers nothing, so the editor's own moves
// never come back to it.
void WebPreviewPane::ask_top_line() {
    if (shown_page_ == nullptr || shown_page_->line_map.isEmpty() || closing_) {
        return;
    }
    if (asking_line_) {
        scrolled_again_ = true;
        return;
    }
    asking_line_ = true;
    view_->evaluate_script(preview_top_line_script(), [this](const QVariant& answer) {
        if (closing_) {
            return;
        }
        asking_line_ = false;
        if (std::exchange(scrolled_again_, false)) {
            ask_top_line();
            return;
        }
        bool number = false;
        const double line = answer.toDouble(&number);
        if (answer.isValid() && !answer.isNull() && number && line > 0) {
            Q_EMIT user_scrolled(line);
        }
    });
}

void WebPreviewPane::show_notice() {
    // An older page that waits would only take the notice's place.
    waiting_page_.reset();
    load(nullptr, base_url());
}

void WebPreviewPane::on_loaded(bool ok) {
    if (closing_) {
        return;
    }
    // A link followed inside the view loads a page of its own, left alone;
    // the next render loads the document's page whole again.
    if (loads_ == 0) {
        shown_page_.reset();
        return;
    }
    --loads_;
    if (loads_ > 0) {
        return;
    }
    const std::shared_ptr<const PreviewPage> loaded = std::exchange(loading_page_, nullptr);
    if (ok && loaded != nullptr) {
        shown_page_ = loaded;
        shown_serial_ = 0;
        shown_base_ = loading_base_;
    }
    if (ok) {
        view_->run_script(preview_line_map_script(loaded != nullptr ? loaded->line_map
                                                                    : QString()) +
                          preview_hold_script(hold(kept_y_)));
    }
    // What came while the page loaded goes in now, in place when it can.
    if (waiting_page_ != nullptr) {
        show(std::exchange(waiting_page_, nullptr));
    }
}

} // namespace

std::unique_ptr<PreviewPane> PreviewPane::make_web(WebPreview* view,
                                                   const PreviewRendering& rendering,
                                                   BaseUrl base_url, FollowedRatio followed_ratio) {
    return std::make_unique<WebPreviewPane>(view, rendering, std::move(base_url),
                                            std::move(followed_ratio));
}

} // namespace tavrin

#include "web_preview_pane.moc"
