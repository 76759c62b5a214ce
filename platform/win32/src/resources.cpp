// The program's named resources (compiled in by win32_named_resource):
// FindResource, LoadResource, LockResource, SizeofResource, FreeResource.
//
// Only the program carries resources here: a library's module has none. The
// build registers each resource before main runs; later calls only read the
// table. As on Windows, where both point into the program's mapped image, a
// found resource is the address of its entry and a loaded resource the
// address of its data, valid while the program runs; nothing is freed.
#include "resource_names.h"
#include "runtime.h"

#include <standin/named_resource.h>

#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <utility>

namespace {

struct Resource {
    const unsigned char* data = nullptr;
    size_t size = 0;
};

using Key = std::pair<win32res::ResourceName, win32res::ResourceName>; // type, name

struct Table {
    std::mutex lock;
    std::map<Key, Resource> resources;
};

Table& table() {
    static Table* t = new Table; // never destroyed; filled during static initialisation
    return *t;
}

win32res::ResourceName numberOrText(std::string text) {
    win32res::ResourceName out;
    if (text.size() > 1 && text[0] == '#') {
        char* end = nullptr;
        const unsigned long number = std::strtoul(text.c_str() + 1, &end, 10);
        if (*end == '\0' && text[1] >= '0' && text[1] <= '9' && number <= 0xFFFF) {
            out.number = static_cast<WORD>(number);
            return out;
        }
    }
    out.text = win32rt::lowerAscii(std::move(text));
    return out;
}

HRSRC find(HMODULE module, const win32res::ResourceName& name, const win32res::ResourceName& type) {
    if (module != nullptr && !win32res::isProgram(module))
        return win32rt::fail(ERROR_RESOURCE_DATA_NOT_FOUND, static_cast<HRSRC>(nullptr));
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.resources.find(Key{type, name});
    if (it != t.resources.end())
        return reinterpret_cast<HRSRC>(&it->second);
    // Any resource of that type is at or after the type with the least name.
    auto ofType = t.resources.lower_bound(Key{type, win32res::ResourceName{}});
    const bool typeFound = ofType != t.resources.end() && !(type < ofType->first.first);
    return win32rt::fail(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND,
                         static_cast<HRSRC>(nullptr));
}

// The resource a handle from FindResource stands for; null for any other.
const Resource* resourceOf(HMODULE module, HRSRC handle) {
    if (module != nullptr && !win32res::isProgram(module))
        return win32rt::fail(ERROR_RESOURCE_DATA_NOT_FOUND, static_cast<const Resource*>(nullptr));
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    for (const auto& entry : t.resources)
        if (reinterpret_cast<const void*>(handle) == &entry.second)
            return &entry.second;
    return win32rt::fail(ERROR_INVALID_HANDLE, static_cast<const Resource*>(nullptr));
}

} // namespace

namespace win32res {

ResourceName resourceName(LPCSTR name) {
    if (IS_INTRESOURCE(name)) {
        ResourceName out;
        out.number = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
        return out;
    }
    return numberOrText(name);
}

ResourceName resourceName(LPCWSTR name) {
    if (IS_INTRESOURCE(name))
        return resourceName(reinterpret_cast<LPCSTR>(name));
    return numberOrText(win32rt::narrowFromWide(name));
}

bool isProgram(HMODULE module) {
    void* self = ::dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
    if (self != nullptr)
        ::dlclose(self);
    return module != nullptr && reinterpret_cast<void*>(module) == self;
}

} // namespace win32res

namespace standin {

NamedResourceRegistration::NamedResourceRegistration(const char* type, const char* name,
                                                     const unsigned char* data, size_t size) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.resources[Key{win32res::resourceName(type), win32res::resourceName(name)}] = Resource{data, size};
}

} // namespace standin

extern "C" {

HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    if (lpName == nullptr || lpType == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<HRSRC>(nullptr));
    return find(hModule, win32res::resourceName(lpName), win32res::resourceName(lpType));
}

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    if (lpName == nullptr || lpType == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<HRSRC>(nullptr));
    return find(hModule, win32res::resourceName(lpName), win32res::resourceName(lpType));
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
    const Resource* resource = resourceOf(hModule, hResInfo);
    return resource != nullptr ? const_cast<unsigned char*>(resource->data) : nullptr;
}

LPVOID WINAPI LockResource(HGLOBAL hResData) {
    // The loaded resource is its data's address already.
    return hResData;
}

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    const Resource* resource = resourceOf(hModule, hResInfo);
    return resource != nullptr ? static_cast<DWORD>(resource->size) : 0;
}

BOOL WINAPI FreeResource(HGLOBAL hResData) {
    // Resources stay loaded while the program runs; Win32 returns FALSE.
    UNREFERENCED_PARAMETER(hResData);
    return FALSE;
}

} // extern "C"
