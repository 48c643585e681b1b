#include "dispatcher/core/base/text.h"

#include <sstream>

namespace rangeherd {
namespace {

template <class Value>
std::string streamed(Value value) {
    std::ostringstream stream;
    stream << value;
    return std::move(stream).str();
}

} // namespace

void text_piece::append_to(std::string& out) const {
    switch (_kind) {
    case kind::text: out += _text; break;
    case kind::pointer: out += streamed(_pointer); break;
    case kind::bracketed_pointer: out += '[' + streamed(_pointer) + ']'; break;
    case kind::real: out += streamed(_real); break;
    case kind::signed_number: out += std::to_string(static_cast<i64>(_number)); break;
    case kind::unsigned_number: out += std::to_string(_number); break;
    }
}

std::string join_pieces(std::initializer_list<text_piece> pieces) {
    std::string text;
    for (const text_piece& piece : pieces) piece.append_to(text);
    return text;
}

std::string left_justified(text_piece piece, std::size_t width) {
    std::string text = join_pieces({piece});
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

std::string byte_to_hex(u8 byte) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 0xF]};
}

std::string u32_to_hex(u32 number) {
    std::string text;
    for (const int shift : {24, 16, 8, 0}) text += byte_to_hex(static_cast<u8>(number >> shift));
    return text;
}

std::string to_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

} // namespace rangeherd
