/*
 * Provides the process-wide services of the tool: loading the settings document, turning its
 * Language setting into a locale, a crash filter that logs the exception and a symbol-resolved
 * stack walk through DbgHelp, and the body of the FOX thread. runMainWindowThread holds a named
 * mutex for as long as its frame lives, so a second instance only sets the first instance's
 * wake-up event and closes its own host window. The first instance reads its file version, makes
 * its registry key, builds the main window and runs FOX's loop. Once the loop ends, it releases
 * the mutex and relaunches the program when a restart was asked for.
 */
#include "shell.h"

#include "appcallbacks.h"
#include "log.h"
#include "mainwindow.h"
#include "settingsdoc.h"
#include "settingsmodel.h"

#include <dbghelp.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

#include <tinyxml2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// Set from GetModuleHandleA(nullptr) when runMainWindowThread starts; null before that.
HINSTANCE programInstance = nullptr;

namespace {

// Upper bound on logged frames; the walk also stops at the first failed step or at a zero program
// counter.
const int kMaxStackFrames = 101;
// Room for the symbol name past the SYMBOL_INFO header, passed as MaxNameLen.
const DWORD kMaxSymbolName = 2000;

// A pointer as Windows' printf writes it for "%p": every hexadecimal digit
// of its width, in capitals (the C library here writes it its own way).
std::string pointerText(const void* pointer) {
    // Two hex digits per pointer byte plus the terminator: 17 chars on x86-64, 9 on x86.
    char text[2 * sizeof(void*) + 1];
    // The "*" takes the width as an int argument and "0" pads with zeros, so 0x1234 on x86-64
    // prints as "0000000000001234".
    std::snprintf(text, sizeof text, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

// The NAME macro stringizes each constant, so the text is the constant's own name; any code not
// listed gives "UNKNOWN_EXCEPTION".
const char* exceptionName(DWORD code) {
    switch (code) {
#define NAME(c)                                                                                              \
    case c:                                                                                                  \
        return #c;
        NAME(EXCEPTION_ACCESS_VIOLATION)
        NAME(EXCEPTION_ARRAY_BOUNDS_EXCEEDED)
        NAME(EXCEPTION_BREAKPOINT)
        NAME(EXCEPTION_DATATYPE_MISALIGNMENT)
        NAME(EXCEPTION_FLT_DENORMAL_OPERAND)
        NAME(EXCEPTION_FLT_DIVIDE_BY_ZERO)
        NAME(EXCEPTION_FLT_INEXACT_RESULT)
        NAME(EXCEPTION_FLT_INVALID_OPERATION)
        NAME(EXCEPTION_FLT_OVERFLOW)
        NAME(EXCEPTION_FLT_STACK_CHECK)
        NAME(EXCEPTION_FLT_UNDERFLOW)
        NAME(EXCEPTION_ILLEGAL_INSTRUCTION)
        NAME(EXCEPTION_IN_PAGE_ERROR)
        NAME(EXCEPTION_INT_DIVIDE_BY_ZERO)
        NAME(EXCEPTION_INT_OVERFLOW)
        NAME(EXCEPTION_INVALID_DISPOSITION)
        NAME(EXCEPTION_NONCONTINUABLE_EXCEPTION)
        NAME(EXCEPTION_PRIV_INSTRUCTION)
        NAME(EXCEPTION_SINGLE_STEP)
        NAME(EXCEPTION_STACK_OVERFLOW)
#undef NAME
    default:
        return "UNKNOWN_EXCEPTION";
    }
}

// The first frame of the faulting thread, for the architecture the program
// was built for.
DWORD firstFrame(const CONTEXT& context, STACKFRAME64& frame) {
    // Zeroed so that every field StackWalk64 reads but this code does not set starts empty.
    std::memset(&frame, 0, sizeof frame);
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Mode = AddrModeFlat;
#if defined(__x86_64__) || defined(_M_X64)
    frame.AddrPC.Offset = context.Rip;
    frame.AddrFrame.Offset = context.Rbp;
    frame.AddrStack.Offset = context.Rsp;
    return IMAGE_FILE_MACHINE_AMD64;
#elif defined(__i386__) || defined(_M_IX86)
    frame.AddrPC.Offset = context.Eip;
    frame.AddrFrame.Offset = context.Ebp;
    frame.AddrStack.Offset = context.Esp;
    return IMAGE_FILE_MACHINE_I386;
#else
#error "the crash report walks x86 and x86-64 stacks"
#endif
}

void logStack(const CONTEXT& faulting) {
    HANDLE process = GetCurrentProcess();
    HANDLE thread = GetCurrentThread();
    CONTEXT context = faulting; // the walk updates it
    STACKFRAME64 frame;
    const DWORD machine = firstFrame(context, frame);
    // Aligned for SYMBOL_INFO, with kMaxSymbolName bytes for the name after the struct.
    alignas(SYMBOL_INFO) char symbolBuffer[sizeof(SYMBOL_INFO) + kMaxSymbolName];
    for (int i = 0; i < kMaxStackFrames; ++i) {
        // A failed step or a zero program counter ends the chain.
        if (!StackWalk64(machine, process, thread, &frame, &context, nullptr, SymFunctionTableAccess64,
                         SymGetModuleBase64, nullptr) ||
            frame.AddrPC.Offset == 0)
            break;
        const DWORD64 address = frame.AddrPC.Offset;
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbolBuffer);
        // Only the header is cleared each frame; SizeOfStruct and MaxNameLen must be set again
        // before every SymFromAddr.
        std::memset(symbol, 0, sizeof(SYMBOL_INFO));
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = kMaxSymbolName;
        DWORD64 displacement = 0;
        if (!SymFromAddr(process, address, &displacement, symbol)) {
            logMessage(LOG_INFO, "[%2d] 0x%016llX - <unknown>\n", i,
                       static_cast<unsigned long long>(address));
            continue;
        }
        IMAGEHLP_LINE64 line;
        std::memset(&line, 0, sizeof line);
        line.SizeOfStruct = sizeof line;
        DWORD lineDisplacement = 0;
        // With line info the frame shows file:line; otherwise it shows the symbol plus its offset,
        // such as "Foo+0x1A".
        if (SymGetLineFromAddr64(process, address, &lineDisplacement, &line))
            logMessage(LOG_INFO, "[%2d] 0x%016llX - %s (%s:%lu)\n", i,
                       static_cast<unsigned long long>(address), symbol->Name, line.FileName,
                       static_cast<unsigned long>(line.LineNumber));
        else
            logMessage(LOG_INFO, "[%2d] 0x%016llX - %s+0x%llX\n", i, static_cast<unsigned long long>(address),
                       symbol->Name, static_cast<unsigned long long>(displacement));
    }
}

// The single-instance mutex with the last error of its creation; closed
// when the thread body leaves, however it leaves.
class InstanceMutex {
  public:
    // Members initialize in declaration order, handle before creationError, so GetLastError reads
    // the error of CreateMutexA and of nothing later.
    explicit InstanceMutex(const char* name)
        : handle(CreateMutexA(nullptr, FALSE, name)), creationError(GetLastError()) {}
    ~InstanceMutex() { close(); }
    InstanceMutex(const InstanceMutex&) = delete;
    InstanceMutex& operator=(const InstanceMutex&) = delete;
    // When the mutex already exists, CreateMutexA still returns a handle and sets
    // ERROR_ALREADY_EXISTS; a null handle from a failed creation counts as not existing, so that
    // instance goes on.
    bool alreadyExisted() const { return handle != nullptr && creationError == ERROR_ALREADY_EXISTS; }
    // Nulling the handle makes a second close, or the destructor after an explicit close, do
    // nothing.
    void close() {
        if (handle != nullptr)
            CloseHandle(handle);
        handle = nullptr;
    }

  private:
    HANDLE handle;
    DWORD creationError;
};

// The first instance shows its window when it sees the event set.
void wakeFirstInstance() {
    // When no first instance made the event, nothing is signalled.
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, WAKEUP_EVENT_NAME);
    if (event == nullptr)
        return;
    SetEvent(event);
    CloseHandle(event);
}

// Fills the four parts of programVersion from the executable's fixed file version and leaves them
// unchanged on any failure. For example, MS 0x00020005 and LS 0x00010000 give 2.5.1.0.
void readProgramVersion() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short.
    if (length == 0 || length >= MAX_PATH)
        return;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    // A zero size, as for a file without a version resource, also takes the failure branch and
    // logs 0 bytes.
    void* block = size != 0 ? std::malloc(size) : nullptr;
    if (block == nullptr) {
        logMessage(LOG_INFO, "allocate %d bytes for file version failed\n", static_cast<int>(size));
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    if (GetFileVersionInfoA(path, handle, size, block) &&
        VerQueryValueA(block, "\\", reinterpret_cast<LPVOID*>(&fixed), &fixedLength) && fixed != nullptr &&
        fixedLength >= sizeof(VS_FIXEDFILEINFO)) {
        programVersion[0] = HIWORD(fixed->dwFileVersionMS);
        programVersion[1] = LOWORD(fixed->dwFileVersionMS);
        programVersion[2] = HIWORD(fixed->dwFileVersionLS);
        programVersion[3] = LOWORD(fixed->dwFileVersionLS);
    }
    std::free(block);
}

// Only makes sure GENERAL_KEY_PATH exists under HKEY_CURRENT_USER; the handle is closed at once.
void createSoftwareKey() {
    HKEY key = nullptr;
    const LSTATUS result =
        RegCreateKeyExA(HKEY_CURRENT_USER, GENERAL_KEY_PATH, 0, nullptr, 0,
                        KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
        logMessage(LOG_ERROR, "create software key failed, error(%d)\n", static_cast<int>(result));
    else
        RegCloseKey(key);
}

// Launches a new copy of the running executable; the caller releases the mutex first, so the copy
// is not taken for a second instance.
void restartProgram() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        logMessage(LOG_ERROR, "restart failed: no program path, error(%d)\n",
                   static_cast<int>(GetLastError()));
        return;
    }
    ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace

// Without a root element the index stays 0 and table entry 0 is returned; an out-of-range value
// such as -1 or LANGUAGE_COUNT gives 0x0400.
LCID settingsLocale(tinyxml2::XMLDocument* document) {
    int index = 0;
    if (document->RootElement() != nullptr)
        index = elementIntValue(settingElement(document, "Language"));
    return index >= 0 && index < LANGUAGE_COUNT ? languageLcidTable[index] : 0x0400;
}

// The user's copy is tried only when it exists in the current folder; when it fails to parse, the
// global copy beside the program is tried.
bool loadSettingsFile(tinyxml2::XMLDocument* document) {
    if (GetFileAttributesA(SETTINGS_FILE_NAME) != INVALID_FILE_ATTRIBUTES &&
        document->LoadFile(SETTINGS_FILE_NAME) == tinyxml2::XML_SUCCESS) {
        logMessage(LOG_INFO, "user config %s loaded\n", SETTINGS_FILE_NAME);
        return true;
    }
    const FXString global = programFolder() + PATHSEPSTRING + SETTINGS_FILE_NAME;
    // Clear drops what a failed parse left behind; the final Clear leaves an empty document, which
    // settingsLocale treats as having no root.
    document->Clear();
    if (document->LoadFile(global.text()) == tinyxml2::XML_SUCCESS) {
        logMessage(LOG_INFO, "global config %s loaded\n", global.text());
        return true;
    }
    document->Clear();
    return false;
}

// Every path returns EXCEPTION_EXECUTE_HANDLER, so the process ends after the report.
LONG WINAPI crashReportFilter(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    logMessage(LOG_INFO, "\n=== Program Crashed ===\n");
    logMessage(LOG_INFO, "Exception Code: 0x%08X %s\n", static_cast<unsigned>(record->ExceptionCode),
               exceptionName(record->ExceptionCode));
    logMessage(LOG_INFO, "Exception Address: 0x%s\n", pointerText(record->ExceptionAddress).c_str());
    // ExceptionInformation[0] holds the access kind and [1] the address; any kind other than 0 or
    // 1 prints as Execute.
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters > 1) {
        const ULONG_PTR type = record->ExceptionInformation[0];
        logMessage(LOG_INFO, "Access Type: %s at address 0x%s\n",
                   type == 0   ? "Read"
                   : type == 1 ? "Write"
                               : "Execute",
                   pointerText(reinterpret_cast<void*>(record->ExceptionInformation[1])).c_str());
    }
    logMessage(LOG_INFO, "\nCall Stack:\n");
    // Undecorated names, symbols loaded only when a frame needs them, and file and line lookup;
    // TRUE below makes SymInitialize load the process's modules.
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
    if (!SymInitialize(GetCurrentProcess(), nullptr, TRUE)) {
        logMessage(LOG_INFO, "SymInitialize failed: %d\n", static_cast<int>(GetLastError()));
        return EXCEPTION_EXECUTE_HANDLER;
    }
    logStack(*info->ContextRecord);
    // Reached only after SymInitialize succeeded, so cleanup always pairs with it.
    SymCleanup(GetCurrentProcess());
    logMessage(LOG_INFO, "\n=== End of Call Stack ===\n");
    return EXCEPTION_EXECUTE_HANDLER;
}

