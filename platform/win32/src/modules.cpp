// Modules: the program's own file, and LoadLibrary over shared objects.
//
// A DLL here is the Linux build of that library, a shared object. A name
// without a folder is looked up beside the program first ("name.dll",
// "libname.so", "name.so"), then by the system's library search. The
// library's exported `DllMain`, when it has one, is called with
// DLL_PROCESS_ATTACH on the first load and DLL_PROCESS_DETACH on the last
// free; a FALSE from the attach unloads it and fails the load.
#include "runtime.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

typedef BOOL(WINAPI* DllMainProc)(HINSTANCE, DWORD, LPVOID);

struct Loaded {
    void* dl = nullptr;
    unsigned refs = 0;
};

std::mutex& modulesLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::map<void*, Loaded>& modules() {
    static auto* m = new std::map<void*, Loaded>;
    return *m;
}

std::string programPath() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> candidates(const std::string& name) {
    std::vector<std::string> out;
    if (name.find('/') != std::string::npos) {
        out.push_back(name);
        return out;
    }
    std::string stem = name;
    const std::string lower = win32rt::lowerAscii(name);
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0)
        stem = name.substr(0, name.size() - 4);
    const std::string folder = folderOf(programPath());
    for (const std::string& file : {name, "lib" + stem + ".so", stem + ".so"})
        if (isFile(folder + "/" + file))
            out.push_back(folder + "/" + file);
    out.push_back("lib" + stem + ".so");
    out.push_back(name);
    return out;
}

} // namespace

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    if (lpLibFileName == nullptr || *lpLibFileName == '\0')
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<HMODULE>(nullptr));
    void* dl = nullptr;
    for (const std::string& candidate : candidates(lpLibFileName)) {
        dl = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (dl != nullptr)
            break;
    }
    if (dl == nullptr)
        return win32rt::fail(ERROR_MOD_NOT_FOUND, static_cast<HMODULE>(nullptr));
    std::lock_guard<std::mutex> guard(modulesLock());
    Loaded& loaded = modules()[dl];
    loaded.dl = dl;
    if (++loaded.refs == 1) {
        if (auto entry = reinterpret_cast<DllMainProc>(::dlsym(dl, "DllMain"))) {
            if (!entry(reinterpret_cast<HINSTANCE>(dl), DLL_PROCESS_ATTACH, nullptr)) {
                modules().erase(dl);
                ::dlclose(dl);
                return win32rt::fail(ERROR_DLL_INIT_FAILED, static_cast<HMODULE>(nullptr));
            }
        }
    } else {
        ::dlclose(dl); // one dlopen reference per module is enough
    }
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HMODULE>(dl);
}

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    if (lpLibFileName == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<HMODULE>(nullptr));
    return LoadLibraryA(win32rt::narrowFromWide(lpLibFileName).c_str());
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (lpProcName == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<FARPROC>(nullptr));
    void* dl = hModule == nullptr ? RTLD_DEFAULT : static_cast<void*>(hModule);
    if (hModule != nullptr) {
        std::lock_guard<std::mutex> guard(modulesLock());
        if (modules().count(dl) == 0)
            return win32rt::fail(ERROR_INVALID_HANDLE, static_cast<FARPROC>(nullptr));
    }
    // Export ordinals (a name below 0x10000) have no meaning for a shared object.
    if (reinterpret_cast<uintptr_t>(lpProcName) < 0x10000)
        return win32rt::fail(ERROR_PROC_NOT_FOUND, static_cast<FARPROC>(nullptr));
    void* symbol = ::dlsym(dl, lpProcName);
    if (symbol == nullptr)
        return win32rt::fail(ERROR_PROC_NOT_FOUND, static_cast<FARPROC>(nullptr));
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    void* dl = static_cast<void*>(hLibModule);
    DllMainProc entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(modulesLock());
        auto it = modules().find(dl);
        if (it == modules().end())
            return win32rt::fail(ERROR_INVALID_HANDLE, FALSE);
        if (--it->second.refs > 0)
            return TRUE;
        modules().erase(it);
        entry = reinterpret_cast<DllMainProc>(::dlsym(dl, "DllMain"));
    }
    if (entry != nullptr)
        entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
    ::dlclose(dl);
    return TRUE;
}

void WINAPI FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode) {
    // Caught by the thread's start in CreateThread, which frees the module
    // once the thread's own frames, code of that module, are left.
    throw win32rt::ThreadExit{dwExitCode, hLibModule};
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
    // Thread attach and detach notifications are never sent here.
    UNREFERENCED_PARAMETER(hLibModule);
    return TRUE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    if (lpModuleName == nullptr)
        return reinterpret_cast<HMODULE>(::dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD));
    for (const std::string& candidate : candidates(lpModuleName)) {
        if (void* dl = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            ::dlclose(dl);
            return reinterpret_cast<HMODULE>(dl);
        }
    }
    return win32rt::fail(ERROR_MOD_NOT_FOUND, static_cast<HMODULE>(nullptr));
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    if (hModule == nullptr || hModule == reinterpret_cast<HMODULE>(::dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD))) {
        path = programPath();
    } else {
        struct link_map* map = nullptr;
        if (::dlinfo(static_cast<void*>(hModule), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
            return win32rt::fail(ERROR_MOD_NOT_FOUND, static_cast<DWORD>(0));
        path = map->l_name;
    }
    if (lpFilename == nullptr || nSize == 0)
        return win32rt::fail(ERROR_INSUFFICIENT_BUFFER, static_cast<DWORD>(0));
    // Like Windows: a short buffer gets the cut path, terminated, the result
    // is nSize and the error ERROR_INSUFFICIENT_BUFFER.
    if (path.size() >= nSize) {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    char narrow[4096];
    const DWORD n = GetModuleFileNameA(hModule, narrow, sizeof narrow);
    if (n == 0 || n >= sizeof narrow)
        return n == 0 ? 0 : win32rt::fail(ERROR_INSUFFICIENT_BUFFER, static_cast<DWORD>(0));
    const std::wstring wide = win32rt::wideFromNarrow(narrow);
    if (lpFilename == nullptr || nSize == 0)
        return win32rt::fail(ERROR_INSUFFICIENT_BUFFER, static_cast<DWORD>(0));
    if (wide.size() >= nSize) {
        std::wmemcpy(lpFilename, wide.data(), nSize - 1);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::wmemcpy(lpFilename, wide.c_str(), wide.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(wide.size());
}

} // extern "C"
