#include "app/free_now.h"

#include "app/extras.h"
#include "memory/kernel_reclaim_run.h"
#include "memory/reclaim.h"
#include "memory/reclaim_engine.h"
#include "memory/reclaim_measure.h"
#include "platform/convert.h"

#include <memory>
#include <vector>

namespace quorvin {

namespace {

TenthsAmount storedTarget(ProfileService& profiles) {
    const std::unique_ptr<Profile> ini = profiles.open(QStringLiteral("quorvin.ini"));
    const QString section = QStringLiteral("Settings");
    const QString whole =
        ini->ReadString(section, QStringLiteral("Target_Free_RAM1"), QStringLiteral("0"));
    const QString tenths =
        ini->ReadString(section, QStringLiteral("Target_Free_RAM2"), QStringLiteral("0"));
    return {StrToInt(whole), StrToInt(tenths)};
}

} // namespace

ReclaimRecord freeNowWithoutWindow(MemoryManager& memory, BitmapFactory& bitmaps,
                                   ProfileService& profiles,
                                   const std::optional<TenthsAmount>& amount) {
    const TenthsAmount target = amount ? *amount : storedTarget(profiles);
    std::vector<TImage> images;
    images.reserve(kBallastImages);
    BallastImages pointers{};
    for (TImage*& image : pointers)
        image = &images.emplace_back(bitmaps);
    return recordReclaim(memory, steadyMicros, targetBytes(target.whole, target.tenths), [&] {
        return runReclaim(pointers, bitmaps, target.whole, target.tenths, kHeadlessDepth);
    });
}

ReclaimChoice storedReclaimChoice(ProfileService& profiles, KernelReclaimer& kernel) {
    const std::unique_ptr<Profile> ini = profiles.open(QStringLiteral("quorvin.ini"));
    const QString section = QString::fromLatin1(kExtrasSection);
    ReclaimChoice choice;
    choice.cacheOnly = ini->ReadBool(section, QString::fromLatin1(kCacheOnly), false);
    if (ini->ReadString(section, QString::fromLatin1(kReclaimBy), QStringLiteral("ballast")) ==
            QStringLiteral("kernel") &&
        kernel.state().available)
        choice.method = ReclaimMethod::Kernel;
    return choice;
}

ReclaimRecord freeNowByKernel(MemoryManager& memory, KernelReclaimer& kernel,
                              ProfileService& profiles, const std::optional<TenthsAmount>& amount,
                              bool cacheOnly, const Pause& pause) {
    const TenthsAmount target = amount ? *amount : storedTarget(profiles);
    return recordKernelReclaim(memory, kernel, steadyMicros,
                               targetBytes(target.whole, target.tenths), cacheOnly, pause);
}

} // namespace quorvin
