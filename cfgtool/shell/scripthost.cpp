// The program's entry on the engine's GUI thread: the working folder, the
// language the pages use, the engine's options and archive, and the host
// window with its page.
#include "shell.h"

#include "appwindow.h"
#include "settingsmodel.h"

#include <shlobj.h>
#include <windows.h>

#include <sciter/sciter.h>
#include <tinyxml2.h>

#include <memory>
#include <string>

// The page archive embedded in the program.
extern "C" const unsigned char yarvo_pages[];
extern "C" const size_t yarvo_pages_size;

namespace {

const char* const kWorkingFolderName = "YarvoCfgTool";

// The working folder: YarvoCfgTool in the user's roaming application data,
// made when missing. Left as it is when the system gives no such folder.
void enterWorkingFolder() {
    char folder[MAX_PATH];
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return;
    std::string path = std::string(folder) + PATHSEPSTRING + kWorkingFolderName;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        CreateDirectoryA(path.c_str(), nullptr);
    SetCurrentDirectoryA(path.c_str());
}

// The script side's language: the locale's ISO 639 name and its locale name,
// each empty when the system has none.
void publishLanguage(LCID locale) {
    char language[256] = "";
    if (GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, language, sizeof language) == 0)
        language[0] = '\0';
    SetEnvironmentVariableA("SCITER_USER_LANGUAGE_NAME", language);
    char name[LOCALE_NAME_MAX_LENGTH] = "";
    if (GetLocaleInfoA(locale, LOCALE_SNAME, name, sizeof name) == 0)
        name[0] = '\0';
    SetEnvironmentVariableA("SCITER_USER_LOCALE_NAME", name);
}

} // namespace

int runScriptHost(const std::function<int()>& run) {
    SetUnhandledExceptionFilter(crashReportFilter);
    enterWorkingFolder();

    auto document = std::make_unique<tinyxml2::XMLDocument>();
    loadSettingsFile(document.get());
    publishLanguage(settingsLocale(document.get()));

    sciter::gui_thread& gui = sciter::gui_thread::instance();
    gui.install();

    sciter::api()->setOption(nullptr, SCITER_OPT_DEBUG_MODE, 1);
    sciter::api()->setOption(nullptr, SCITER_OPT_SCRIPT_RUNTIME_FEATURES,
                             SCITER_FEATURE_FILE_IO | SCITER_FEATURE_SOCKET_IO | SCITER_FEATURE_EVAL |
                                 SCITER_FEATURE_SYSINFO);
    sciter::api()->openArchive(yarvo_pages, yarvo_pages_size);

    AppWindow* window = new AppWindow();
    window->setup_callback();
    window->load_file("this://app/main.htm");
    window->expand();

    const int result = run();

    gui.remove();
    document.reset();
    return result;
}

