// The program's resources in its script host window: a load of "res:NAME"
// is answered with the program's resource of that name, through the window's
// host callback and through the engine to a page.
#include "appwindow.h"
#include "cfgtool/log/logged_test.h"
#include "program_fixture.h"

#include <sciter/sciter.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

// The test page's archive (data/res_pages).
extern "C" const unsigned char res_test_pages[];
extern "C" const size_t res_test_pages_size;

namespace {

using json = nlohmann::json;

// Reads the whole icon file as raw bytes; a file that cannot be opened gives an empty string,
// which the first test rejects before any case runs.
std::string iconFile() {
    std::ifstream in(PROGRAM_ICON_FILE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two lowercase hex digits per byte, so the bytes 0x0a 0xff become "0aff"; `digits` holds the two
// digits plus snprintf's terminator. This matches the form of the page's "icon" field.
std::string hex(const std::string& bytes) {
    std::string out;
    char digits[3];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

// The program's host window, its host callback reachable by the test.
class ProbeWindow : public AppWindow {
  public:
    using AppWindow::on_load_data;
};

// SetUp starts the engine and installs its GUI thread before it makes the window and its callback.
// TearDown removes the GUI thread, then shuts the engine down.
class ProgramResourcesTest : public cfgtest::LoggedTest {
  protected:
    void SetUp() override {
        LoggedTest::SetUp();
        ASSERT_TRUE(sciter::application::start(0, nullptr));
        sciter::gui_thread::instance().install();
        window = new ProbeWindow();
        window->setup_callback();
    }
    void TearDown() override {
        sciter::gui_thread::instance().remove();
        sciter::application::shutdown();
        LoggedTest::TearDown();
    }

    // Runs the engine's loop until the window is gone.
    static int run() { return runWatched(sciter::application::run, std::chrono::seconds(60)); }

    ProbeWindow* window = nullptr;
};

TEST_F(ProgramResourcesTest, HostCallbackAnswersResWithTheProgramsResource) {
    const std::string icon = iconFile();
    ASSERT_FALSE(icon.empty());
    struct Case {
        const char* url;
        bool answered;
    };
    // A name matches without regard to case, and a query or fragment after it is ignored. An
    // unknown name, a name without its extension, an empty name or another scheme is not answered.
    const Case cases[] = {
        {"res:yarvocfgtool.png", true},
        {"res:YarvoCfgTool.PNG", true},
        {"res:yarvocfgtool.png?size=32#top", true},
        {"res:yarvocfgtool.png#top", true},
        {"res:nothing.png", false},
        {"res:yarvocfgtool", false},
        {"res:", false},
        {"this://app/yarvocfgtool.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const uint8_t* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(window->on_load_data(c.url, &data, &size), c.answered);
        // The bytes are compared only when the callback answered and gave data.
        if (c.answered && data != nullptr) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), icon);
        }
    }
    // Closing the window first lets the engine's loop end, so run() returns 0 instead of waiting
    // out its limit.
    window->close();
    EXPECT_EQ(run(), 0);
}

TEST_F(ProgramResourcesTest, PageLoadsTheProgramIconAndFailsOnAMissingResource) {
    ASSERT_TRUE(sciter::api()->openArchive(res_test_pages, res_test_pages_size));
    ASSERT_TRUE(window->load_file("this://app/res.htm"));
    EXPECT_EQ(run(), 0);
    const std::string output = log();
    const size_t at = output.find("res-result ");
    ASSERT_NE(at, std::string::npos) << output;
    const size_t start = at + std::string("res-result ").size();
    // The JSON runs from just after "res-result " to the end of that line. With no newline, find
    // returns npos and substr takes the rest of the log.
    const json result = json::parse(output.substr(start, output.find('\n', start) - start));

    const std::string icon = iconFile();
    EXPECT_EQ(result["icon"], hex(icon)) << "the page got the PNG's bytes";
    // The PNG's width, from its header (IHDR, big-endian at byte 16).
    const unsigned width = static_cast<unsigned char>(icon[18]) << 8 | static_cast<unsigned char>(icon[19]);
    // Only bytes 18 and 19 are read, the low half of the four-byte width: 0x00 0x80 there gives
    // 128.
    EXPECT_EQ(result["iconWidth"], width) << "an image of the page shows it";
    // The missing resource's load is refused, and so is its image's width, and the engine logs the
    // failure.
    EXPECT_EQ(result["missing"], "refused");
    EXPECT_EQ(result["missingWidth"], "refused");
    EXPECT_NE(output.find("failed to load res:nothing.png"), std::string::npos) << output;
}

} // namespace
