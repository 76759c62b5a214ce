/*
 * Builds and removes the machine state that each settings test starts from. The working directory
 * is saved, the fault switches are reset, the AppData and program folders under the machine folder
 * are emptied, and the faked program path points into the program folder. The registry gets the
 * General key without a target display and with no Run value. A notification centre is created,
 * the recorder observes COMMAND_NOTIFICATION on it, and it is handed to the service. TearDown
 * detaches the centre before deleting it and goes back to the saved directory.
 */
#include "general_key.h"
#include "settings_fixture.h"

#include "settings_faults.h"
#include "settingsmodel.h"

#include <machine/folder.h>

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace cfgtest {

void SettingsTest::SetUp() {
    LoggedTest::SetUp();
    char cwd[4096];
    // Saved because userConfigFolder makes the per-user folder the current folder; TearDown
    // changes back to this one.
    savedDirectory = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
    settingsfaults::reset();
    root = machine::machineFolder();
    fs::remove_all(root + "/AppData");
    fs::remove_all(programFolder());
    fs::create_directories(programFolder());
    // From here on, GetModuleFileNameA for the program reports programPath() instead of the test
    // binary.
    settingsfaults::setProgramPath(programPath());

    // What the machine holds when the program starts: the shell has made the
    // General key, and nothing of ours is in the Run key.
    ASSERT_EQ(cfgtest::freshGeneralKey(), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, RUN_KEY_PATH, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // The result is ignored, because a missing value is already the state wanted.
    RegDeleteValueA(key, RUN_VALUE_NAME);
    RegCloseKey(key);

    center = new FXNotificationCenter;
    center->addObserver(COMMAND_NOTIFICATION, &recorder);
    service.notificationCenter = center;
    log();
}

void SettingsTest::TearDown() {
    // Cleared before the delete so the service never holds a pointer to a freed centre.
    service.notificationCenter = nullptr;
    delete center;
    settingsfaults::reset();
    if (::chdir(savedDirectory.c_str()) != 0)
        ADD_FAILURE() << "cannot go back to " << savedDirectory;
    LoggedTest::TearDown();
}

void SettingsTest::installGlobalCopy() {
    fs::copy_file(YARVO_CFGTOOL_BINARY_DIR "/" SETTINGS_FILE_NAME, globalCopy(),
                  fs::copy_options::overwrite_existing);
}

bool SettingsTest::exists(const std::string& path) {
    return fs::exists(path);
}

std::optional<std::string> SettingsTest::registryText(const char* keyPath, const char* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    // The buffer is zeroed and one byte is held back, so the text stays terminated even when the
    // stored value fills the buffer without a terminator.
    char text[1024] = {};
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    // A non-fatal check: the text is still returned when the type is wrong.
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    return std::string(text);
}

void SettingsTest::setRegistryText(const char* keyPath, const char* value, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

std::vector<FXNotificationBody> SettingsTest::posted() {
    center->dispatchPending();
    std::vector<FXNotificationBody> out;
    // Swapping empties the recorder, so the next call returns only bodies posted after this one.
    out.swap(recorder.bodies);
    return out;
}

} // namespace cfgtest
