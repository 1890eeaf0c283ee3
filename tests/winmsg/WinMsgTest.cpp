// Window handles, synchronous sends and the quit request between a host and
// the libraries it loads. The table is process-wide, so every test leaves it
// as it found it: windows unregistered, loops left, no quit pending.
#include "hwt/winmsg.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct Received {
    uint32_t hwnd, msg;
    uintptr_t wparam;
    intptr_t lparam;
};

struct Recorder {
    std::vector<Received> log;
    intptr_t result = 0;
};

intptr_t recordProc(void *ctx, uint32_t hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    auto *r = static_cast<Recorder *>(ctx);
    r->log.push_back({hwnd, msg, wparam, lparam});
    return r->result;
}

class WinMsg : public ::testing::Test {
protected:
    void TearDown() override
    {
        hwt_quit_reset();
    }
};

TEST_F(WinMsg, SendReachesTheProcedureAndReturnsItsResult)
{
    Recorder host;
    host.result = 77;
    uint32_t h = hwt_wnd_register(recordProc, &host);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(hwt_wnd_exists(h));

    EXPECT_EQ(hwt_send_message(h, WM_MODULE_NOTICE, 1, 0x10001), 77);
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0].hwnd, h);
    EXPECT_EQ(host.log[0].msg, 1152u);
    EXPECT_EQ(host.log[0].wparam, 1u);
    EXPECT_EQ(host.log[0].lparam, 0x10001);

    hwt_wnd_unregister(h);
    EXPECT_FALSE(hwt_wnd_exists(h));
    // Sends to 0, to an unregistered handle and to one never handed out reach
    // nobody and return 0.
    for (uint32_t nobody : {0u, h, 0xFFFFFFF0u})
        EXPECT_EQ(hwt_send_message(nobody, WM_MODULE_NOTICE, 0, 0), 0);
    EXPECT_EQ(host.log.size(), 1u);
}

TEST_F(WinMsg, HandlesAreDistinctAndNeverZero)
{
    Recorder r;
    std::set<uint32_t> seen;
    std::vector<uint32_t> handles;
    for (int i = 0; i < 100; i++) {
        uint32_t h = hwt_wnd_register(recordProc, &r);
        EXPECT_NE(h, 0u);
        EXPECT_TRUE(seen.insert(h).second);
        handles.push_back(h);
    }
    for (uint32_t h : handles) hwt_wnd_unregister(h);
}

// A window that, while handling a message, sends one to another window and
// one to itself, and finally unregisters itself: the send must not hold the
// table's lock while the procedure runs.
struct Relay {
    uint32_t self = 0, other = 0;
    int depth = 0;
    std::vector<intptr_t> answers;
};

intptr_t relayProc(void *ctx, uint32_t hwnd, uint32_t msg, uintptr_t wparam, intptr_t)
{
    auto *r = static_cast<Relay *>(ctx);
    if (msg != 1) return 0;
    if (wparam > 0) {
        r->depth++;
        r->answers.push_back(hwt_send_message(r->other, WM_MODULE_NOTICE, wparam, hwnd));
        r->answers.push_back(hwt_send_message(hwnd, 1, wparam - 1, 0)); // recursion
    } else {
        hwt_wnd_unregister(hwnd);
        r->answers.push_back(hwt_wnd_exists(hwnd));
    }
    return static_cast<intptr_t>(wparam) * 10;
}

TEST_F(WinMsg, ProcedureMaySendWhileHandlingAMessage)
{
    Recorder host;
    host.result = 5;
    Relay relay;
    relay.other = hwt_wnd_register(recordProc, &host);
    relay.self = hwt_wnd_register(relayProc, &relay);

    EXPECT_EQ(hwt_send_message(relay.self, 1, 2, 0), 20);
    EXPECT_EQ(relay.depth, 2);
    // Order: host notice (5), then the nested relays bottom-up: the inner
    // ones finish before the outer ones record their answers.
    EXPECT_EQ(relay.answers, (std::vector<intptr_t>{5, 5, 0, 0, 10}));
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[0].lparam, static_cast<intptr_t>(relay.self));
    EXPECT_FALSE(hwt_wnd_exists(relay.self));
    hwt_wnd_unregister(relay.other);
}

// ---- the quit request and modal loops -----------------------------------

struct Loop {
    int ended = 0;
};

void endLoop(void *ctx) { static_cast<Loop *>(ctx)->ended++; }

TEST_F(WinMsg, QuitPostedBeforeTheLoopEndsItAtOnce)
{
    hwt_post_quit();
    EXPECT_TRUE(hwt_quit_pending());
    Loop loop;
    hwt_modal_enter(endLoop, &loop);
    EXPECT_EQ(loop.ended, 1); // as the loop starts
    EXPECT_FALSE(hwt_quit_pending());
    hwt_modal_leave();

    Loop next; // the request was used up
    hwt_modal_enter(endLoop, &next);
    EXPECT_EQ(next.ended, 0);
    hwt_modal_leave();
}

TEST_F(WinMsg, QuitDuringNestedLoopsEndsOnlyTheInnermost)
{
    Loop outer, inner;
    hwt_modal_enter(endLoop, &outer);
    hwt_modal_enter(endLoop, &inner);
    hwt_post_quit();
    EXPECT_EQ(inner.ended, 1);
    EXPECT_EQ(outer.ended, 0);
    EXPECT_FALSE(hwt_quit_pending());
    hwt_modal_leave();

    hwt_post_quit(); // now the outer one is innermost
    EXPECT_EQ(outer.ended, 1);
    EXPECT_EQ(inner.ended, 1);
    hwt_modal_leave();
}

TEST_F(WinMsg, SecondQuitForAnEndedLoopWaitsForTheNextOne)
{
    Loop first, second;
    hwt_modal_enter(endLoop, &first);
    hwt_post_quit();
    hwt_post_quit(); // the loop is ending already: the end is called once
    EXPECT_EQ(first.ended, 1);
    EXPECT_TRUE(hwt_quit_pending());
    hwt_modal_leave();

    hwt_quit_reset(); // a later call into the module starts afresh
    hwt_modal_enter(endLoop, &second);
    EXPECT_EQ(second.ended, 0);
    hwt_modal_leave();
}

TEST_F(WinMsg, EndCallbackMayPostAgainWithoutDeadlock)
{
    // The end callback of a real dialog runs code of its own; it must be
    // free to use the quit request itself.
    static Loop loop;
    loop.ended = 0;
    hwt_modal_enter([](void *) { loop.ended++; hwt_post_quit(); }, nullptr);
    hwt_post_quit();
    EXPECT_EQ(loop.ended, 1);
    EXPECT_TRUE(hwt_quit_pending());
    hwt_modal_leave();
}

} // namespace
