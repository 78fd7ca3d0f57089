#include "app/windows.h"

#include "app/accessibility.h"

namespace quorvin {

Windows makeMainWindow(Platform& platform, const std::function<void(TForm1&)>& made) {
    Windows windows;
    windows.form1 = std::make_unique<TForm1>(platform);
    if (made)
        made(*windows.form1);
    new AccessibleNames(*windows.form1); // owned by the window
    return windows;
}

void createWindows(Windows& windows, Platform& platform) {
    TForm1* form1 = windows.form1.get();
    form1->guard([form1] { form1->FormCreate(); });
    windows.form3 =
        std::make_unique<TForm3>(platform, [form1](const Handler& h) { form1->guard(h); });
    form1->Form3 = windows.form3.get();
}

Windows makeWindows(Platform& platform, const std::function<void(TForm1&)>& made) {
    Windows windows = makeMainWindow(platform, made);
    createWindows(windows, platform);
    return windows;
}

} // namespace quorvin