// The mutex lives in this frame, so every return releases it.
int runMainWindowThread(FX::FXApp* app, AppCallbacks* callbacks) {
    programInstance = GetModuleHandleA(nullptr);
    FX::fxTraceLevel = 3;

    InstanceMutex mutex(SINGLE_INSTANCE_MUTEX_NAME);
    // No main window exists yet, so the host window is closed through the callbacks rather than
    // through FOX.
    if (mutex.alreadyExisted()) {
        logMessage(LOG_WARNING, "multiple application instance is not permitted\n");
        wakeFirstInstance();
        mutex.close();
        // Nothing else runs in this process: its host window closes, so
        // the process ends.
        callbacks->close();
        return 0;
    }
    logMessage(LOG_INFO, "Yarvo digitizer configuration tool started\n");
    readProgramVersion();
    createSoftwareKey();

    YarvoCfgMainWindow* mainWindow = nullptr;
    int result = 0;
    // mainWindow stays null until construction succeeds, which decides below whether to stop
    // through the window or through the callbacks.
    try {
        mainWindow = new YarvoCfgMainWindow(app);
        mainWindow->callbacks = callbacks;
        app->create();
        result = app->run();
    } catch (const FX::FXException& e) {
        MessageBoxA(GetDesktopWindow(), e.what(), "Error", MB_OK);
        // The one stop sequence, so that the process does not live on
        // without a window and without pen input.
        if (mainWindow != nullptr)
            mainWindow->close(false);
        else
            callbacks->close();
        return 0;
    } catch (...) {
        MessageBoxA(GetDesktopWindow(), "Unknown Error", "Fatal Error", MB_OK);
        result = -1;
        if (mainWindow != nullptr)
            mainWindow->close(false);
        else
            callbacks->close();
    }
    // Read once the loop has ended; the mutex is closed before the launch, so the new process does
    // not find it.
    if (restartRequested) {
        mutex.close();
        restartProgram();
    }
    return result;
}
