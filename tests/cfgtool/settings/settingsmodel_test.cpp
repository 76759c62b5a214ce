// The settings file: which copy is loaded, the installed defaults, and what
// a save writes to the file, to the registry and to the device worker.
#include "settings_faults.h"
#include "settings_fixture.h"
#include "settingsdoc.h"
#include "settingsmodel.h"

#include <fxfatalexception.h>
#include <tinyxml2.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using testing::HasSubstr;
using testing::Not;
using testsupport::readFile;
using testsupport::writeFile;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// Setting or reading a value goes through findOrCreateElement, so naming a missing element also
// adds it to the service's document.
class SettingsModel : public cfgtest::SettingsTest {
  protected:
    XMLDocument* document() { return service.settingsDocument.get(); }
    void set(const char* name, const std::string& text) {
        setElementText({findOrCreateElement(document(), name, nullptr), document()}, FXString(text.c_str()));
    }
    std::string text(const char* name) {
        return elementText({findOrCreateElement(document(), name, nullptr), document()}).text();
    }
    // A loaded document, from a user copy that holds `marker`.
    void loadUserCopy(const std::string& marker = "user") {
        // The per-user copy holds a Marker and a TargetDisplay. It is loaded, and log() is then
        // drained, so later log() calls show only what the test itself causes.
        writeFile(userCopy(), "<?xml version=\"1.0\"?>\n<Settings>\n<Marker>" + marker +
                                  "</Marker>\n<TargetDisplay>\\\\.\\DISPLAY1</TargetDisplay>\n</Settings>\n");
        service.loadConfig();
        log();
    }
};

// Has a declaration but no root element, which the loader treats as unloadable.
const char* const kDeclarationOnly = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const char* const kUserCopy = "<Settings><Marker>user</Marker></Settings>";
const char* const kGlobalCopy = "<Settings><Marker>global</Marker></Settings>";

TEST_F(SettingsModel, LoadsTheUserCopyOrElseTheGlobalOne) {
    struct Case {
        const char* name;
        const char* user;   // null: no user copy
        const char* global; // null: no global copy
        const char* loaded; // the marker of the copy loaded; null: the load throws
    };
    // The user copy wins when it parses and has a root. An empty, rootless or malformed user copy
    // falls back to the global copy. When the global copy is missing or unloadable too, the load
    // throws. The failing cases come after the loading ones, so a document is already in memory to
    // check that it is kept.
    const Case cases[] = {
        {"user copy", kUserCopy, kGlobalCopy, "user"},
        {"no user copy", nullptr, kGlobalCopy, "global"},
        {"user copy without a root element", kDeclarationOnly, kGlobalCopy, "global"},
        {"empty user copy", "", kGlobalCopy, "global"},
        {"user copy not well formed", "<Settings><Marker>user</Settings>", kGlobalCopy, "global"},
        {"neither copy", nullptr, nullptr, nullptr},
        {"global copy without a root element", kDeclarationOnly, kDeclarationOnly, nullptr},
        {"global copy not well formed", nullptr, "<Settings>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both copies are removed each round so a file from an earlier case cannot take part.
        std::remove(userCopy().c_str());
        std::remove(globalCopy().c_str());
        if (c.user != nullptr)
            writeFile(userCopy(), c.user);
        if (c.global != nullptr)
            writeFile(globalCopy(), c.global);
        log();
        if (c.loaded == nullptr) {
            XMLDocument* before = document();
            try {
                service.loadConfig();
                ADD_FAILURE() << "loaded without a loadable copy";
            } catch (const FXFatalException& e) {
                // Every failure, whatever its cause, reports the global load.
                EXPECT_STREQ(e.what(), "load global config failed");
            }
            EXPECT_EQ(document(), before) << "the document in memory is kept";
            ASSERT_NE(document(), nullptr);
        } else {
            service.loadConfig();
            ASSERT_NE(document(), nullptr);
            EXPECT_EQ(text("Marker"), c.loaded);
        }
        const std::string lines = log();
        // A user copy that exists is always tried, even when it is empty. The global copy is read
        // only when the user copy did not load.
        if (c.user != nullptr)
            EXPECT_THAT(lines, HasSubstr("loading user config file " + userCopy() + "\n"));
        else
            EXPECT_THAT(lines, Not(HasSubstr("loading user config file")));
        if (c.loaded != nullptr && std::string(c.loaded) == "user")
            EXPECT_THAT(lines, Not(HasSubstr("loading global config file")));
        else
            EXPECT_THAT(lines, HasSubstr("loading global config file " + globalCopy() + "\n"));
    }
}

TEST_F(SettingsModel, PerUserFolderIsMadeAndBecomesTheCurrentFolder) {
    // SetUp removed AppData, so the first call has to create the folder. The second call finds it
    // and gives the same path.
    ASSERT_FALSE(exists(userFolder()));
    EXPECT_EQ(std::string(userConfigFolder(nullptr).text()), userFolder());
    EXPECT_TRUE(exists(userFolder()));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), userFolder());
    EXPECT_EQ(std::string(userConfigFolder(nullptr).text()), userFolder()); // already there
}

