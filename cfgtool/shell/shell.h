// The configuration tool's process: the entry on the engine's GUI thread, the
// settings file as the script side reads it, the crash report, and the body
// of the FOX thread.
#pragma once

#include <windows.h>

#include <functional>

namespace FX {
class FXApp;
}
namespace tinyxml2 {
class XMLDocument;
}
struct AppCallbacks;

// The program's module, stored as the FOX thread starts.
extern HINSTANCE programInstance;

// The single-instance mutex, held by the FOX thread of the first instance.
#define SINGLE_INSTANCE_MUTEX_NAME "Global\\yarvocfgtool_{9C3F6A2E-41D7-4B8A-A5E0-7D2B1C9F0E63}"

// The program entry behind the engine's start-up code, on the GUI thread:
// `run` runs the engine's message loop. Returns the loop's result.
int runScriptHost(const std::function<int()>& run);

// Loads the user's settings file from the working folder, else the global
// copy beside the program, into `document`; true when one loaded.
bool loadSettingsFile(tinyxml2::XMLDocument* document);

// The locale of the Language setting of a settings document: an index of
// languageLcidTable, 0x0400 for any other value; the user's default when the
// document has no root element.
LCID settingsLocale(tinyxml2::XMLDocument* document);

// The process's unhandled-exception filter: logs the exception and the
// faulting thread's stack; returns EXCEPTION_EXECUTE_HANDLER.
LONG WINAPI crashReportFilter(EXCEPTION_POINTERS* info);

// The body of the FOX thread: the single-instance check, the main window and
// FOX's loop. Returns the loop's code; 0 in a second instance and after a FOX
// exception; -1 after any other exception.
int runMainWindowThread(FX::FXApp* app, AppCallbacks* callbacks);
