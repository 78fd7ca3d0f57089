#include "app/free_now.h"

#include "memory/kernel_reclaim_run.h"
#include "memory/reclaim.h"
#include "memory/reclaim_engine.h"
#include "memory/reclaim_measure.h"
#include "platform/convert.h"
#include "settings/settings_schema.h"

#include <memory>
#include <vector>

namespace quorvin {

namespace {

TenthsMB storedTarget(ProfileService& profiles) {
    const std::unique_ptr<Profile> ini = profiles.open(kSettingsFile);
    const QString whole = ini->ReadString(kSettingsSection, kTargetWhole, QStringLiteral("0"));
    const QString tenths = ini->ReadString(kSettingsSection, kTargetTenths, QStringLiteral("0"));
    return {StrToInt(whole), StrToInt(tenths)};
}

} // namespace

ReclaimRecord freeNowWithoutWindow(MemoryManager& memory, BitmapFactory& bitmaps,
                                   ProfileService& profiles,
                                   const std::optional<TenthsMB>& amount) {
    const TenthsMB target = amount ? *amount : storedTarget(profiles);
    std::vector<TImage> images;
    images.reserve(kBallastImages);
    BallastImages pointers{};
    for (TImage*& image : pointers)
        image = &images.emplace_back(bitmaps);
    return recordReclaim(memory, steadyMicros, targetBytes(target.whole, target.tenths), [&] {
        return runReclaim(pointers, bitmaps, target.whole, target.tenths, kHeadlessDepth);
    });
}

ReclaimRecord freeNowByKernel(MemoryManager& memory, KernelReclaimer& kernel,
                              ProfileService& profiles, const std::optional<TenthsMB>& amount) {
    const TenthsMB target = amount ? *amount : storedTarget(profiles);
    return recordKernelReclaim(memory, kernel, steadyMicros,
                               targetBytes(target.whole, target.tenths), false);
}

} // namespace quorvin
