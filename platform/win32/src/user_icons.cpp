// Icons of the stand-in: the program's icon resources (compiled in by
// win32_icon_resource) and the shared icon handles LoadIconA gives out.
//
// Only the program itself carries icon resources here: a library's module has
// none, and there are no predefined system icons (a null instance). An icon
// from LoadIconA is shared, as on Windows: the same handle for the same
// resource every time, valid while the program runs; DestroyIcon leaves it.
#include "resource_names.h"
#include "runtime.h"
#include "user_internal.h"

#include <standin/icon_resource.h>

#include <map>
#include <mutex>

namespace {

struct IconResource {
    const unsigned char* data = nullptr;
    size_t size = 0;
    HICON handle = nullptr; // once loaded
};

struct Icons {
    std::mutex lock;
    std::map<uint16_t, IconResource> resources; // by id
    uintptr_t nextHandle = 0x20010;
};

Icons& icons() {
    static Icons* i = new Icons; // never destroyed; filled during static initialisation
    return *i;
}

} // namespace

namespace standin {

IconResourceRegistration::IconResourceRegistration(uint16_t id, const unsigned char* data, size_t size) {
    Icons& i = icons();
    std::lock_guard<std::mutex> guard(i.lock);
    i.resources[id] = IconResource{data, size, nullptr};
}

bool iconResourceFile(uint16_t id, const unsigned char** data, size_t* size) {
    Icons& i = icons();
    std::lock_guard<std::mutex> guard(i.lock);
    const auto it = i.resources.find(id);
    if (it == i.resources.end())
        return false;
    *data = it->second.data;
    *size = it->second.size;
    return true;
}

} // namespace standin

namespace win32user {

int iconResourceOf(HICON icon) {
    Icons& i = icons();
    std::lock_guard<std::mutex> guard(i.lock);
    for (const auto& [id, resource] : i.resources)
        if (icon != nullptr && resource.handle == icon)
            return id;
    return 0;
}

} // namespace win32user

extern "C" {

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    Icons& i = icons();
    std::lock_guard<std::mutex> guard(i.lock);
    if (!win32res::isProgram(hInstance)) {
        // No predefined icons; a library carries no icon resources.
        return win32rt::fail(hInstance == nullptr ? ERROR_RESOURCE_NAME_NOT_FOUND
                                                  : ERROR_RESOURCE_TYPE_NOT_FOUND,
                             static_cast<HICON>(nullptr));
    }
    if (i.resources.empty())
        return win32rt::fail(ERROR_RESOURCE_TYPE_NOT_FOUND, static_cast<HICON>(nullptr));
    // The program's icons have numbers only: a string name finds none.
    auto it = i.resources.find(win32res::resourceName(lpIconName).number);
    if (it == i.resources.end())
        return win32rt::fail(ERROR_RESOURCE_NAME_NOT_FOUND, static_cast<HICON>(nullptr));
    if (it->second.handle == nullptr) {
        it->second.handle = reinterpret_cast<HICON>(i.nextHandle);
        i.nextHandle += 0x10;
    }
    return it->second.handle;
}

BOOL WINAPI DestroyIcon(HICON hIcon) {
    if (win32user::iconResourceOf(hIcon) == 0)
        return win32rt::fail(ERROR_INVALID_CURSOR_HANDLE, FALSE);
    return TRUE; // a shared icon stays
}

} // extern "C"
