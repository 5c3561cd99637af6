#pragma once
// Text, failures and numbers as the program has them: UTF-8 text, failures as exceptions that
// carry what the user reads, and the conversion between text and integers.

#include <stdexcept>
#include <string>

// Text, in UTF-8. A device's path is the system's own bytes, which are UTF-8 nearly always.
using String = std::string;

// Base of every failure the program reports to its user: the message is what the user reads.
class Exception : public std::runtime_error {
public:
    explicit Exception(const String& message) : std::runtime_error(message) {}
    String Message() const { return what(); }
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Leading spaces, an optional sign, then decimal digits or hexadecimal digits after "$" or "0x";
// the value must fit a signed 32-bit integer. Anything else raises EConvertError with
// "'<text>' is not a valid integer value".
int StrToInt(const String& text);

String IntToStr(long long value);
