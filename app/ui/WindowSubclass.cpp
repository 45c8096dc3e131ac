/*
 * Redirects a window's messages to one handler by swapping its window procedure for SubclassProc
 * and keeping the old procedure in a table keyed by window handle. InstallSubclass fills the
 * entry, SubclassProc looks it up for each message, and CallPreviousProc reads the same entry to
 * pass a message on. The mutex guards just the table: no handler or window procedure is called
 * while it is held. An entry goes away at WM_NCDESTROY, or earlier in RemoveSubclass when the old
 * procedure could be put back.
 */
#include "app/ui/WindowSubclass.h"

#include <mutex>
#include <unordered_map>

namespace vanterra::ui {
namespace {

struct Entry {
    WNDPROC previous = nullptr;
    SubclassHandler handler = nullptr;  // null once removed: messages only pass through
    void* data = nullptr;
};

std::mutex& TableMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<HWND, Entry>& Table() {
    static std::unordered_map<HWND, Entry> table;
    return table;
}

// Copies the entry out so that the lock is free before a handler runs. A handler may send messages
// to the same window or remove the subclass, and both take this non-recursive mutex again.
bool Find(HWND window, Entry& entry) {
    const std::lock_guard lock(TableMutex());
    const auto found = Table().find(window);
    if (found == Table().end()) return false;
    entry = found->second;
    return true;
}

LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Entry entry;
    if (!Find(window, entry)) return DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = entry.handler ? entry.handler(window, message, wParam, lParam, entry.data)
                                         : CallWindowProcW(entry.previous, window, message, wParam, lParam);
    // Erased after the handler ran, so CallPreviousProc still found the old procedure for this
    // message. Windows can reuse a handle value, and a stale entry would then be taken for the new
    // window's.
    if (message == WM_NCDESTROY) {
        const std::lock_guard lock(TableMutex());
        Table().erase(window);
    }
    return result;
}

}  // namespace

bool InstallSubclass(HWND window, SubclassHandler handler, void* data) {
    if (!IsWindow(window) || handler == nullptr) return false;
    {
        const std::lock_guard lock(TableMutex());
        auto found = Table().find(window);
        // A second install replaces handler and data but keeps `previous`. Reading the procedure
        // again would store SubclassProc as its own predecessor, and passing a message on would
        // never end.
        if (found != Table().end()) {
            found->second.handler = handler;
            found->second.data = data;
            return true;
        }
    }
    const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    {
        const std::lock_guard lock(TableMutex());
        // The entry must exist before the procedure is swapped: a message arriving in between
        // would find none and go to DefWindowProcW instead of the control.
        Table()[window] = Entry{previous, handler, data};
    }
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc));
    return true;
}

void RemoveSubclass(HWND window) {
    WNDPROC previous = nullptr;
    {
        const std::lock_guard lock(TableMutex());
        auto found = Table().find(window);
        if (found == Table().end()) return;
        previous = found->second.previous;
        // The entry outlives its handler, because a later subclass may still call SubclassProc,
        // which then needs `previous` to reach the control.
        found->second.handler = nullptr;
        found->second.data = nullptr;
    }
    // Put the old procedure back only when nobody subclassed the window after us.
    if (IsWindow(window) &&
        reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == &SubclassProc) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        const std::lock_guard lock(TableMutex());
        Table().erase(window);
    }
}

LRESULT CallPreviousProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Entry entry;
    if (!Find(window, entry) || entry.previous == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return CallWindowProcW(entry.previous, window, message, wParam, lParam);
}

}  // namespace vanterra::ui
