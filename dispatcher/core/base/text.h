#pragma once

#include <rangeherd/types.h>

#include <concepts>
#include <initializer_list>
#include <type_traits>

namespace rangeherd {

// Prints as an object's address in brackets, with which many log lines begin.
struct addressed {
    const void* object;
};

template <class T>
concept whole_number = std::integral<T> || std::is_enum_v<T>;

// One argument of `concat`. Integers of every width, enumerations and bools print as decimal numbers.
class text_piece {
public:
    text_piece(const char* text) : _text(text) {}
    text_piece(std::string_view text) : _text(text) {}
    text_piece(const std::string& text) : _text(text) {}
    text_piece(const void* pointer) : _kind(kind::pointer), _pointer(pointer) {}
    text_piece(addressed prefix) : _kind(kind::bracketed_pointer), _pointer(prefix.object) {}
    text_piece(double number) : _kind(kind::real), _real(number) {}

    template <whole_number Number>
    text_piece(Number number)
        : _kind(std::is_signed_v<Number> ? kind::signed_number : kind::unsigned_number),
          _number(static_cast<u64>(number)) {}

    void append_to(std::string& out) const;

private:
    enum class kind { text, pointer, bracketed_pointer, real, signed_number, unsigned_number };

    kind _kind = kind::text;
    union {
        std::string_view _text;
        const void* _pointer;
        double _real;
        u64 _number;
    };
};

std::string join_pieces(std::initializer_list<text_piece> pieces);

template <class... Pieces>
std::string concat(const Pieces&... pieces) {
    return join_pieces({text_piece(pieces)...});
}

// The piece followed by as many blanks as fill `width` characters.
std::string left_justified(text_piece piece, std::size_t width);

template <std::integral Number>
std::string num_to_str(Number number) {
    return concat(number);
}

// Upper-case digits, the most significant first.
std::string byte_to_hex(u8 byte);
std::string u32_to_hex(u32 number);

// Changes the ASCII letters only.
std::string to_lower(std::string_view text);

} // namespace rangeherd
