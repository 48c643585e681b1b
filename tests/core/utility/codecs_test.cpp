/*
 * Checks the text codecs and the identifier conversions against fixed values, mostly at their
 * edges. They treat bad input differently: base64 decodes whatever it can, base32 refuses and logs
 * the reason, and hex keeps the bytes read before the bad pair. Several tests reuse one output
 * buffer across calls to show what a failed call leaves in it.
 */
#include "dispatcher/core/utility/codecs.h"
#include "dispatcher/core/utility/identifiers.h"
#include "platform/socket_address.h"
#include "tests/support/log_capture.h"

#include <rangeherd/plugin.h>

#include <gmock/gmock.h>

namespace rangeherd {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

TEST(codecs, base64_matches_the_rfc_vectors_both_ways) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\0\0"s, "+/8AAA=="},
    };
    for (const auto& [data, text] : vectors) {
        EXPECT_EQ(base64_encode(data), text);
        EXPECT_EQ(base64_decode(text), data);
    }
}

TEST(codecs, base64_decode_survives_any_text) {
    EXPECT_EQ(base64_decode("===="), "");
    // Groups made of padding yield nothing and do not end the decoding. Below, the incomplete
    // group "YmE" is dropped, and four characters outside the alphabet decode as zero bits, giving
    // three zero bytes.
    EXPECT_EQ(base64_decode("Zm9v========Zm9v"), "foofoo");
    EXPECT_EQ(base64_decode("Zm9vYmE"), "foo");
    EXPECT_EQ(base64_decode("\xFF\0!?"s), "\0\0\0"s);
}

TEST(codecs, base32_decodes_whole_groups_of_its_alphabet_only) {
    std::string out = "stale";
    EXPECT_TRUE(base32_decode("", out));
    EXPECT_EQ(out, "");
    // Eight characters make five bytes. The digit 7 stands for 31, five set bits, so eight of them
    // give five 0xFF bytes.
    EXPECT_TRUE(base32_decode("MZXW6YTB77777777", out));
    EXPECT_EQ(out, "fooba\xFF\xFF\xFF\xFF\xFF");

    test::log_capture log;
    out.clear();
    EXPECT_FALSE(base32_decode("MZXW6YTBOI", out));
    // Padding is not in the accepted alphabet. The output already has its full ten bytes by then:
    // the first group decoded, the second left at zero.
    EXPECT_FALSE(base32_decode("MZXW6YTBOI======", out));
    EXPECT_EQ(out, "fooba\0\0\0\0\0"s);
    EXPECT_FALSE(base32_decode("mZXW6YTB", out));
    EXPECT_TRUE(log.contains("value_base32.length(): 10"));
    EXPECT_TRUE(log.contains("invalid value_base32 char: m"));
}

TEST(codecs, hex_is_read_in_pairs_up_to_the_first_bad_one) {
    std::array<u8, 3> bytes{};
    // Three bytes need six digits, so the odd seventh is ignored.
    EXPECT_TRUE(hex_to_bytes(bytes.data(), 3, "00aF9b7"));
    EXPECT_EQ(bytes_to_hex(bytes.data(), 3), "00AF9B");

    // Eight digits would make four bytes, and the call fails without writing. The next one stores
    // 0x55 before it meets "3g", so the other two bytes are still those of the first call.
    EXPECT_FALSE(hex_to_bytes(bytes.data(), 3, "11223344"));
    EXPECT_FALSE(hex_to_bytes(bytes.data(), 3, "553g77"));
    EXPECT_THAT(bytes, ElementsAre(0x55, 0xAF, 0x9B));
}

TEST(codecs, shift_byte_stays_within_eight_bits) {
    // From 2 on the value moves left by n - 1 and keeps its low eight bits: 0xC3 shifted by 1 is
    // 0x186, hence 0x86. Both 0 and 1 give 1.
    const std::pair<u32, int> results[] = {{0, 1}, {1, 1}, {2, 0x86}, {8, 0x80}, {9, 0}, {34, 0}};
    for (const auto& [n, result] : results) EXPECT_EQ(shift_byte(0xC3, n), result) << n;
}

TEST(identifiers, an_id20_goes_to_hex_and_back) {
    const std::string text = "00ff102030405060708090a0b0c0d0e0f0123456";
    std::array<u8, id20_size> id{};
    hex_to_id20(text.c_str(), id.data());

    EXPECT_EQ(id20_to_hex_lower(id.data()), text);
    EXPECT_EQ(id20_string_to_hex(std::string(id.begin(), id.end())), "00FF102030405060708090A0B0C0D0E0F0123456");
    EXPECT_EQ(id20_string_to_hex(std::string(21, 'x')), "");
}

TEST(identifiers, a_short_id20_text_is_filled_with_zeros) {
    std::array<u8, id20_size> id{};
    id.fill(0xEE);
    // The text ends at the embedded zero. "1x" reads as 0x10, the lone "2" as 0x20, and the 0xEE
    // filling shows that the remaining bytes are overwritten.
    hex_to_id20("1x2\0ffff", id.data());
    EXPECT_EQ(id20_to_hex(id.data()), "1020" + std::string(36, '0'));
}

TEST(identifiers, an_iid_is_read_from_its_registry_form_only) {
    EXPECT_EQ(iid_to_text(CLSID_DispatcherMain), "{790987D5-8ACC-4383-9005-E35F0B59F9FD}");

    IID iid;
    EXPECT_TRUE(text_to_iid("{790987d5-8acc-4383-9005-e35f0b59f9fd}", iid));
    for (const char* bad : {"", "00000000-0000-0000-0000-000000000000", "{0000000G-0000-0000-0000-000000000000}",
                            "{00000000+0000-0000-0000-000000000000}"})
        EXPECT_FALSE(text_to_iid(bad, iid)) << bad;
    // The refused texts have left the earlier result in place.
    EXPECT_EQ(iid, CLSID_DispatcherMain);
}

TEST(identifiers, addresses_are_held_in_network_byte_order) {
    sockaddr_in address{};
    address.sin_addr.s_addr = htonl(0xC0A800FE);
    address.sin_port = htons(8080);

    EXPECT_EQ(sockaddr_to_text(address), "192.168.0.254 : 8080");
    EXPECT_EQ(text_to_ip("192.168.0.254"), address.sin_addr.s_addr);
    EXPECT_EQ(text_to_ip("192.168.0.256"), 0xFFFFFFFF);
}

} // namespace
} // namespace rangeherd
