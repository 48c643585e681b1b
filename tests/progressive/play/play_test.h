#pragma once

#include "tests/support/plugin_test.h"

namespace rangeherd::test {

// One task that plays behind a real bridge. Ranges in these tests are written in KiB.
class play_test : public plugin_test {
protected:
    static constexpr u32 block_size = 64 * KiB;
    static constexpr u32 tick_ms = 2000;

    struct stream {
        host::pipe& pipe;
        u32 speed;
    };

    static range kib(std::string_view text) {
        const range r = one_range(text);
        return {r.pos * KiB, r.is_open() ? length_to_end : r.length * KiB};
    }

    // A position that is no whole KiB keeps its rest, as in "3+17".
    static std::string work_of(const host::pipe& pipe) {
        const auto position = [](u64 pos) {
            if (pos == length_to_end) return std::string("end");
            return std::to_string(pos / KiB) + (pos % KiB != 0 ? "+" + std::to_string(pos % KiB) : "");
        };
        std::string text;
        for (const range& r : pipe.assigned)
            text += (text.empty() ? "" : " ") + position(r.pos) + "-" + position(r.end());
        return text;
    }

    static std::string ask(host::pipe& pipe) {
        pipe.ask_for_ranges();
        return work_of(pipe);
    }

    static void finish_work(host::pipe& pipe) {
        while (const auto work = pipe.next_work()) pipe.receive(*work);
    }

    void create(u64 size, u32 type = ORDINARY_TASK) {
        add_download(size, type);
        bridge().SetBlockSize(block_size);
    }

    void switch_to(u32 mode) { bridge().SetPermitOverlapDownload(mode, 1); }

    // Also lets the timer run that builds the job of a single file.
    void begin_playing() {
        switch_to(PROGRESSIVE_DISPATCH);
        engine.advance(1);
    }

    void play(u64 size) {
        create(size);
        begin_playing();
    }

    host::pipe& peer() {
        return downloads.front().accept(task().type == BT_TASK ? host::kinds::bt : host::kinds::peer);
    }
    host::pipe& server() { return downloads.front().accept(host::kinds::http); }
    host::pipe& cdn_node() { return downloads.front().accept(host::kinds::cdn); }

    void report_error(const range& block) {
        task().spoil(block);
        bridge().DispatchRanges({1, &block});
    }

    void drag_to(u64 pos) { downloads.front().player()->DragTo(pos); }
    void tick() { engine.advance(tick_ms); }

    // The pipes fetch what they have been given, and ask for nothing.
    void fetch_for(u32 ms, std::initializer_list<stream> streams) {
        constexpr u32 step_ms = 100;
        for (u32 passed = 0; passed < ms; passed += step_ms) {
            engine.advance(step_ms);
            for (const auto& [pipe, speed] : streams) {
                const u64 step_bytes = u64{speed} * step_ms / ms_per_second;
                if (const auto work = pipe.next_work()) pipe.receive({work->pos, std::min(work->length, step_bytes)});
            }
        }
    }

    // Runs `reaction` inside the pipe's next ChangeRanges.
    static void on_next_change(host::pipe& pipe, std::function<void()> reaction) {
        pipe.on_change_ranges = [pending = std::make_shared<std::function<void()>>(std::move(reaction))](host::pipe&) {
            if (const auto now = std::exchange(*pending, nullptr)) now();
        };
    }

    host::task& task() { return downloads.front().task; }
    IDispatcherBridge& bridge() { return *downloads.front().bridge; }
};

} // namespace rangeherd::test
