/*
 * Checks an output that copies what is written into a mirror file and then hands it to the output
 * it wraps. The recording output notes each call as text, so a test can compare what reached the
 * file with what was passed on. Clipping, a missing size and a forbidden product make the two
 * differ. Settings are changed before the helper is made.
 */
#include "dispatcher/core/utility/data_output_helper.h"
#include "tests/support/invariants.h"
#include "tests/support/log_capture.h"
#include "tests/support/plugin_test.h"
#include "tests/support/scratch_folder.h"

namespace rangeherd {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

struct recording_output : data_output {
    u64 size = 0;
    std::vector<std::string> calls;

    void write(const range& where, const char* data, u32 length) override {
        calls.push_back(concat(where.pos, ":", std::string_view(data, length)));
    }
    void on_write_skipped(const range& where) override { calls.push_back(concat(where.pos, " skipped")); }
    bool is_producing() const override { return true; }
    std::string name() const override { return "recording"; }
    u64 file_size() const override { return size; }
};

class output_mirror : public test::plugin_test {
protected:
    output_mirror() { start(); }

    data_output_helper mirror_of(u64 size, u64 offset = 0) { return {inner, folder.path_of("film."), size, offset}; }
    std::string mirrored() const { return folder.read("film.helper.cmp"); }

    // Takes a temporary helper, which is destroyed at the end of the statement, so a following
    // helper or read finds the file released. Here output is a named lvalue, so the call goes to
    // the overload below and does not recurse.
    static void write(data_output&& output, u64 pos, std::string_view bytes) { write(output, pos, bytes); }
    static void write(data_output& output, u64 pos, std::string_view bytes) {
        output.write({pos, bytes.size()}, bytes.data(), static_cast<u32>(bytes.size()));
    }

    test::scratch_folder folder;
    recording_output inner;
};

TEST_F(output_mirror, holds_each_write_at_its_offset_and_passes_it_on) {
    engine.settings.set("data_output_helper", "flush_size", 3);
    test::log_capture log;
    data_output_helper helper = mirror_of(8, 5'000'000'000);
    // Position 5'000'000'005 less the offset lands at byte 5 of the mirror. The bytes 2 to 4 are
    // never written and read as zeros.
    write(helper, 5'000'000'005, "xyz");
    write(helper, 5'000'000'000, "ab");

    EXPECT_EQ(mirrored(), "ab\0\0\0xyz"s);
    EXPECT_THAT(inner.calls, ElementsAre("5000000005:xyz", "5000000000:ab"));
    EXPECT_TRUE(helper.is_producing());
    const std::string mirror = folder.path_of("film.helper.cmp");
    EXPECT_THAT(log.lines, testing::Contains(
                               testing::Field(&test::log_capture::line::text, "create map: " + mirror + " success")));
}

TEST_F(output_mirror, a_write_past_the_end_is_clipped_in_the_mirror_only) {
    const std::string long_run(100'000, 'x');
    data_output_helper helper = mirror_of(4);
    write(helper, 2, long_run);
    // This position is 2 to the power of 32. Cut to 32 bits it would be 0, and "far" would show up
    // at the start of the mirror.
    write(helper, 0x1'0000'0000, "far");

    EXPECT_EQ(mirrored(), "\0\0xx"s);
    EXPECT_THAT(inner.calls, ElementsAre("2:" + long_run, "4294967296:far"));
}

TEST_F(output_mirror, an_old_file_is_kept_only_when_its_size_fits) {
    write(mirror_of(4), 0, "ab");
    write(mirror_of(4), 2, "cd");
    EXPECT_EQ(mirrored(), "abcd");

    // A size of 3 does not match the old file of 4 bytes, so the mirror starts again from zeros
    // and "abcd" is gone.
    write(mirror_of(3), 2, "e");
    EXPECT_EQ(mirrored(), "\0\0e"s);
}

TEST_F(output_mirror, starts_once_the_inner_output_knows_the_size) {
    test::log_capture log;
    data_output_helper helper = mirror_of(0);
    write(helper, 0, "ab");
    EXPECT_TRUE(log.contains("no file map perhaps because of no file size"));

    // The mirror can be made from the second write on. The first write is not caught up, so its
    // two bytes stay zero, though the inner output got both.
    inner.size = 4;
    write(helper, 2, "cd");
    EXPECT_EQ(mirrored(), "\0\0cd"s);
    EXPECT_THAT(inner.calls, ElementsAre("0:ab", "2:cd"));
}

TEST_F(output_mirror, a_forbidden_product_is_mirrored_and_not_written) {
    engine.settings.set("data_output_helper", "forbid_product", 1);
    data_output_helper helper = mirror_of(2);
    write(helper, 0, "ab");

    EXPECT_EQ(mirrored(), "ab");
    EXPECT_THAT(inner.calls, ElementsAre("0 skipped"));
    // The inner output still says that it produces; the setting overrides its answer.
    EXPECT_FALSE(helper.is_producing());
}

TEST_F(output_mirror, what_cannot_be_mirrored_is_a_broken_invariant) {
    test::log_capture log;
    // Three causes in turn: a write before the mirror's offset, a size that needs more than 32
    // bits, and a folder that does not exist.
    EXPECT_BROKEN_INVARIANT(write(mirror_of(4, 1), 0, "a"), "_file_offset <= pos not true");
    EXPECT_BROKEN_INVARIANT(write(mirror_of(0x1'0000'0000), 0, "a"), "high == 0 not true");
    EXPECT_BROKEN_INVARIANT(write(data_output_helper(inner, folder.path_of("missing/"), 4, 0), 0, "a"), "false not");
    // The Windows build's regular expressions have no brackets.
    EXPECT_THAT(log.lines.back().text, testing::AllOf(testing::StartsWith("["), testing::HasSubstr("]create file: "),
                                                      testing::HasSubstr("helper.cmp error code: ")));
    // The invariant breaks before the write is passed on, so the inner output sees none of the
    // three.
    EXPECT_TRUE(inner.calls.empty());
}

} // namespace
} // namespace rangeherd
