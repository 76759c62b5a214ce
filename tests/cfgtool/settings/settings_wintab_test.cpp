// The target display a save writes is the one the Wintab library, loaded in
// the same process as drawing programs load it, maps a system context to.
#include "settings_fixture.h"
#include "settingsdoc.h"

#include "support/display.h"

#include <machine/desktop.h>
#include <wintab.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

using testing::HasSubstr;

namespace {

class SettingsAndWintab : public cfgtest::SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        machine::Desktop::instance().setDisplays(
            {testsupport::display("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true),
             testsupport::display("\\\\.\\DISPLAY2", 1920, 0, 3200, 1024)});
        installGlobalCopy();
        service.loadConfig();
    }
    void TearDown() override {
        machine::Desktop::instance().reset();
        SettingsTest::TearDown();
    }
    void saveTargetDisplay(const char* name) {
        tinyxml2::XMLDocument* document = service.settingsDocument.get();
        setElementText({findOrCreateElement(document, "TargetDisplay", nullptr), document}, name);
        service.saveConfig();
        posted();
    }
    // Opens and closes a system context of 1280x1024 screen pixels through
    // the library's exports and returns what the library logged.
    std::string openSystemContext(HMODULE module) {
        auto open = reinterpret_cast<HCTX(WINAPI*)(HWND, LPLOGCONTEXTA, BOOL)>(
            reinterpret_cast<void*>(GetProcAddress(module, "WTOpenA")));
        auto close =
            reinterpret_cast<BOOL(WINAPI*)(HCTX)>(reinterpret_cast<void*>(GetProcAddress(module, "WTClose")));
        EXPECT_NE(open, nullptr);
        EXPECT_NE(close, nullptr);
        if (open == nullptr || close == nullptr)
            return std::string();
        LOGCONTEXTA lc;
        std::memset(&lc, 0, sizeof lc);
        lc.lcOptions = CXO_SYSTEM;
        lc.lcInExtX = lc.lcOutExtX = 17920;
        lc.lcInExtY = lc.lcOutExtY = 10240;
        lc.lcSysExtX = 1280;
        lc.lcSysExtY = 1024;
        log();
        HCTX context = open(nullptr, &lc, FALSE);
        EXPECT_NE(context, nullptr);
        if (context != nullptr)
            close(context);
        return log();
    }
};

TEST_F(SettingsAndWintab, LibraryMapsToTheDisplayTheSaveWrote) {
    HMODULE module = LoadLibraryA("wintab32.dll");
    ASSERT_NE(module, nullptr);

    saveTargetDisplay("\\\\.\\DISPLAY2");
    std::string lines = openSystemContext(module);
    EXPECT_THAT(lines, HasSubstr("targetDisplay: \\\\.\\DISPLAY2\n"));
    EXPECT_THAT(lines, HasSubstr("rcDisplay: 1920:0 - 3200:1024\n"));
    EXPECT_THAT(lines, HasSubstr("wintab_context is system context\n"));

    // The next save is read by the next open, without a restart.
    saveTargetDisplay("\\\\.\\DISPLAY1");
    lines = openSystemContext(module);
    EXPECT_THAT(lines, HasSubstr("targetDisplay: \\\\.\\DISPLAY1\n"));
    EXPECT_THAT(lines, HasSubstr("wintab_context is digitizing context\n"));

    EXPECT_TRUE(FreeLibrary(module));
}

} // namespace
