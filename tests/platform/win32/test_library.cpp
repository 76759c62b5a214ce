// A DLL for the LoadLibrary tests: counts its DllMain calls.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

static int attached = 0;
static int detached = 0;

extern "C" DECLSPEC_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        ++attached;
    if (reason == DLL_PROCESS_DETACH) {
        ++detached;
        if (const char* path = getenv("YARVO_TEST_DETACH_FILE")) {
            if (FILE* f = fopen(path, "a")) {
                fputs("detach\n", f);
                fclose(f);
            }
        }
    }
    return TRUE;
}

extern "C" DECLSPEC_EXPORT int testLibraryAttachCount(void) { return attached; }

// A worker that holds a reference to this library and leaves through
// FreeLibraryAndExitThread once `go` is set, as a library's reader threads do.
struct WorkerStart {
    HMODULE self;
    HANDLE go;
    volatile LONG ran;
};

static DWORD WINAPI workerProc(LPVOID parameter) {
    WorkerStart* start = static_cast<WorkerStart*>(parameter);
    InterlockedExchange(&start->ran, 1);
    WaitForSingleObject(start->go, INFINITE);
    FreeLibraryAndExitThread(start->self, 42);
    return 0; // not reached
}

extern "C" DECLSPEC_EXPORT HANDLE testLibraryStartWorker(WorkerStart* start) {
    return CreateThread(nullptr, 0, workerProc, start, CREATE_SUSPENDED, nullptr);
}
