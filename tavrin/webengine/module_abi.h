#pragma once

#include <QStringList>

class QObject;
class QWidget;

namespace tavrin {

class WebPdfPage;
class WebPreview;

// The plain C entry points of the web engine module, which the program looks
// up by name after loading it at run time. Both sides include this header, so
// a renamed or retyped entry point cannot drift apart.
namespace webengine_module {

// Sets what Qt WebEngine needs before the application object exists; safe to
// call again afterwards, when it does nothing.
inline constexpr char prepare_symbol[] = "tavrin_webengine_prepare";
using PrepareFunction = void (*)();

// library_folders: where the local copies of the page libraries are (the
// offline cache and the installed copy), the only folders whose scripts and
// style sheets a page may load from local files.
inline constexpr char create_preview_symbol[] = "tavrin_webengine_create_preview";
using CreatePreviewFunction = WebPreview* (*)(QWidget* parent, const QStringList& library_folders);

inline constexpr char create_pdf_page_symbol[] = "tavrin_webengine_create_pdf_page";
using CreatePdfPageFunction = WebPdfPage* (*)(QObject* parent, const QStringList& library_folders);

} // namespace webengine_module

} // namespace tavrin
