#pragma once
// Doubles of what the Apps window and per-app lean read of the session: its groups, its programs,
// the window in focus, and the history kept on disk. Each answers what the test sets, counts the
// questions, and can be told to fail.
#include "platform/focused_window.h"
#include "platform/history_store.h"
#include "platform/program_groups.h"
#include "platform/session_groups.h"

#include <algorithm>
#include <map>

namespace quorvin::test {

class FakeSessionGroups : public SessionGroupLister {
public:
    SessionGroups value;
    std::map<std::uint32_t, std::string> processFolders;
    int lists = 0;
    std::vector<std::uint32_t> processesAsked;
    SessionGroups list() override {
        ++lists;
        return value;
    }
    std::optional<std::string> folderOfProcess(std::uint32_t pid) override {
        processesAsked.push_back(pid);
        const auto found = processFolders.find(pid);
        if (found == processFolders.end())
            return std::nullopt;
        return found->second;
    }
};

class FakeProgramLister : public ProgramLister {
public:
    std::vector<ProgramGroup> value;
    int calls = 0;
    std::vector<ProgramGroup> programs() override {
        ++calls;
        return value;
    }
};

class FakeFocusedWindow : public FocusedWindow {
public:
    FocusedProcess value{FocusedProcess::State::Nobody, 0, {}};
    int calls = 0;
    FocusedProcess focused() override {
        ++calls;
        return value;
    }
    void focus(std::uint32_t pid) { value = {FocusedProcess::State::Process, pid, {}}; }
    void unknown(std::string why) { value = {FocusedProcess::State::Unknown, 0, std::move(why)}; }
};

// A history kept in memory, with the bounds of the real one: the day before `now` is loaded.
class FakeHistoryStore : public HistoryStore {
public:
    std::vector<StoredSample> stored;
    // Set: every append is refused with this reason, and load() reports it.
    std::optional<std::string> failure;
    int appends = 0;
    int loads = 0;
    std::optional<std::string> append(const StoredSample& sample) override {
        ++appends;
        if (failure)
            return failure;
        stored.push_back(sample);
        return std::nullopt;
    }
    StoredHistory load(std::int64_t nowMs) override {
        ++loads;
        StoredHistory h;
        for (const StoredSample& s : stored)
            if (s.timeMs > nowMs - kStoredHistoryMs && s.timeMs <= nowMs)
                h.samples.push_back(s);
        std::stable_sort(
            h.samples.begin(), h.samples.end(),
            [](const StoredSample& a, const StoredSample& b) { return a.timeMs < b.timeMs; });
        if (failure)
            h.error = *failure;
        return h;
    }
};

} // namespace quorvin::test
