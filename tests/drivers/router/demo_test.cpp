// The demo: the router's collections as the HID class sees them, then a
// short stroke and what Windows and each vendor channel received.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    EXPECT_EQ(pclose(pipe), 0);
    return out;
}

TEST(Demo, ShowsTheCollectionsAndTheStroke)
{
    const std::string out = run(YARVO_DEMO_BINARY);
    for (const char* expected : {
             "6 top-level collections",
             "usage page 0x000D usage 0x02",
             "report 0x01  input 10",
             "report 0xEE  input 17  output 17",
             "report 0xEF  input 11  output 17",
             "Windows received",
             "pen  01 11",
             "control channel",
             "EE 01 0A 01 11",
             "Wintab channel",
             "EE 02 02 01 01",
         })
        EXPECT_NE(out.find(expected), std::string::npos) << "missing: " << expected << "\n" << out;
}

} // namespace
