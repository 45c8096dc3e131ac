#pragma once
// Failures and results that the user must acknowledge. The program shows them in message
// boxes captioned with its title; tests record them.

#include <string_view>

namespace vanterra {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void ShowMessage(std::u16string_view text) = 0;
};

}  // namespace vanterra
