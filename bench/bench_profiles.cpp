// Cost of the profile-file service on a real folder: one read, a write that changes nothing, a
// write that replaces the file (synced), and a whole settings load and save of ten entries.
//   bench_profiles [folder]   (default: a fresh temporary folder)
#include "platform/linux/ini_profiles.h"
#include "settings/settings_schema.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace quorvin;

namespace {

// Prints the mean time per call, the call through std::function included: 20000 calls in 100000 us
// print 5.0. The step is given its index so that it can write a different value each time.
void measure(const char* what, int times, const std::function<void(int)>& step) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i)
        step(i);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    std::printf("%-44s %10.1f us\n", what, took.count() / times);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A folder given as argument only gets a new subfolder, removed with its contents when tmp is
    // destroyed. Its file system decides what the synced writes cost.
    QTemporaryDir tmp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + "/bench-XXXXXX" : QString());
    if (!tmp.isValid())
        return 1;
    IniProfileService service(tmp.path());
    const QString& settings = kSettingsSection;
    // Every entry starts as "10"; the write measured below as changing nothing relies on that
    // value.
    for (const QString& e : kSettingsEntries)
        service.open(kSettingsFile)->WriteString(settings, e, "10");
    std::printf("folder: %s\n", qPrintable(tmp.path()));

    measure("ReadString (one open, read, close, scan)", 20000,
            [&](int) { (void)service.open(kSettingsFile)->ReadString(settings, kLeft, "0"); });
    measure("ReadString of a missing file", 20000,
            [&](int) { (void)service.open("absent.ini")->ReadString(settings, kLeft, "0"); });
    measure("WriteString that changes nothing", 20000,
            [&](int) { service.open(kSettingsFile)->WriteString(settings, kLeft, "10"); });
    // Alternating "0" and "1" makes each write differ from the last. The final index, 299, leaves
    // "1" in kLeft.
    measure("WriteString that replaces the file", 300, [&](int i) {
        service.open(kSettingsFile)->WriteString(settings, kLeft, QString::number(i % 2));
    });
    measure("load: ten reads on one profile object", 2000, [&](int) {
        auto p = service.open(kSettingsFile);
        for (const QString& e : kSettingsEntries)
            (void)p->ReadString(settings, e, "0");
    });
    // Writes back what is already stored: "1" in kLeft from the 300 writes above, "10" in the
    // others from the start.
    measure("save: ten writes, nothing changed", 2000, [&](int) {
        auto p = service.open(kSettingsFile);
        for (const QString& e : kSettingsEntries)
            p->WriteString(settings, e, e == kLeft ? "1" : "10");
    });
    // The index differs from the value stored by the round before, and the first, "0", from both
    // "1" and "10".
    measure("save: ten writes, all changed", 30, [&](int i) {
        auto p = service.open(kSettingsFile);
        for (const QString& e : kSettingsEntries)
            p->WriteString(settings, e, QString::number(i));
    });
    return 0;
}
