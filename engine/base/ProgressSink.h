#pragma once
// Where an engine reports how far a long operation has come; the page forwards it to its
// progress bar (posted, so a worker never waits on the window).

#include <cstdint>

namespace vanterra {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void SetRange(std::int64_t low, std::int64_t high) = 0;
    virtual void SetPosition(std::int64_t position) = 0;
};

}  // namespace vanterra
