#pragma once
// Every operating-system service the windows use, handed to them when they are made: main()
// builds it from the Linux implementations, tests from doubles.
#include "platform/app_title.h"
#include "platform/bitmaps.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/error_box.h"
#include "platform/kernel_reclaim.h"
#include "platform/memory_manager.h"
#include "platform/profile.h"
#include "platform/program.h"
#include "platform/session_pressure.h"
#include "platform/shell.h"

namespace quorvin {

struct Platform {
    MemoryManager& memory;
    Clock& clock;
    Display& display;
    BitmapFactory& bitmaps;
    ProfileService& profiles;
    Shell& shell;
    ErrorBox& errorBox;
    ApplicationTitle& title;
    ProgramInfo& program;
    KernelReclaimer& kernel;
    // The session's pressure figures, for the records of reclaims; none where not given.
    SessionPressure* pressure = nullptr;
};

} // namespace quorvin
