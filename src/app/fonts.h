#pragma once
// The fonts of the windows at their pixel heights. Arial is replaced by its metric twin
// Liberation Sans; the old "System" font by a bold sans of the same height.
#include <QFont>

namespace quorvin::fonts {

inline QFont arial(int pixelHeight, bool bold = false) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    return f;
}

inline QFont system() {
    return arial(13, true);
}

} // namespace quorvin::fonts
