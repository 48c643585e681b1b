/*
 * Checks dispatch_range_queue, first with scripted steps whose outcome is compared as text, then
 * with random steps compared byte by byte with a simple model. The fixture has three pipes with
 * the names A to C, and its helpers turn short texts into queue calls and a walk over the queue
 * back into text. The second fixture adds the model and changes it alongside the queue, so a
 * mistake must occur in both alike to go unseen.
 */
#include "dispatcher/progressive/play/range_iterators.h"
#include "tests/support/plugin_test.h"
#include "tests/support/task_frame.h"

#include <random>

namespace rangeherd::test {
namespace {

// A queue is written in play order: "50-60 80-90:A 40-50!" has an entry that pipe A holds and an error entry.
class range_queue_of_job : public plugin_test {
protected:
    static constexpr u64 bound_end = 100;

    range_queue_of_job() {
        for (data_pipe_wrapper*& pipe : pipes)
            pipe = frame.wrapper_of(frame.create_pipe(frame.task.add_resource(host::kinds::peer)));
    }

    char name_of(const data_pipe_wrapper* pipe) const {
        return static_cast<char>('A' + (std::find(pipes.begin(), pipes.end(), pipe) - pipes.begin()));
    }

    // The iterator type decides what is seen: the sequential one shows held and error entries too,
    // the allocating one leaves them out. The error mark stands before the holder, as in
    // "0-10!:A".
    template <class Iterator = sequential_range_iterator>
    std::string walk(dispatch_range_queue& q) const {
        std::string text;
        for (Iterator entry(q); !entry.is_end(); ++entry) {
            text += (text.empty() ? "" : " ") + text_of(entry->r) + (entry->is_error ? "!" : "");
            if (entry->pipe != nullptr) text += std::string(":") + name_of(entry->pipe);
        }
        return text;
    }

    // Steps such as "A 0-10", "cancel A", "done 0-10", "error 0-10" and "drag 50", with commas between them.
    void apply(dispatch_range_queue& q, const std::string& steps) const {
        std::istringstream in(steps);
        // The verb ends at white space and the object at the comma, so "drag 50, drag 0" gives two
        // steps, and an empty text gives none.
        for (std::string verb, object; in >> verb && std::getline(in >> std::ws, object, ',');) {
            if (verb == "cancel") {
                q.cancel_pipe(pipe_named(object));
            } else if (verb == "done") {
                q.range_done(one_range(object));
            } else if (verb == "error") {
                q.insert_error_range(one_range(object));
            } else if (verb == "drag") {
                q.set_priority_pos(std::stoull(object));
            } else {
                q.assign_range_to(one_range(object), pipe_named(verb));
            }
        }
    }

    // A letter outside A to C makes at() throw; the cast turns a difference below zero into a
    // large index, such as 239 for '0'.
    data_pipe_wrapper* pipe_named(const std::string& name) const { return pipes.at(static_cast<u8>(name[0] - 'A')); }

