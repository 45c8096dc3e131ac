#include "app/ui/ReflectedControl.h"

#include <mutex>
#include <unordered_map>

namespace vanterra::ui {
namespace {

// Kept in the process rather than as window properties: every notification of every control
// looks here, and under Wine a property lookup is a round trip to the server.
std::mutex& BindingsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<HWND, ReflectedControl*>& Bindings() {
    static std::unordered_map<HWND, ReflectedControl*> bindings;
    return bindings;
}

}  // namespace

ReflectedControl::~ReflectedControl() {
    Unbind();
}

void ReflectedControl::Bind(HWND control) {
    Unbind();
    m_hwnd = control;
    if (!m_hwnd) return;
    std::lock_guard lock(BindingsMutex());
    Bindings()[m_hwnd] = this;
}

void ReflectedControl::Unbind() {
    if (m_hwnd) {
        std::lock_guard lock(BindingsMutex());
        const auto found = Bindings().find(m_hwnd);
        if (found != Bindings().end() && found->second == this) Bindings().erase(found);
    }
    m_hwnd = nullptr;
}

ReflectedControl* ReflectedControl::FromHandle(HWND control) {
    if (!control) return nullptr;
    std::lock_guard lock(BindingsMutex());
    const auto found = Bindings().find(control);
    return found == Bindings().end() ? nullptr : found->second;
}

bool ReflectedControl::OnReflectedNotify(const NMHDR&, LRESULT&) {
    return false;
}

bool ReflectedControl::OnReflectedCommand(int, LRESULT&) {
    return false;
}

bool ReflectedControl::OnReflectedDrawItem(const DRAWITEMSTRUCT&) {
    return false;
}

}  // namespace vanterra::ui
