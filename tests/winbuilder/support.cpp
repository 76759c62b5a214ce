/*
 * Gives the window-builder tests one shared FOX application, connecting it to an X display only
 * when DISPLAY is set. It also provides helpers that capture FOX trace output from stderr and make
 * throwaway folders under the machine folder. LayoutTest pairs a BuilderWindow with the builder it
 * owns: the constructor makes the window on the shared application, SetUp points the builder at
 * the fixtures, build parses and builds a layout, and TearDown deletes the window, taking the
 * builder with it.
 */
#include "support.h"

#include "fxwheelfilter.h"
#include "support/fox_app.h"

#include <machine/folder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

FXApp* testApp() {
    return testsupport::processApp<FXWheelFilterApp>("winbuilder-test");
}

FXApp* testAppOnDisplay() {
    // Static, so init and create run once per process however many tests ask, and argc and argv
    // outlive the call.
    static bool connected = false;
    if (std::getenv("DISPLAY") == nullptr) return nullptr;
    if (!connected) {
        static int argc = 1;
        static char name[] = "winbuilder-test";
        static char* argv[] = {name, nullptr};
        testApp()->init(argc, argv);
        testApp()->create();
        connected = true;
    }
    return testApp();
}

std::string dataFolder() {
    return WINBUILDER_TEST_DATA;
}

std::string captureTrace(const std::function<void()>& fn) {
    // The level is raised only while fn runs and the saved level restored afterwards, so later
    // tests keep their own trace level.
    unsigned int saved = fxTraceLevel;
    fxTraceLevel = 3;
    ::testing::internal::CaptureStderr();
    fn();
    std::string text = ::testing::internal::GetCapturedStderr();
    fxTraceLevel = saved;
    return text;
}

TempFolder::TempFolder() {
    std::string pattern = machine::machineFolder() + "/winbuilder-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, which is why the string's own writable buffer is
    // passed.
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    root = made;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a destructor from throwing; a failed removal is ignored.
    std::filesystem::remove_all(root, ec);
}

std::string TempFolder::write(const std::string& relative, const std::string& content) {
    std::filesystem::path full = std::filesystem::path(root) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full.string();
}

std::string TempFolder::folder(const std::string& relative) {
    std::filesystem::path full = std::filesystem::path(root) / relative;
    std::filesystem::create_directories(full);
    return full.string();
}

LayoutTest::LayoutTest() : window(new BuilderWindow(testApp())), builder(window->builder) {}

void LayoutTest::SetUp() {
    builder.init(testApp(), window, 79);
    builder.setBasePath(FXString(dataFolder().c_str()));
}

void LayoutTest::TearDown() {
    delete window;
}

void LayoutTest::build(const std::string& xml) {
    ASSERT_EQ(builder.layout().Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    ASSERT_TRUE(builder.build(window));
}

std::string LayoutTest::buildAndTrace(const std::string& xml, FXint verbosity) {
    builder.verbosity = verbosity;
    return captureTrace([&] { build(xml); });
}
