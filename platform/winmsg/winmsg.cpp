// winmsg.cpp — the process-wide handle table and the modal-loop stack.
//
// The table is a map behind a plain mutex: a window procedure that sends a
// message to another window re-enters hwt_send_message on the same thread,
// so the lookup copies the entry and releases the lock before the procedure
// runs. The same holds for the end callback of a modal loop.
#include "hwt/winmsg.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

struct Window {
    HwtWndProc proc;
    void *ctx;
};

struct ModalLoop {
    HwtModalEnd end;
    void *ctx;
    bool ended;
};

std::mutex g_lock;
std::map<uint32_t, Window> g_windows;
uint32_t g_next = 0x10000; // leave small numbers free: they look like ids, not handles
std::vector<ModalLoop> g_loops;
bool g_quitPending = false;

} // namespace

extern "C" uint32_t hwt_wnd_register(HwtWndProc proc, void *ctx)
{
    std::lock_guard<std::mutex> guard(g_lock);
    uint32_t h;
    do {
        h = g_next++;
        if (g_next == 0) g_next = 0x10000;
    } while (h == 0 || g_windows.count(h));
    g_windows[h] = Window{proc, ctx};
    return h;
}

extern "C" void hwt_wnd_unregister(uint32_t hwnd)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_windows.erase(hwnd);
}

extern "C" int hwt_wnd_exists(uint32_t hwnd)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_windows.count(hwnd) ? 1 : 0;
}

extern "C" intptr_t hwt_send_message(uint32_t hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    Window w{};
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_windows.find(hwnd);
        if (hwnd == 0 || it == g_windows.end()) return 0;
        w = it->second;
    }
    return w.proc ? w.proc(w.ctx, hwnd, msg, wparam, lparam) : 0;
}

extern "C" void hwt_modal_enter(HwtModalEnd end, void *ctx)
{
    bool endNow = false;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_loops.push_back(ModalLoop{end, ctx, false});
        if (g_quitPending) {
            g_quitPending = false;
            g_loops.back().ended = true;
            endNow = true;
        }
    }
    if (endNow && end) end(ctx);
}

extern "C" void hwt_modal_leave(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_loops.empty()) g_loops.pop_back();
}

extern "C" void hwt_post_quit(void)
{
    ModalLoop loop{};
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_loops.empty() || g_loops.back().ended) {
            g_quitPending = true;
            return;
        }
        g_loops.back().ended = true;
        loop = g_loops.back();
    }
    if (loop.end) loop.end(loop.ctx);
}

extern "C" int hwt_quit_pending(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_quitPending ? 1 : 0;
}

extern "C" void hwt_quit_reset(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_quitPending = false;
}
