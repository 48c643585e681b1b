/*
 * Misuses the host's engine objects on purpose and checks that the engine's list of violations
 * names each fault, then tests the timer service and the ordered pool by themselves. A scene joins
 * an engine, a task, a peer and a pipe. A test acts on them, calls report_leftovers so that
 * whatever is still attached, referenced or running is listed too, and only then reads the
 * violations.
 */
#include "host/objects/engine.h"
#include "platform/clock.h"

#include <gmock/gmock.h>

namespace rangeherd::host {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

struct silent_sink : counted<IDataPipeEvents> {
    HRESULT RANGEHERD_CALL notify_open() override { return S_OK; }
    HRESULT RANGEHERD_CALL notify_close() override { return S_OK; }
    HRESULT RANGEHERD_CALL notify_connect_begin() override { return S_OK; }
    HRESULT RANGEHERD_CALL notify_connect_ok() override { return S_OK; }
    HRESULT RANGEHERD_CALL notify_handshake_begin() override { return S_OK; }
    HRESULT RANGEHERD_CALL notify_handshake_ok() override { return S_OK; }
    HRESULT RANGEHERD_CALL notify_reconnect() override { return S_OK; }
    HRESULT RANGEHERD_CALL notify_failure(u32) override { return S_OK; }
    HRESULT RANGEHERD_CALL OnRecvData(u64, u64) override { return S_OK; }
    HRESULT RANGEHERD_CALL OnSendData(u64, u64) override { return S_OK; }
    HRESULT RANGEHERD_CALL OnNeedAssignRanges() override { return S_OK; }
    HRESULT RANGEHERD_CALL OnRecvDataDiscard(u64, u64) override { return S_OK; }
};

struct timer_log : counted<IAsynTimerEvents> {
    std::vector<std::pair<u32, u32>> fired; // id and tick

    HRESULT RANGEHERD_CALL OnTimer(u32 id) override {
        // The tick is read inside the callback, so the log holds the moment of each firing and not
        // the one at which advance ended.
        fired.emplace_back(id, platform::tick_count());
        return S_OK;
    }
};

// A peer that holds the first half of 1000 bytes, and its one pipe.
struct scene {
    scene() { peer.holds = {{0, 500}}; }

    // A list of one: the pointer is to the parameter, so it is valid only during the call.
    void assign(range bytes) { line.ChangeRanges({1, &bytes}); }

    // The order of the members matters. The peer and the pipe are references into the engine, so
    // it must be built before them; and as members are destroyed in reverse, the sink and the log
    // outlive an engine in which a case has left them registered.
    silent_sink sink;
    timer_log alarm;
    engine root;
    resource& peer = root.add_task(1000).add_resource(kinds::peer);
    pipe& line = peer.make_pipe();
};

TEST(violations, each_misuse_is_reported) {
    const std::pair<const char*, void (*)(scene&)> misuses[] = {
        {"beyond the file size",
         [](scene& s) {
             // 900 + 101 = 1001, one byte past the size of 1000. These bytes are not held either,
             // yet a single violation is expected.
             s.assign({900, 101});
         }},
        {"never held",
         [](scene& s) {
             // 400 + 101 = 501, one byte more than the peer holds.
             s.assign({400, 101});
         }},
        {"Open on a passive resource",
         [](scene& s) {
             s.peer.passive = true;
             s.line.Open();
         }},
        {"more than the 1 pipes allowed",
         [](scene& s) {
             // The scene's own pipe already fills the limit of 1.
             com_ptr<IDataPipe> second;
             s.peer.CreateDataPipe(second.put());
         }},
        {"Close on a detached pipe",
         [](scene& s) {
             s.line.AttachEvent(&s.sink);
             s.line.DetachEvent(&s.sink);
             s.line.Close();
         }},
        {"left attached", [](scene& s) { s.line.AttachEvent(&s.sink); }},
        {"1 reference(s) left on source-0", [](scene& s) { s.peer.AddRef(); }},
        {"-1 reference(s) left on a pipe", [](scene& s) { s.line.Release(); }},
        {"1 timer(s) left", [](scene& s) { s.root.timers.SetTimer(&s.alarm, 0, 100, 1); }},
    };
    for (const auto& [violation, provoke] : misuses) {
        scene s;
        provoke(s);
        s.root.report_leftovers();
        // One matcher asks for exactly one violation, so a misuse that is reported twice, or that
        // brings a second complaint with it, fails as well.
        EXPECT_THAT(s.root.violations, ElementsAre(HasSubstr(violation)));
    }
}

TEST(violations, open_ends_empty_ranges_and_bytes_once_held_are_none) {
    scene s;
    s.peer.lose({100, 100});
    // The first range has an open end and begins past the held half, the second is empty though it
    // lies beyond the file, and the third covers the 100 bytes lost from position 100 on.
    for (const range bytes : {range{600}, range{2000, 0}, range{0, 500}}) s.assign(bytes);
    s.root.report_leftovers();
    EXPECT_THAT(s.root.violations, IsEmpty());
}

// Pieces cut from one open request at priority borders ask, together, for what is held from their start on.
TEST(violations, touching_pieces_are_judged_together) {
    // {400, 200} ends at 600. An open piece from 600 continues it, so the whole counts as one open
    // request from 400, which is held. From 601 a gap of one byte leaves the first piece alone,
    // asking for 400 to 600 where only 500 is held. {600, 100} touches but has an end, so 400 to
    // 700 is asked for in full.
    const std::pair<std::vector<range>, bool> cases[] = {
        {{{400, 200}, {600}}, false},
        {{{400, 200}, {601}}, true},
        {{{400, 200}, {600, 100}}, true},
    };
    for (const auto& [pieces, is_violation] : cases) {
        scene s;
        s.line.ChangeRanges({static_cast<u32>(pieces.size()), pieces.data()});
        s.root.report_leftovers();
        EXPECT_EQ(s.root.violations.size(), is_violation ? 1U : 0U) << pieces.size();
    }
}

TEST(timer_service, fires_each_timer_at_its_own_tick_across_the_wrap) {
    timer_log alarm;
    // The clock starts 100 ticks before it wraps to 0. Timer 1 repeats every 100 ticks and so
    // fires at 0, 100 and 200; timer 2 fires once, at 150 - 100 = 50; timer 3 is killed before its
    // time. Advancing by 320 ends at 220.
    timer_service timers(all_ones - 99);
    timers.SetTimer(&alarm, 1, 100, 1);
    timers.SetTimer(&alarm, 2, 150, 0);
    timers.SetTimer(&alarm, 3, 10, 1);
    timers.KillTimer(&alarm, 3);
    timers.advance(320);

    using testing::Pair;
    EXPECT_THAT(alarm.fired, ElementsAre(Pair(1, 0), Pair(2, 50), Pair(1, 100), Pair(1, 200)));
    EXPECT_EQ(platform::tick_count(), 220U);
    // Timer 1 is still running here; once it is killed, no reference to the log may remain.
    timers.KillTimers(&alarm);
    EXPECT_EQ(alarm.references(), 0);
}

TEST(ordered_pool, ascends_and_when_full_reuses_only_what_is_spent) {
    struct item {
        bool spent = false;
        bool is_spent() const { return spent; }
    };
    ordered_pool<item> pool(2);
    const item* first = &pool.make();
    item* second = &pool.make();
    EXPECT_LT(first, second);
    EXPECT_THROW(pool.make(), std::length_error);
    // Only the second item is spent, so the full pool must give out its address again and leave
    // the first alone.
    second->spent = true;
    EXPECT_EQ(&pool.make(), second);
}

} // namespace
} // namespace rangeherd::host
