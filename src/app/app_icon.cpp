#include "app/app_icon.h"

#include <QImageReader>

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
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/quorvin/icons/velto-quorvin-%1.png").arg(size),
                     QSize(size, size));
    if (QImageReader::supportedImageFormats().contains("svg"))
        icon.addFile(QStringLiteral(":/quorvin/icons/velto-quorvin.svg"));
    return icon;
}

QPixmap aboutLogo() {
    ensureResources();
    return QPixmap(QStringLiteral(":/quorvin/icons/velto-quorvin-50.png"));
}

} // namespace quorvin
