#pragma once
// The icons of the program's menus and windows. They are Quillmere's own files (resources/icons,
// made from data/icons by scripts/make-icons), so that no slot depends on the desktop's icon
// theme; the application icon is also drawn when the files are missing, so that the tray item
// that tells about it never goes blank.

#include <QIcon>
#include <QImage>
#include <QString>

namespace quill {

// The application icon: resources/icons/app/quillmere-<n>.png at every size there is.
QIcon appIcon();

// "<name>.png" and "<name>@2x.png" in the resource folder, e.g. resourceIcon("icons/tabs/power");
// a null icon when neither exists.
QIcon resourceIcon(const QString& name);

// A scene without a thumbnail yet, at the menu thumbnail's size (128 by 72 pixels at a device
// pixel ratio of 2): a neutral rounded card with a picture glyph.
QImage placeholderThumbnail();

}  // namespace quill