TEST_F(SettingsModel, WithoutApplicationDataFolderNothingProceeds) {
    // The load runs before the switch is turned on, so saveConfig has a document to work with.
    installGlobalCopy();
    service.loadConfig();
    settingsfaults::failAppData(true);
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // Each of the three throws the same runtime_error, so nothing is posted and no user copy is
    // written.
    const Case cases[] = {
        {"userConfigFolder", [] { userConfigFolder(nullptr); }},
        {"loadConfig", [this] { service.loadConfig(); }},
        {"saveConfig", [this] { service.saveConfig(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "went on without a folder";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "get APPDATA failed");
        }
    }
    EXPECT_TRUE(posted().empty());
    EXPECT_FALSE(exists(userCopy()));
}

TEST_F(SettingsModel, InstalledGlobalCopyHoldsEverySettingAndShowsTheWindowFirst) {
    installGlobalCopy();
    service.loadConfig();
    XMLElement* root = document()->RootElement();
    // Each setting the worker reads must be present in the defaults. Otherwise reading it would
    // create it with an "element not found" warning, which the last check rules out.
    const char* const settings[] = {"Language",
                                    "AutoStart",
                                    "StartMinimize",
                                    "TargetDisplay",
                                    "TouchFlags",
                                    "WindowsInkEnabled",
                                    "TabletRotation",
                                    "PressureDamping",
                                    "PressureDampingMaxValue",
                                    "PressureMaxValue",
                                    "CalibrationValid",
                                    "PenType",
                                    "PressureRatio",
                                    "ExtendedPressureValue"};
    for (const char* name : settings)
        EXPECT_NE(root->FirstChildElement(name), nullptr) << name;
    for (const char* name : {"Source", "Target"})
        EXPECT_NE(root->FirstChildElement("Calibration")->FirstChildElement(name), nullptr) << name;
    XMLElement* buttons = root->FirstChildElement("Buttons");
    ASSERT_NE(buttons, nullptr);
    for (int slot = 0; slot < BUTTON_SLOT_COUNT; ++slot) {
        const std::string name = "Button" + std::to_string(slot);
        XMLElement* button = buttons->FirstChildElement(name.c_str());
        ASSERT_NE(button, nullptr) << name;
        // Each slot's type attribute must name an entry of buttonFunctionTable.
        EXPECT_NE(findFunctionByText(buttonFunctionTable, button->Attribute("type")), nullptr) << name;
    }
    EXPECT_EQ(text("StartMinimize"), "False");
    EXPECT_EQ(elementIntValue({root->FirstChildElement("Language"), document()}), 0);

    // Applied as the worker applies it: a straight pressure curve, the
    // calibration off, and the defaults' functions in their slots.
    DigitizerConfig config;
    // The document is passed as text, as the worker receives it. A midpoint of 0.5, 0.5 means a
    // straight pressure curve.
    service.applyDigitizerConfig(documentText(document()), config);
    EXPECT_DOUBLE_EQ(config.pressureCurve.points[1].x, 0.5);
    EXPECT_DOUBLE_EQ(config.pressureCurve.points[1].y, 0.5);
    EXPECT_EQ(config.calibrationValid, 0);
    EXPECT_EQ(config.pressureMaxValue, 0);
    EXPECT_EQ(config.extendedPressureValue, 8192);
    EXPECT_EQ(config.buttons[BUTTON_SLOT_PEN_BARREL].functionId, FUNCTION_MOUSE_RIGHT_CLICK);
    EXPECT_THAT(log(), Not(HasSubstr("element not found")));
}

TEST_F(SettingsModel, RunValueFollowsAutoStartOnEverySave) {
    struct Case {
        const char* autoStart; // null: no AutoStart element
        bool runValue;
    };
    // The same reading rules as elementBoolValue. Only a true reading writes the quoted program
    // path; every other case must remove the value.
    const Case cases[] = {
        {"TRUE", true},   {"true", true}, {"True", true},   {"1", false},
        {"False", false}, {"", false},    {" true", false}, {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoStart != nullptr ? c.autoStart : "(none)");
        loadUserCopy();
        if (c.autoStart != nullptr)
            set("AutoStart", c.autoStart);
        // A stale value is planted first, so a false case proves the save deletes the value rather
        // than just not writing it.
        setRegistryText(RUN_KEY_PATH, RUN_VALUE_NAME, "\"stale\"");
        service.saveConfig();
        const auto value = registryText(RUN_KEY_PATH, RUN_VALUE_NAME);
        if (c.runValue)
            EXPECT_EQ(value, "\"" + programPath() + "\"");
        else
            EXPECT_FALSE(value.has_value()) << *value;
        // Drains the body each save posts, so the later size checks count only their own save.
        posted();
    }
    // A missing element is created and goes into the next save.
    service.saveConfig();
    // The last case left AutoStart missing; the save created it empty, and an empty value reads
    // false, so the Run value stays absent below.
    EXPECT_THAT(readFile(userCopy()), HasSubstr("<AutoStart"));
    // A missing value is no error.
    service.saveConfig();
    EXPECT_FALSE(registryText(RUN_KEY_PATH, RUN_VALUE_NAME).has_value());
}

TEST_F(SettingsModel, ProgramPathThatDoesNotFitIsNeverWrittenCut) {
    loadUserCopy();
    set("AutoStart", "True");
    // A path longer than MAX_PATH makes the fake report ERROR_INSUFFICIENT_BUFFER. The save must
    // log the failure and skip the Run value rather than store a cut path, while the file and the
    // post still go ahead.
    settingsfaults::setProgramPath("/" + std::string(MAX_PATH + 20, 'p'));
    service.saveConfig();
    EXPECT_FALSE(registryText(RUN_KEY_PATH, RUN_VALUE_NAME).has_value());
    EXPECT_THAT(log(), HasSubstr("get module file name failed"));
    EXPECT_EQ(posted().size(), 1u); // the rest of the save went on
}

TEST_F(SettingsModel, TargetDisplayIsStoredInTheRegistryCutTo259Characters) {
    struct Case {
        size_t length;
        size_t stored;
    };
    // The registry keeps at most 259 characters, one less than MAX_PATH. For example, a
    // 300-character name stores its first 259. A length of 0 stores an empty value, which
    // registryText still returns.
    const Case cases[] = {{0, 0}, {12, 12}, {258, 258}, {259, 259}, {260, 259}, {300, 259}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        loadUserCopy();
        std::string name;
        // The letters cycle through the alphabet, so a cut at any place would show as a mismatch.
        for (size_t i = 0; i < c.length; ++i)
            name.push_back(static_cast<char>('a' + i % 26));
        set("TargetDisplay", name);
        service.saveConfig();
        EXPECT_EQ(registryText(GENERAL_KEY_PATH, TARGET_DISPLAY_VALUE_NAME), name.substr(0, c.stored));
        // The file keeps the whole text.
        XMLDocument saved;
        ASSERT_EQ(saved.LoadFile(userCopy().c_str()), tinyxml2::XML_SUCCESS);
        EXPECT_EQ(elementText({saved.RootElement()->FirstChildElement("TargetDisplay"), &saved}),
                  name.c_str());
        posted();
    }
}

// With the General key deleted, the save does not recreate it. It skips the target display without
// logging a failure, while the Run value is still written and one body is still posted.
TEST_F(SettingsModel, KeysThatDoNotOpenAreSkippedAndTheSaveGoesOn) {
    loadUserCopy();
    set("AutoStart", "True");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velkorin\\YarvoCfgTool", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(key, "General"), ERROR_SUCCESS);
    RegCloseKey(key);
    service.saveConfig();
    EXPECT_FALSE(
        registryText(GENERAL_KEY_PATH, TARGET_DISPLAY_VALUE_NAME).has_value()); // not made by the save
    EXPECT_EQ(registryText(RUN_KEY_PATH, RUN_VALUE_NAME), "\"" + programPath() + "\"");
    EXPECT_EQ(posted().size(), 1u);
    EXPECT_THAT(log(), Not(HasSubstr("failed")));
}

TEST_F(SettingsModel, PostedTextIsTheSavedDocument) {
    loadUserCopy();
    set("TabletRotation", "2");
    service.saveConfig();
    const std::vector<FXNotificationBody> bodies = posted();
    ASSERT_EQ(bodies.size(), 1u);
    // One apply-config body whose data words are all zero and whose text equals the saved file
    // byte for byte.
    EXPECT_EQ(bodies[0].type, COMMAND_APPLY_CONFIG);
    for (int word : bodies[0].data)
        EXPECT_EQ(word, 0);
    const std::string file = readFile(userCopy());
    EXPECT_EQ(std::string(bodies[0].text.text()), file);
    EXPECT_THAT(file, HasSubstr("<TabletRotation>2</TabletRotation>"));
    EXPECT_THAT(file, HasSubstr("\n    <")); // the indented form
    // The save writes a temporary file beside the copy and moves it over the copy, so none may be
    // left after a save that succeeds.
    EXPECT_FALSE(exists(userCopy() + ".new"));
}

TEST_F(SettingsModel, WriteProtectedUserCopyKeepsItsContentWhileRegistryAndWorkerFollow) {
    loadUserCopy();
    const std::string before = readFile(userCopy());
    // With the copy read-only, the save logs error 5, leaves the file and no temporary behind, yet
    // the registry and the worker still get the new display. The attribute is cleared at the end
    // so the folder can be removed later.
    ASSERT_TRUE(SetFileAttributesA(userCopy().c_str(), FILE_ATTRIBUTE_READONLY));
    set("TargetDisplay", "\\\\.\\DISPLAY2");
    service.saveConfig();
    EXPECT_THAT(log(), HasSubstr("save to " + userCopy() + " failed, error(5)\n"));
    EXPECT_EQ(readFile(userCopy()), before);
    EXPECT_FALSE(exists(userCopy() + ".new"));
    EXPECT_EQ(registryText(GENERAL_KEY_PATH, TARGET_DISPLAY_VALUE_NAME), "\\\\.\\DISPLAY2");
    const std::vector<FXNotificationBody> bodies = posted();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_THAT(std::string(bodies[0].text.text()), HasSubstr("DISPLAY2"));
    SetFileAttributesA(userCopy().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SettingsModel, SaveCutShortLeavesTheOldFileWhole) {
    loadUserCopy("old");
    const std::string before = readFile(userCopy());
    set("TabletRotation", "3");

    // The disk fills up half-way through the write.
    settingsfaults::failNextWriteHalfway();
    service.saveConfig();
    // Error 112 is the ERROR_DISK_FULL set by the faked write. The half-written temporary file is
    // removed, the old copy stays whole, and the worker still gets its body.
    EXPECT_THAT(log(), HasSubstr("save to " + userCopy() + " failed, error(112)\n"));
    EXPECT_EQ(readFile(userCopy()), before);
    EXPECT_FALSE(exists(userCopy() + ".new"));
    EXPECT_EQ(posted().size(), 1u);

    // The process dies after the new content was written and before the move.
    settingsfaults::interruptNextMove();
    // The throw leaves saveConfig before the move, so the copy still holds the old content.
    EXPECT_THROW(service.saveConfig(), settingsfaults::Interrupted);
    EXPECT_EQ(readFile(userCopy()), before);

    // The next save replaces the leftover and the file.
    posted();
    service.saveConfig();
    EXPECT_EQ(std::string(posted().at(0).text.text()), readFile(userCopy()));
    EXPECT_THAT(readFile(userCopy()), HasSubstr("<TabletRotation>3</TabletRotation>"));
    EXPECT_FALSE(exists(userCopy() + ".new"));
}

// The shell and the main window hand these identifiers to the system: each
// must name the locale the language list shows at its place.
TEST(LanguageTable, EveryIndexNamesItsLocale) {
    // Index 0 stands for the user's default locale; every other entry must be the locale name its
    // LCID maps to.
    const char* const names[LANGUAGE_COUNT] = {nullptr, "en-US", "ru-RU", "ko-KR",        "zh-CN", "zh-Hant",
                                               "ja-JP", "pl-PL", "pt-BR", "es-ES_tradnl", "uk-UA", "fr-FR",
                                               "de-DE", "ar-SA", "tr-TR", "it-IT",        "vi-VN"};
    for (int i = 0; i < LANGUAGE_COUNT; ++i) {
        SCOPED_TRACE(i);
        WCHAR name[LOCALE_NAME_MAX_LENGTH];
        // LCIDToLocaleName returns 0 on failure, so a value above 0 means the name was written.
        ASSERT_GT(LCIDToLocaleName(languageLcidTable[i], name, LOCALE_NAME_MAX_LENGTH, 0), 0);
        WCHAR expected[LOCALE_NAME_MAX_LENGTH];
        if (names[i] == nullptr) // the user's default locale
            ASSERT_GT(LCIDToLocaleName(GetUserDefaultLCID(), expected, LOCALE_NAME_MAX_LENGTH, 0), 0);
        else
            MultiByteToWideChar(CP_UTF8, 0, names[i], -1, expected, LOCALE_NAME_MAX_LENGTH);
        EXPECT_EQ(std::wstring(name), std::wstring(expected));
    }
}

} // namespace
