#pragma once
// The program's pictures, kept as Qt resources under ":/quorvin/icons/".
#include <QIcon>
#include <QPixmap>

namespace quorvin {

// Makes sure the resources are registered. The resource file sits in a static library, where the
// linker would otherwise drop it; every accessor below calls this, so callers rarely need to.
void ensureResources();

// The window and application icon: the rendered sizes, plus the drawing when an SVG reader is
// installed.
QIcon applicationIcon();

// The 50 x 50 logo of the About window.
QPixmap aboutLogo();

} // namespace quorvin