    task_frame frame{add_download(bound_end).task};
    std::array<data_pipe_wrapper*, 3> pipes{};
};

TEST_F(range_queue_of_job, splits_and_merges_its_entries) {
    struct row {
        const char *about, *needed, *steps, *after;
    };
    // With "drag 50" the entry 40-60 is cut at 50, and the walk starts there, goes on to 80-100
    // and wraps to 40-50. After "drag 20, done 20-30" the start has lost its entry, so it passes
    // to 40-50, and 0-10 comes last. A second report of an error leaves the holder of 0-10 in
    // place and adds just 10-20.
    const row rows[] = {
        {"a drag splits, and the walk wraps", "40-60 80-100", "drag 50", "50-60 80-100 40-50"},
        {"a drag into a gap", "40-60 80-100", "drag 70", "80-100 40-60"},
        {"a drag before all entries", "40-60 80-100", "drag 30", "40-60 80-100"},
        {"a drag beyond all entries", "40-60 80-100", "drag 120", "40-60 80-100"},
        {"the old start merges forwards only", "40-60", "drag 50, drag 0", "40-50 50-60"},
        {"a take from the middle", "40-60", "A 45-50", "40-45 45-50:A 50-60"},
        {"touching takes merge", "40-60", "A 45-50, A 50-60", "40-45 45-60:A"},
        {"a take keeps the start in place", "0-60", "drag 20, A 30-40", "20-30 30-40:A 40-60 0-20"},
        {"a take over the pipe's own entry", "0-60", "A 20-30, A 10-50", "0-10 10-50:A 50-60"},
        {"nothing merges across a gap", "0-10 20-30", "A 0-30", "0-10:A 20-30:A"},
        {"nor when it is freed", "0-10 20-30", "A 0-30, cancel A", "0-10 20-30"},
        {"nor across the start", "0-60", "drag 30, A 20-40, cancel A", "30-60 0-30"},
        {"a cancel closes the holes", "40-60", "A 45-50, B 55-60, cancel A", "40-55 55-60:B"},
        {"data splits an entry", "40-60", "A 40-60, done 45-55", "40-45:A 55-60:A"},
        {"the start moves on with the data", "0-10 20-30 40-50", "drag 20, done 20-30", "40-50 0-10"},
        {"and wraps at the end", "0-10 20-30", "drag 20, done 20-30", "0-10"},
        {"an error displaces ordinary entries", "0-15 18-40", "A 0-15, error 10-20", "0-10:A 10-20! 20-40"},
        {"errors stay apart", "", "error 0-10, error 10-20", "0-10! 10-20!"},
        {"an error told twice is there once", "", "error 0-10, A 0-10, error 0-20", "0-10!:A 10-20!"},
        {"and goes with its repair", "50-60", "error 0-10, error 0-10, done 0-10", "50-60"},
        {"empty ranges change nothing", "0-10", "error 5-5, done 5-5", "0-10"},
    };
    for (const row& each : rows) {
        dispatch_range_queue q;
        q.init({0, bound_end}, queue(each.needed), 0);
        apply(q, each.steps);
        EXPECT_EQ(walk(q), each.after) << each.about;
    }
}

TEST_F(range_queue_of_job, offers_free_entries_in_a_window_that_wraps) {
    dispatch_range_queue q;
    q.init(one_range("5-100"), queue("10-20 40-60 70-100"), 80);
    // From the start at 80 there are 20 positions to the end of the bounds, so the other 10 of the
    // 30 come from their beginning at 5.
    q.set_valid_download_range(30);
    apply(q, "A 80-90, error 40-50");
    EXPECT_EQ(text_of(q.get_can_download_range()), "5-15 80-100");
    // The window does not cut this walk: 50-60 and 70-80 lie outside it and still appear. What is
    // missing is 80-90, which A holds, and 40-50, which is in error.
    EXPECT_EQ(walk<allocate_iterator>(q), "90-100 10-20 50-60 70-80");

    apply(q, "A 0-100");
    EXPECT_EQ(walk<allocate_iterator>(q), "");
    apply(q, "done 0-100");
    EXPECT_TRUE(q.is_finished());
    EXPECT_TRUE(q.get_can_download_range().empty());
}

// The same job as one character for each byte.
class queue_against_bitmap : public range_queue_of_job {
protected:
    static constexpr char done = ' ';
    static constexpr char unheld = '.';

    struct bitmap {
        std::string holders = std::string(bound_end, unheld);
        std::string errors = std::string(bound_end, ' ');

        void mark(u64 pos, char holder, bool is_error) {
            holders[static_cast<std::size_t>(pos)] = holder;
            errors[static_cast<std::size_t>(pos)] = is_error ? '!' : ' ';
        }
        bool is_error(u64 pos) const { return errors[static_cast<std::size_t>(pos)] == '!'; }
    };

