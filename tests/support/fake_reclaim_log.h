#pragma once
// A reclaim log in memory: the lines appended, a switch that refuses them, and problems a read
// reports.
#include "platform/reclaim_log.h"

#include <functional>

namespace quorvin::test {

class FakeReclaimLog : public ReclaimLogFile {
public:
    QList<QByteArray> written;
    bool refuse = false;
    std::vector<LogProblem> unread;   // what each read reports besides the lines
    std::function<void()> beforeRead; // runs in read(), on the reader's thread
    std::optional<LogProblem> append(const QByteArray& line) override {
        if (refuse)
            return LogProblem{QStringLiteral("/fake/reclaims.jsonl"), QStringLiteral("refused")};
        written.append(line);
        return std::nullopt;
    }
    LogLines read() const override {
        if (beforeRead)
            beforeRead();
        return {written, unread, {}};
    }
};

} // namespace quorvin::test
