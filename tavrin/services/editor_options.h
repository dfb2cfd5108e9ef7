#pragma once

#include <QString>

namespace tavrin {

// The editor's own settings, kept in the application's settings store beside
// those of services/settings.

// Whether a pasted or dropped picture is saved as a file beside the document
// and linked ("editor/paste_images", on unless stored off).
bool load_paste_pictures();
void save_paste_pictures(bool enabled);

// The folder, relative to the document's, that pasted pictures go into
// ("editor/image_folder", "imagenes" unless another is stored). A stored
// value that is empty, absolute or climbs out of the document's folder reads
// as the default.
QString load_picture_folder();

// Points added to the editor's font size ("editor/zoom", 0 unless stored),
// within [min_editor_zoom, max_editor_zoom].
int load_editor_zoom();
void save_editor_zoom(int steps);

inline constexpr int min_editor_zoom = -8;
inline constexpr int max_editor_zoom = 40;

} // namespace tavrin
