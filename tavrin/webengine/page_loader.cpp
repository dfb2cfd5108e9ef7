#include "webengine/page_loader.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringView>
#include <QWebEngineHistory>
#include <QWebEnginePage>

namespace tavrin {

namespace {

// What QWebEnginePage::setHtml passes to setContent, which builds the data
// URL "data:<type>,<percent-encoded bytes>".
constexpr char html_type[] = "text/html;charset=UTF-8";

// Pages whose data URL would be longer than this go through a file. The
// engine keeps a page's URL in about ten copies while the page is shown (its
// navigation entries, the loaded document's own URL in the page's process),
// some 30 MiB for a 1 MB document sent as text; and it refuses a URL longer
// than 2 MiB, and with it the page.
constexpr qsizetype max_data_url_length = 256 * 1024;

// A link to a place in the page ("#section") resolves against the <base>
// element, which names the document's folder rather than the temporary file:
// followed as it is, it would leave the page for the folder. The listener
// turns it back into a jump inside the page, as it is for a page set as text,
// whose URL is the base URL itself. It leaves alone the clicks that the page
// handled on its own.
constexpr char in_page_links_script[] =
    "<script>document.addEventListener('click',function(e){"
    "var a=e.target&&e.target.closest?e.target.closest('a[href^=\"#\"]'):null;"
    "if(a&&!e.defaultPrevented){e.preventDefault();location.hash=a.getAttribute('href');}"
    "});</script>";

// Where the page's head starts: after its <head> tag when there is one before
// the body, otherwise after the doctype, otherwise at the very start. The
// HTML parser puts a <base> found before <html> into the head it makes.
qsizetype head_start(const QString& html) {
    static const QRegularExpression head(QStringLiteral(R"(<head(?:\s[^>]*)?>)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression doctype(QStringLiteral(R"(^\s*<!doctype[^>]*>)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const qsizetype body = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    const QRegularExpressionMatch head_tag = head.match(html);
    if (head_tag.hasMatch() && (body < 0 || head_tag.capturedStart() < body)) {
        return head_tag.capturedEnd();
    }
    const QRegularExpressionMatch doctype_tag = doctype.match(html);
    return doctype_tag.hasMatch() ? doctype_tag.capturedEnd() : 0;
}

bool unreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The length of the data URL the engine makes of these UTF-8 bytes:
// "data:" + type + "," then one character for each unreserved byte and three
// ("%XX") for every other one.
qsizetype data_url_length(const QByteArray& utf8) {
    qsizetype length = qsizetype(sizeof("data:") - 1 + sizeof(html_type) - 1 + 1);
    for (const char c : utf8) {
        length += unreserved(c) ? 1 : 3;
    }
    return length;
}

// The page as written to a temporary file: a byte-order mark, so that the
// engine reads it as UTF-8 whatever the page declares, and the page with a
// <base> element for base_url and the in-page links script as the first
// things in its head.
QByteArray page_file_contents(const QString& html, const QUrl& base_url) {
    const qsizetype at = head_start(html);
    const QByteArray head = QByteArrayLiteral("<base href=\"") +
                            base_url.toString(QUrl::FullyEncoded).toHtmlEscaped().toUtf8() +
                            QByteArrayLiteral("\">") + QByteArray(in_page_links_script);
    QByteArray contents;
    contents.reserve(html.size() * 3 / 2 + head.size() + 3);
    contents += "\xEF\xBB\xBF";
    contents += QStringView(html).left(at).toUtf8();
    contents += head;
    contents += QStringView(html).mid(at).toUtf8();
    return contents;
}

} // namespace

void PageLoader::load(const QString& html, const QUrl& base_url) {
    // Every page set is an entry of the page's history, and the engine keeps
    // each entry's URL, a page set as text whole in it, up to fifty entries:
    // a preview rendered again and again would hold that many old pages.
    // Nothing goes back to an earlier render, so only the current one stays.
    page_->history()->clear();
    QByteArray utf8 = html.toUtf8();
    if (data_url_length(utf8) <= max_data_url_length) {
        file_.reset();
        page_->setContent(utf8, QString::fromLatin1(html_type), base_url);
        return;
    }
    // A large page is made afresh for its file; its UTF-8 copy, held at up to
    // three times its length, goes before that copy is made.
    utf8 = QByteArray();
    // Owner-only, like every QTemporaryFile; the name ends in .html so that
    // the engine takes the file for HTML.
    auto file =
        std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tavrin-XXXXXX.html"));
    const QByteArray contents = page_file_contents(html, base_url);
    if (!file->open() || file->write(contents) != contents.size() || !file->flush()) {
        // Handed over as text anyway: the engine then fails the load and says
        // so with loadFinished(false), as for any page it cannot show.
        file_.reset();
        page_->setContent(html.toUtf8(), QString::fromLatin1(html_type), base_url);
        return;
    }
    file->close();
    page_->load(QUrl::fromLocalFile(file->fileName()));
    // The previous page's file goes now; this one stays for reloads.
    file_ = std::move(file);
}

} // namespace tavrin
