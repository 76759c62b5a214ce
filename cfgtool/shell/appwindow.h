// The script engine's one window in the configuration tool: it shows the
// hidden host page of the quick-tool menu, starts the FOX side when the page
// is ready, and bridges both: the page calls the interface object
// "assetInterface"; the main window calls AppCallbacks from the FOX thread.
#pragma once

#include "appcallbacks.h"

#include <fx.h>
#include <fxwheelfilter.h>
#include <sciter/sciter.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class YarvoCfgMainWindow;

class AppWindow : public sciter::window {
  public:
    // Creates the engine window (hidden until the shell shows it) with the
    // interface object; the shell loads the host page.
    AppWindow();

    // Script methods, on the GUI thread.
    // Starts the FOX thread with the page's callbacks object; true.
    sciter::value onReady(const sciter::value& pageCallbacks);
    // Runs a quick-tool action given as JSON text; true whatever it did.
    sciter::value doAction(const sciter::value& text);
    // Counts 0 to 99 into `progress` (10 ms apart), then calls `done` with
    // `task`, each call on the GUI thread; returns at once.
    sciter::value execTask(const sciter::value& task, const sciter::value& progress,
                           const sciter::value& done);

    // ---- members, in this order ----
    sciter::debug_output debugOutput;
    FXWheelFilterApp app;
    std::unique_ptr<std::thread> foxThread;
    sciter::value callbacks;
    AppCallbacks appCallbacks;
    // Stored from the FOX thread, read by the GUI thread's actions.
    std::atomic<YarvoCfgMainWindow*> mainWindow;

  protected:
    // Ends FOX's loops and waits for the FOX thread (see the definition).
    ~AppWindow() override;
    // Loads of "res:NAME" are answered with the program's RT_HTML resource
    // NAME (its file name as the build compiled it in; any case, without the
    // URL's query or fragment); false when the program has none, and for
    // every other URL ("this://app/" comes from the archive).
    bool on_load_data(const char* url, const uint8_t** data, size_t* size) override;

  private:
    // Calls the member `name` of the page's callbacks object, when it has
    // one; false when it has none or the call failed (logged): the engine
    // ends a call that the page does not answer.
    bool callPage(const char* name, const std::vector<sciter::value>& args = {});
    // Runs `work` (named `what` in the log) on the GUI thread and returns
    // once it has run, or after kGuiThreadBoundMs, logged. The GUI thread
    // runs it at once, also while it waits for a page, and each call into a
    // page ends within the engine's bound: this bound only keeps the FOX
    // thread from waiting for ever on a GUI thread that stopped. The window
    // object stays alive until `work` has returned, even when the page
    // closes the window meanwhile.
    void onGuiThread(const char* what, const std::function<void()>& work);
    static constexpr DWORD kGuiThreadBoundMs = 15000;

    // FOX's own command line: its argument vector must outlive the app.
    int foxArgc = 1;
    char foxProgramName[8] = "yarvo";
    char* foxArgv[2] = {foxProgramName, nullptr};
    // The FOX thread's Win32 id, 0 until it runs; its message that ends
    // FOX's loops from there.
    std::atomic<DWORD> foxThreadId{0};
};
