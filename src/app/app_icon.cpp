#include "app/app_icon.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerQuorvinResources() {
    Q_INIT_RESOURCE(quorvin);
}

namespace quorvin {

void ensureResources() {
    static const bool registered = (registerQuorvinResources(), true);
    (void)registered;
}

QIcon applicationIcon() {
    ensureResources();
    // Pictures at fixed sizes only: a scalable one would load the SVG module and its renderer
    // into every running copy (about 1.8 MiB of private memory) for sizes nobody asks of a
    // window's icon.
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/quorvin/icons/velto-quorvin-%1.png").arg(size),
                     QSize(size, size));
    return icon;
}

QPixmap aboutLogo() {
    ensureResources();
    return QPixmap(QStringLiteral(":/quorvin/icons/velto-quorvin-50.png"));
}

} // namespace quorvin
