#pragma once
// The settings files' schema in one place: the file names, sections and keys that the window's
// handlers, the extras, the command line and the benchmarks read and write.
//
// "quorvin.ini" [Settings] holds the window's ten entries and nothing else; the extras keep their
// state in a section of their own, so the window's section is exactly what it would be without
// them. "win.ini" [windows] load= is the login list, which the profile router hands to the
// desktop's autostart folder.
#include <QString>

namespace quorvin {

inline const QString kSettingsFile = QStringLiteral("quorvin.ini");
inline const QString kSettingsSection = QStringLiteral("Settings");

// The entries of kSettingsSection, in the order SaveSettings writes them.
inline const QString kTargetWhole = QStringLiteral("Target_Free_RAM1");
inline const QString kTargetTenths = QStringLiteral("Target_Free_RAM2");
inline const QString kLevelWhole = QStringLiteral("Auto Recover Level1");
inline const QString kLevelTenths = QStringLiteral("Auto Recover Level2");
inline const QString kTimer = QStringLiteral("Auto Recover Timer");
inline const QString kRunAtStartup = QStringLiteral("Run at windows Startup");
inline const QString kAlwaysOnTop = QStringLiteral("Always on Top");
inline const QString kStartMinimized = QStringLiteral("Start Minimized");
inline const QString kTop = QStringLiteral("Top");
inline const QString kLeft = QStringLiteral("Left");
inline const QString kSettingsEntries[] = {
    kTargetWhole,  kTargetTenths, kLevelWhole,     kLevelTenths, kTimer,
    kRunAtStartup, kAlwaysOnTop,  kStartMinimized, kTop,         kLeft};

// The extras' section and its entries.
inline const QString kExtrasSection = QStringLiteral("Extras");
inline const QString kReportEachReclaim = QStringLiteral("Report each reclaim"); // 0 or 1
inline const QString kReclaimBy = QStringLiteral("Reclaim by");           // a ReclaimMethod's name
inline const QString kCacheOnly = QStringLiteral("Cache only");           // 0 or 1
inline const QString kKeepLean = QStringLiteral("Keep the session lean"); // 0 or 1
inline const QString kKeepReclaimLog = QStringLiteral("Keep a reclaim log"); // 0 or 1

// The login list.
inline const QString kLoginFile = QStringLiteral("win.ini");
inline const QString kLoginSection = QStringLiteral("windows");
inline const QString kLoginEntry = QStringLiteral("load");

} // namespace quorvin
