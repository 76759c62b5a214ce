// A device service with its settings file on the machine: the per-user
// folder under the machine's application-data folder, the program (and its
// global copy) in a folder of the machine, and the registry keys the
// program starts with. Every post to the device worker is kept.
#pragma once

#include "deviceservice.h"
#include "cfgtool/log/logged_test.h"
#include "notificationcenter.h"
#include "support/files.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace cfgtest {

class SettingsTest : public LoggedTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string userFolder() const { return root + "/AppData/Roaming/YarvoCfgTool"; }
    std::string userCopy() const { return userFolder() + "/yarvocfgtoolsettings.xml"; }
    std::string programFolder() const { return root + "/program"; }
    std::string programPath() const { return programFolder() + "/yarvocfgtool"; }
    std::string globalCopy() const { return programFolder() + "/yarvocfgtoolsettings.xml"; }

    // The global copy the build installs beside the program.
    void installGlobalCopy();
    static bool exists(const std::string& path);

    // A REG_SZ value under HKEY_CURRENT_USER; nothing when key or value is missing.
    static std::optional<std::string> registryText(const char* key, const char* value);
    static void setRegistryText(const char* key, const char* value, const std::string& text);

    // Dispatches what waits in the worker's notification centre and returns
    // every body posted since the last call.
    std::vector<FXNotificationBody> posted();

    DeviceService service;

  private:
    struct Recorder : FXNotificationObserver {
        std::vector<FXNotificationBody> bodies;
        void notify(const char*, FXNotificationBody* body) override { bodies.push_back(*body); }
    };
    std::string root;
    std::string savedDirectory;
    FXNotificationCenter* center = nullptr;
    Recorder recorder;
};

} // namespace cfgtest
