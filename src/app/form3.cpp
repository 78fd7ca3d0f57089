#include "app/form3.h"

namespace quorvin {

TForm3::TForm3(Platform& platform_, Guard guard) : QWidget(nullptr), platform(platform_) {
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("About Velto Quorvin3x "));
    for (auto& image : Images)
        image = std::make_unique<TImage>(platform.bitmaps);
    Button2 = new TButton(QStringLiteral("&Help"), this, guard);
    Button2->setGeometry(8, 152, 65, 33);
    Button1 = new TButton(QStringLiteral("&Close"), this, guard);
    Button1->setGeometry(8, 200, 65, 33);
    Button2->OnClick = [this] { Button2Click(); };
    Button1->OnClick = [this] { Button1Click(); };
}

TForm3::~TForm3() = default;

void TForm3::Button1Click() {
    close();
}

void TForm3::Button2Click() {
    platform.shell.ShellExecute(0, nullptr, QStringLiteral("qv3x.hlp"), QString(), QString(),
                                SW_SHOW);
}

} // namespace quorvin
