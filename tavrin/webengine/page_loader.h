#pragma once

#include <QString>
#include <QTemporaryFile>
#include <QUrl>

#include <memory>

class QWebEnginePage;

namespace tavrin {

// Loads HTML text into a web page with a base URL for its relative
// references, whatever its size.
//
// The engine takes HTML text as a data URL, which it refuses above 2 MB of
// URL; the text is percent-encoded there, so a page of well under 1 MB can
// already be too long. Such a page is written to a private temporary file and
// loaded from it, with a <base> element for the base URL. The file stays
// while its page may be shown or reloaded, and goes at the next load or with
// the loader.
class PageLoader {
public:
    explicit PageLoader(QWebEnginePage* page)
        : page_(page) {}

    void load(const QString& html, const QUrl& base_url);

private:
    QWebEnginePage* const page_;
    std::unique_ptr<QTemporaryFile> file_;
};

} // namespace tavrin
