// The settings file: where its two copies lie, loading and storing it, and
// the tables that go with its values. DeviceService's loadConfig and
// saveConfig load and store it through these.
//
// The user copy lives in the per-user folder (YarvoCfgTool in the user's
// application-data folder), the global copy with the installed defaults
// beside the program. The program reads the global copy only while there is
// no loadable user copy, and writes only the user copy.
#pragma once

#include <fx.h>
#include <windows.h>

#include <memory>

namespace tinyxml2 {
class XMLDocument;
}

#define SETTINGS_FILE_NAME "yarvocfgtoolsettings.xml"

// Registry values written by every save, under HKEY_CURRENT_USER.
#define RUN_KEY_PATH "Software\\Microsoft\\Windows\\CurrentVersion\\Run"
#define RUN_VALUE_NAME "YarvoCfgTool"
#define GENERAL_KEY_PATH "Software\\Velkorin\\YarvoCfgTool\\General"
#define TARGET_DISPLAY_VALUE_NAME "TargetDisplay"
// Longest TargetDisplay text stored in the registry, terminator not counted.
#define TARGET_DISPLAY_MAX_CHARS 259

// Windows locale identifiers, indexed by the value of the Language setting.
#define LANGUAGE_COUNT 17
extern const LCID languageLcidTable[LANGUAGE_COUNT];

// The per-user folder, without a trailing separator: made if missing and
// made the process's current folder. `owner` is the window that owns any
// interaction of the shell. Throws std::runtime_error "get APPDATA failed"
// when the system gives no application-data folder.
FXString userConfigFolder(HWND owner);

// The folder of the program's executable, without a trailing separator;
// empty when the system does not give the program's path whole.
FXString programFolder();

// The settings document from the user copy `fileName` in the per-user folder
// or, when that is missing or does not load, from the global copy beside the
// program; throws FXFatalException "load global config failed" when neither
// loads, and std::runtime_error "get APPDATA failed" without a per-user
// folder.
std::unique_ptr<tinyxml2::XMLDocument> loadSettingsDocument(HWND owner, const FXString& fileName);

// Writes `document` as the user copy `fileName` (replacing the file whole or
// not at all; a failure is logged and the store goes on), and the Run value
// by AutoStart and TargetDisplay in the registry. Returns the printed
// document.
FXString storeSettingsDocument(HWND owner, const FXString& fileName, tinyxml2::XMLDocument* document);
