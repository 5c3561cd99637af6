/*
 * Converts between text and int. ParseInt accepts leading spaces, a sign and decimal or "$"/"0x"
 * hexadecimal digits, and returns nothing for anything else. StrToInt turns that empty result into
 * EConvertError.
 */
#include "sysutils.h"

#include <limits>
#include <optional>
#include <string_view>

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<int> ParseInt(std::string_view s) {
    while (s.starts_with(' ')) s.remove_prefix(1);
    bool negative = false;
    if (s.starts_with('+') || s.starts_with('-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.starts_with('$')) {
        base = 16;
        s.remove_prefix(1);
    } else if (s.starts_with("0x") || s.starts_with("0X")) {
        base = 16;
        s.remove_prefix(2);
    }
    // Empty text, or a sign or prefix with no digits after it, is refused.
    if (s.empty()) return std::nullopt;

    // A negative number may reach one more than INT_MAX, so "-2147483648" parses but "2147483648"
    // fails. Checking after each digit keeps the value within long long.
    const long long limit = (long long)std::numeric_limits<int>::max() + (negative ? 1 : 0);
    long long value = 0;
    for (const char c : s) {
        const int digit = DigitValue(c);
        if (digit < 0 || digit >= base) return std::nullopt;
        value = value * base + digit;
        if (value > limit) return std::nullopt;
    }
    return int(negative ? -value : value);
}

}  // namespace

int StrToInt(const String& text) {
    if (const auto value = ParseInt(text)) return *value;
    throw EConvertError("'" + text + "' is not a valid integer value");
}

String IntToStr(long long value) {
    return std::to_string(value);
}
