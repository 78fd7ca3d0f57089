#pragma once
// The program's two windows wired to a platform, as the program starts them; the tests and the
// benchmarks start them the same way.
#include "app/form1.h"
#include "app/form3.h"

#include <functional>
#include <memory>

namespace quorvin {

struct Windows {
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm3> form3; // the hidden About window
};

// The main window with its accessible names, not yet created: nothing read, no About window.
// made runs on it before anything else happens to it.
Windows makeMainWindow(Platform& platform, const std::function<void(TForm1&)>& made = {});

// The rest of the start: FormCreate through the window's guard (errors shown as any handler's),
// then the About window, made hidden and known to the main window.
void createWindows(Windows& windows, Platform& platform);

// Both steps. Throws what making a window throws; FormCreate's own errors are shown instead.
Windows makeWindows(Platform& platform, const std::function<void(TForm1&)>& made = {});

} // namespace quorvin
