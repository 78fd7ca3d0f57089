/*
 * Carries out a reclaim for the command line and turns its result into printed text and an exit
 * status. freeNowCommand decides who does the work: a running program over the bus, or this
 * process through the reclaimHere callback it is given. The other functions are the pieces for
 * work done in this process: storedReclaimChoice reads the method, while freeNowWithoutWindow and
 * freeNowByKernel each settle the target first, a given amount going before the stored one, and
 * return a record.
 */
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

// A missing entry counts as 0, so a file with neither key gives a target of 0.0.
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
    // Room for the images is taken up front: a vector that grew during the loop would move them
    // and leave the pointers already stored dangling.
    images.reserve(kBallastImages);
    BallastImages pointers{};
    for (TImage*& image : pointers)
        image = &images.emplace_back(bitmaps);
    return recordReclaim(memory, steadyMicros, targetBytes(target.whole, target.tenths), [&] {
        return runReclaim(pointers, bitmaps, target.whole, target.tenths, kHeadlessDepth);
    });
}

ReclaimChoice storedReclaimChoice(ProfileService& profiles, KernelReclaimer& kernel) {
    const std::unique_ptr<Profile> ini = profiles.open(kSettingsFile);
    ReclaimChoice choice;
    choice.cacheOnly = ini->ReadBool(kExtrasSection, kCacheOnly, false);
    // Ballast stays the choice unless the stored name reads as the kernel method and the kernel is
    // available now; its state is asked only in the first case.
    if (parseReclaimMethod(
            ini->ReadString(kExtrasSection, kReclaimBy, methodName(ReclaimMethod::Ballast))) ==
            ReclaimMethod::Kernel &&
        kernel.state().available)
        choice.method = ReclaimMethod::Kernel;
    return choice;
}

ReclaimRecord freeNowByKernel(MemoryManager& memory, KernelReclaimer& kernel,
                              ProfileService& profiles, const std::optional<TenthsMB>& amount,
                              bool cacheOnly, const Pause& pause) {
    const TenthsMB target = amount ? *amount : storedTarget(profiles);
    return recordKernelReclaim(memory, kernel, steadyMicros,
                               targetBytes(target.whole, target.tenths), cacheOnly, pause);
}

int freeNowCommand(SessionBus* bus, const std::optional<TenthsMB>& amount,
                   std::optional<ReclaimMethod> method,
                   const std::function<ReclaimRecord(std::optional<ReclaimMethod>)>& reclaimHere,
                   std::FILE* out, std::FILE* err) {
    // Shared by the paths that reclaim in this process; a standard exception ends as a line on err
    // and status 1 instead of leaving the command.
    const auto here = [&](std::optional<ReclaimMethod> by) {
        try {
            const ReclaimRecord record = reclaimHere(by);
            print(out, reportLine(record) + QLatin1Char('\n'));
            return exitStatus(record);
        } catch (const std::exception& e) {
            print(err, errorLine(QString::fromStdString(e.what())));
            return 1;
        }
    };
    // The request over the bus carries an amount but no method, so a named method is served here
    // even when there is a bus.
    if (method || !bus)
        return here(method);
    const auto noAnswer = [err](const QString& why) {
        print(err, errorLine(QStringLiteral("the running program did not answer: %1").arg(why)));
        return 1;
    };
    const BusOutcome ping = bus->pingRunning();
    if (ping.status == BusOutcome::Status::NoProgram)
        return here(std::nullopt);
    // Only a missing program lets this process take over; any other failed ping ends with status 1
    // and no reclaim.
    if (ping.status != BusOutcome::Status::Ok)
        return noAnswer(ping.text);
    // An amount of 512 whole and 3 tenths travels as "512.3".
    const BusOutcome asked = bus->freeNowRunning(
        amount ? std::optional(QStringLiteral("%1.%2").arg(amount->whole).arg(amount->tenths))
               : std::nullopt);
    switch (asked.status) {
    case BusOutcome::Status::Ok:
        // A running program that reclaimed nothing says why; an empty reply is no report.
        if (asked.text.isEmpty())
            return noAnswer(QStringLiteral("an empty reply"));
        print(out, asked.text + QLatin1Char('\n'));
        return kExitAll;
    case BusOutcome::Status::Partial:
        print(out, asked.text + QLatin1Char('\n'));
        return kExitPart;
    case BusOutcome::Status::Nothing:
        print(out, asked.text + QLatin1Char('\n'));
        return kExitNothing;
    case BusOutcome::Status::Failed:
        print(err, errorLine(asked.text));
        return 1;
    case BusOutcome::Status::Invalid:
        print(err, usageMessage(asked.text));
        return 2;
    case BusOutcome::Status::NoAnswer:
        return noAnswer(asked.text);
    case BusOutcome::Status::NoProgram:
        break;
    }
    // It ended after the ping, before or while it was asked.
    return here(std::nullopt);
}

} // namespace quorvin
