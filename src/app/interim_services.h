/*
 * Supplies memory figures read from /proc/meminfo and a bitmap factory that refuses every request,
 * both behind the platform's interfaces.
 */
#pragma once
// Stand-ins used by main() until the real Linux services are in place.
#include "platform/errors.h"
#include "platform/platform.h"

#include <QFile>
#include <QHash>
#include <unistd.h>

namespace quorvin::interim {

class Meminfo : public MemoryManager {
public:
    std::optional<MemoryPages> memManInfo() override {
        QFile f(QStringLiteral("/proc/meminfo"));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        std::int64_t total = -1, avail = -1;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const auto parts = line.simplified().split(' ');
            if (parts.size() < 2)
                continue;
            if (parts[0] == "MemTotal:")
                total = parts[1].toLongLong();
            if (parts[0] == "MemAvailable:")
                avail = parts[1].toLongLong();
        }
        // Still -1 means that the entry was not found; 0 is a valid reading.
        if (total < 0 || avail < 0)
            return std::nullopt;
        // The file counts in KiB and the result in pages: 8192 KiB with pages of 4096 bytes makes
        // 2048.
        const std::int64_t page = sysconf(_SC_PAGESIZE);
        return MemoryPages{avail * 1024 / page, total * 1024 / page, page};
    }
};

class NoBitmaps : public BitmapFactory {
public:
    // Agrees with fits(), which says no to any size.
    std::unique_ptr<Bitmap> create(std::int64_t, std::int64_t, int) override {
        throw OutOfResources();
    }
    bool fits(std::uint64_t) override { return false; }
};

} // namespace quorvin::interim
