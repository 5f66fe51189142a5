#pragma once

#include "FakeClipboard.h"

#include <functional>
#include <vector>

// A clipboard whose owner takes its time: snapshotAsync() answers only when
// the test calls answer(), with what the clipboard holds then.
class FakeSlowClipboard : public FakeClipboard
{
public:
    using FakeClipboard::FakeClipboard;

    void snapshotAsync(std::function<void(Snapshot)> done) override { m_waiting.push_back(std::move(done)); }

    int waiting() const { return int(m_waiting.size()); }
    void answer()
    {
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        for (auto &done : waiting)
            done(snapshot());
    }

private:
    std::vector<std::function<void(Snapshot)>> m_waiting;
};
