#pragma once
// The page's status line, as engines set it.

#include <string_view>

namespace vanterra {

class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void SetStatus(std::u16string_view text) = 0;
};

}  // namespace vanterra
