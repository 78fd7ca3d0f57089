#pragma once
// A reclaim log in memory: the lines appended, and a switch that refuses them.
#include "platform/reclaim_log.h"

namespace quorvin::test {

class FakeReclaimLog : public ReclaimLogFile {
public:
    QList<QByteArray> written;
    bool refuse = false;
    bool append(const QByteArray& line) override {
        if (refuse)
            return false;
        written.append(line);
        return true;
    }
    QList<QByteArray> lines() override { return written; }
};

} // namespace quorvin::test
