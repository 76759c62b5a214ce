// Bytes from text such as "EE 02 00": pairs of hexadecimal digits, spaces
// between them optional.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<uint8_t> hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    unsigned value = 0;
    int n = 0;
    for (const char* p = text.c_str(); std::sscanf(p, "%2x%n", &value, &n) == 1; p += n)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

} // namespace testsupport