    // By way of the walk, which must therefore meet every byte once.
    bitmap bitmap_of(dispatch_range_queue& q) const {
        // Starts with all bytes done, so those that the walk passes over count as fetched.
        bitmap seen{std::string(bound_end, done)};
        for (sequential_range_iterator entry(q); !entry.is_end(); ++entry) {
            EXPECT_FALSE(entry->r.empty());
            for (u64 pos = entry->r.pos; pos < entry->r.end(); ++pos) {
                // A byte that is no longer `done` here has been met before, and at() throws for
                // one beyond the end.
                EXPECT_EQ(seen.holders.at(static_cast<std::size_t>(pos)), done);
                seen.mark(pos, entry->pipe != nullptr ? name_of(entry->pipe) : unheld, entry->is_error);
            }
        }
        return seen;
    }

    // As a pipe does it: the free bytes inside `wanted`, assigned in the middle of a walk.
    void take(dispatch_range_queue& q, bitmap& model, const range& wanted, data_pipe_wrapper* pipe) const {
        // The assignment changes the queue under the running iterator, which must still go on to
        // the following free entries without leaving one out.
        for (allocate_iterator entry(q); !entry.is_end(); ++entry) {
            const range part = range_intersect(entry->r, wanted);
            if (!part.empty()) q.assign_range_at(entry.position(), pipe, part);
        }
        for (auto pos = static_cast<std::size_t>(wanted.pos); pos < wanted.end(); ++pos) {
            if (model.holders[pos] == unheld && !model.is_error(pos)) model.holders[pos] = name_of(pipe);
        }
    }

    void random_step(dispatch_range_queue& q, bitmap& model, std::mt19937& dice) const {
        const std::size_t start = dice() % bound_end;
        // A start of 95 with a drawn length of 12 is cut to 5, so the range stays within the job
        // and has at least one byte.
        const range r{start, std::min<u64>(1 + dice() % 12, bound_end - start)};
        data_pipe_wrapper* pipe = pipes[dice() % pipes.size()];
        switch (dice() % 8) {
        case 0:
            q.cancel_pipe(pipe);
            std::replace(model.holders.begin(), model.holders.end(), name_of(pipe), unheld);
            return;
        case 1:
            q.set_priority_pos(start);
            // Without a needed byte from `start` on, the walk wraps or is empty, and its first
            // entry is not checked.
            if (const std::size_t next = model.holders.find_first_not_of(done, start); next != std::string::npos) {
                EXPECT_EQ(sequential_range_iterator(q)->r.pos, next);
            }
            return;
        case 2:
            q.insert_error_range(r);
            for (u64 pos = r.pos; pos < r.end(); ++pos) {
                // A done byte becomes needed again, and a held one loses its holder; bytes already
                // in error stay as they are.
                if (!model.is_error(pos)) model.mark(pos, unheld, true);
            }
            return;
        case 3:
        case 4:
            q.range_done(r);
            for (u64 pos = r.pos; pos < r.end(); ++pos) model.mark(pos, done, false);
            return;
        default: take(q, model, r, pipe);
        }
    }
};

TEST_F(queue_against_bitmap, never_loses_or_invents_a_byte) {
    for (u32 seed = 1; seed <= 300; ++seed) {
        std::mt19937 dice(seed);
        dispatch_range_queue q;
        q.init({0, bound_end}, queue("0-100"), 0);
        bitmap model;
        for (int step = 0; step < 100; ++step) {
            random_step(q, model, dice);
            const bitmap seen = bitmap_of(q);
            EXPECT_EQ(seen.holders, model.holders);
            EXPECT_EQ(seen.errors, model.errors);
            // The walk may begin anywhere, but the stored entries stay in order of position.
            EXPECT_TRUE(std::is_sorted(q.entries().begin(), q.entries().end(),
                                       [](const auto& a, const auto& b) { return a.r.pos < b.r.pos; }));
            // Stops at the first step that fails, also when the failed check is inside a helper,
            // since later steps would compare a queue and a model that have already parted.
            ASSERT_FALSE(HasFailure()) << "seed " << seed << ", step " << step;
        }
    }
}

} // namespace
} // namespace rangeherd::test
