// The registry, kept in the machine's folder ("registry.txt"), so that every
// process of the machine shares it. Every call reads the file afresh and
// every change rewrites it whole (under a lock file), so a value written by
// one process is what the next read in any process returns.
//
// File format, one entry a line: "K <key>" opens a key (root name and path
// with backslashes, hex-encoded); "V <name> <type> <data>" is a value of the last key,
// name and data hex-encoded. Key and value names compare without case.
#include "runtime.h"

#include <machine/folder.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

// The name keeps its original spelling. data holds the raw bytes, with text values stored as
// UTF-8.
struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

// The keys of values are lower-cased names, so names differing only in case share one slot.
struct Key {
    std::string path; // as first written
    std::map<std::string, Value> values; // by lower-case name
};

using Hive = std::map<std::string, Key>; // by lower-case path

// One file per machine folder holds every key of every root.
std::string registryPath() { return machine::machineFolder() + "/registry.txt"; }

class FileLock {
public:
    // Readers take the lock shared and writers take it exclusive. The lock lives on a separate
    // file, so saveHive can replace registry.txt by rename while the lock stays on a file that is
    // never replaced.
    explicit FileLock(bool exclusive)
        : fd_(::open((machine::machineFolder() + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0)
            ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    }
    ~FileLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    // An empty string becomes "-", so each V line keeps three whitespace-separated fields. For
    // example, "Run" becomes "52756e".
    return out.empty() ? "-" : out;
}

std::string fromHex(const std::string& text) {
    std::string out;
    if (text == "-")
        return out;
    // Digits are read in pairs, and a trailing odd digit is ignored.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Keys every user profile holds from its first logon.
const char* const kProfileKeys[] = {
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
};

// A fresh machine's registry: the profile keys and every key above them.
Hive freshHive() {
    Hive hive;
    for (const char* path : kProfileKeys) {
        const std::string full = path;
        // The loop walks every backslash prefix. For the profile Run key it adds six keys from
        // HKEY_CURRENT_USER down to Run, stopping after it adds the full path once next is npos.
        for (size_t next = full.find('\\'); ; next = full.find('\\', next + 1)) {
            const std::string walk = full.substr(0, next);
            hive[win32rt::lowerAscii(walk)].path = walk;
            if (next == std::string::npos)
                break;
        }
    }
    return hive;
}

Hive loadHive() {
    std::ifstream in(registryPath());
    // A missing file gives the fresh hive, which is not written until the first change.
    if (!in)
        return freshHive();
    Hive hive;
    std::string line;
    // Each V line attaches to the most recent K line; a V line before any K line is ignored.
    Key* current = nullptr;
    while (std::getline(in, line)) {
        if (line.size() > 2 && line[0] == 'K' && line[1] == ' ') {
            const std::string path = fromHex(line.substr(2));
            // A repeated K line for the same key, in any case, reopens that key, and the later
            // spelling becomes its path.
            current = &hive[win32rt::lowerAscii(path)];
            current->path = path;
        } else if (line.size() > 2 && line[0] == 'V' && line[1] == ' ' && current != nullptr) {
            std::istringstream fields(line.substr(2));
            std::string name, data;
            DWORD type = 0;
            // A V line without three parsable fields is skipped.
            if (fields >> name >> type >> data) {
                Value value{fromHex(name), type, fromHex(data)};
                current->values[win32rt::lowerAscii(value.name)] = value;
            }
        }
    }
    return hive;
}

void saveHive(const Hive& hive) {
    const std::string path = registryPath();
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        // Keys are written in order of their lower-case path, and each key's values follow its K
        // line.
        for (const auto& [lower, key] : hive) {
            out << "K " << toHex(key.path) << "\n";
            for (const auto& [valueLower, value] : key.values)
                out << "V " << toHex(value.name) << " " << value.type << " " << toHex(value.data) << "\n";
        }
    }
    std::rename(temp.c_str(), path.c_str());
}

const char* rootName(HKEY root) {
    if (root == HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    if (root == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (root == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (root == HKEY_USERS)
        return "HKEY_USERS";
    // Any other handle is not a predefined root.
    return nullptr;
}

// An open key: the full path it names.
class OpenKey : public win32rt::Object {
public:
    std::string path;
};

// Root handles resolve by name without the handle table; every other handle must be an OpenKey.
bool keyPath(HKEY key, std::string& path) {
    if (const char* root = rootName(key)) {
        path = root;
        return true;
    }
    auto open = win32rt::lookupAs<OpenKey>(reinterpret_cast<HANDLE>(key));
    if (!open)
        return false;
    path = open->path;
    return true;
}

// Joins a sub-key onto a path; empty parts from doubled or outer
// backslashes are dropped.
std::string joinPath(std::string path, const char* subKey) {
    // A null sub-key leaves the path unchanged. For example, joinPath("HKEY_CURRENT_USER",
    // "\\Software\\\\Foo\\") gives "HKEY_CURRENT_USER\\Software\\Foo".
    if (subKey == nullptr)
        return path;
    std::string part;
    for (const char* p = subKey;; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!part.empty())
                path += "\\" + part;
            part.clear();
            if (*p == '\0')
                break;
        } else {
            part.push_back(*p);
        }
    }
    return path;
}

LSTATUS openOrCreate(HKEY hKey, const char* subKey, bool create, PHKEY result, LPDWORD disposition) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::string base;
    if (!keyPath(hKey, base))
        return ERROR_INVALID_HANDLE;
    const std::string path = joinPath(base, subKey);
    bool existed = true;
    // An empty or all-backslash sub-key names the base key itself. The file is not read, the key
    // is reported as existing, and a root key need not appear in the file.
    if (path != base) {
        // The lock is exclusive only when this call may write.
        FileLock lock(create);
        Hive hive = loadHive();
        const std::string lower = win32rt::lowerAscii(path);
        existed = hive.count(lower) != 0;
        if (!existed) {
            if (!create)
                return ERROR_FILE_NOT_FOUND;
            // Create the key and every missing key above it.
            std::string walk;
            // Each pass extends walk to the next backslash, so "HKEY_CURRENT_USER\\A\\B" visits
            // the root, then root\\A, then root\\A\\B. Keys that are already present keep their
            // stored spelling.
            for (size_t pos = 0; pos != std::string::npos;) {
                const size_t next = path.find('\\', pos + 1);
                walk = path.substr(0, next);
                Key& key = hive[win32rt::lowerAscii(walk)];
                if (key.path.empty())
                    key.path = walk;
                pos = next;
            }
            saveHive(hive);
        }
    }
    auto open = std::make_shared<OpenKey>();
    open->path = path;
    *result = reinterpret_cast<HKEY>(win32rt::insertHandle(open));
    if (disposition != nullptr)
        *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
}

LSTATUS setValue(HKEY hKey, const std::string& name, DWORD type, const BYTE* data, DWORD size) {
    std::string path;
    if (!keyPath(hKey, path))
        return ERROR_INVALID_HANDLE;
    // Null data with a nonzero size is refused before any lock is taken; null data with size zero
    // stores an empty value.
    if (data == nullptr && size != 0)
        return ERROR_NOACCESS;
    FileLock lock(true);
    Hive hive = loadHive();
    auto it = hive.find(win32rt::lowerAscii(path));
    // A root key that is absent from the file is added with its first value. For an opened key,
    // absence means the key was deleted after the handle was opened.
    if (it == hive.end()) {
        if (rootName(hKey) == nullptr)
            return ERROR_KEY_DELETED;
        it = hive.emplace(win32rt::lowerAscii(path), Key{path, {}}).first;
    }
    Value value{name, type, std::string(reinterpret_cast<const char*>(data), size)};
    // A value with the same name in any case is replaced whole, type included, and the stored name
    // takes the new spelling.
    it->second.values[win32rt::lowerAscii(name)] = value;
    saveHive(hive);
    return ERROR_SUCCESS;
}

LSTATUS queryValue(HKEY hKey, const std::string& name, Value& value) {
    std::string path;
    if (!keyPath(hKey, path))
        return ERROR_INVALID_HANDLE;
    // The lock is shared: readers run together but wait while a writer holds it exclusive.
    FileLock lock(false);
    const Hive hive = loadHive();
    auto key = hive.find(win32rt::lowerAscii(path));
    if (key == hive.end())
        return ERROR_FILE_NOT_FOUND;
    auto it = key->second.values.find(win32rt::lowerAscii(name));
    if (it == key->second.values.end())
        return ERROR_FILE_NOT_FOUND;
    value = it->second;
    return ERROR_SUCCESS;
}

// These three types are converted between UTF-8 and wide text by the W calls.
bool isText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

LSTATUS copyOut(const std::string& data, LPDWORD type, DWORD storedType, LPBYTE out, LPDWORD size) {
    if (type != nullptr)
        *type = storedType;
    // Without a size pointer only the type can be asked for; a buffer given without a size is
    // refused.
    if (size == nullptr)
        return out == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    const DWORD needed = static_cast<DWORD>(data.size());
    if (out == nullptr) {
        *size = needed;
        return ERROR_SUCCESS;
    }
    // When the buffer is too small, the required size is reported and the buffer is untouched. For
    // example, 10 stored bytes with *size 4 give *size 10 and ERROR_MORE_DATA.
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(out, data.data(), data.size());
    *size = needed;
    return ERROR_SUCCESS;
}

} // namespace

extern "C" {

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    // The options and the access mask are ignored, and an open never creates a key.
    return openOrCreate(hKey, lpSubKey, false, phkResult, nullptr);
}

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD options, REGSAM sam, PHKEY phkResult) {
    const std::string narrow = win32rt::narrowFromWide(lpSubKey);
    // A null sub-key stays null, so the base key is reopened.
    return RegOpenKeyExA(hKey, lpSubKey != nullptr ? narrow.c_str() : nullptr, options, sam, phkResult);
}

LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM,
                               const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
    // Unlike open, create needs a sub-key string. An empty one creates nothing and returns the
    // base key with REG_OPENED_EXISTING_KEY.
    if (lpSubKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    return openOrCreate(hKey, lpSubKey, true, phkResult, lpdwDisposition);
}

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD reserved, LPWSTR, DWORD options, REGSAM sam,
                               const LPSECURITY_ATTRIBUTES sa, PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (lpSubKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    return RegCreateKeyExA(hKey, win32rt::narrowFromWide(lpSubKey).c_str(), reserved, nullptr, options, sam, sa,
                           phkResult, lpdwDisposition);
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
    // Predefined roots are not in the handle table, so closing one succeeds and has no effect.
    if (rootName(hKey) != nullptr)
        return ERROR_SUCCESS;
    // Only registry key handles are closed here; any other kind of handle gives
    // ERROR_INVALID_HANDLE.
    if (!win32rt::lookupAs<OpenKey>(reinterpret_cast<HANDLE>(hKey)))
        return ERROR_INVALID_HANDLE;
    win32rt::eraseHandle(reinterpret_cast<HANDLE>(hKey));
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
    // A null name means "", the key's default value.
    return setValue(hKey, lpValueName != nullptr ? lpValueName : "", dwType, lpData, cbData);
}

// Text values given wide are stored in UTF-8, as the A calls store them.
LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
    const std::string name = win32rt::narrowFromWide(lpValueName);
    if (!isText(dwType) || lpData == nullptr)
        return setValue(hKey, name, dwType, lpData, cbData);
    // Bytes past the last whole WCHAR are dropped.
    std::wstring wide(reinterpret_cast<const WCHAR*>(lpData), cbData / sizeof(WCHAR));
    std::string narrow;
    // The loop runs while start is at most the size, so the empty part after a final zero is
    // handled too. L"a\0b\0\0" (five WCHARs) becomes the five bytes "a\0b\0\0", keeping the
    // terminators and the REG_MULTI_SZ separators.
    for (size_t start = 0; start <= wide.size();) {
        const size_t end = wide.find(L'\0', start);
        const std::wstring part = wide.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // narrowFromWide stops at the first zero, which is why each part is converted separately.
        narrow += win32rt::narrowFromWide(part.c_str());
        if (end == std::wstring::npos)
            break;
        narrow.push_back('\0');
        start = end + 1;
    }
    return setValue(hKey, name, dwType, reinterpret_cast<const BYTE*>(narrow.data()),
                    static_cast<DWORD>(narrow.size()));
}

LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
    Value value;
    const LSTATUS status = queryValue(hKey, lpValueName != nullptr ? lpValueName : "", value);
    if (status != ERROR_SUCCESS)
        return status;
    return copyOut(value.data, lpType, value.type, lpData, lpcbData);
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
    Value value;
    const LSTATUS status = queryValue(hKey, win32rt::narrowFromWide(lpValueName), value);
    if (status != ERROR_SUCCESS)
        return status;
    // Values that are not text are returned as the stored raw bytes.
    if (!isText(value.type))
        return copyOut(value.data, lpType, value.type, lpData, lpcbData);
    std::wstring wide;
    for (size_t start = 0; start <= value.data.size();) {
        const size_t end = value.data.find('\0', start);
        const std::string part =
            value.data.substr(start, end == std::string::npos ? std::string::npos : end - start);
        wide += win32rt::wideFromNarrow(part.c_str());
        if (end == std::string::npos)
            break;
        wide.push_back(L'\0');
        start = end + 1;
    }
    // The size is reported in bytes of wide text, including the embedded zeros: a stored "ab\0"
    // gives 3 * sizeof(WCHAR).
    return copyOut(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(WCHAR)), lpType,
                   value.type, lpData, lpcbData);
}

LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    std::string path;
    if (!keyPath(hKey, path))
        return ERROR_INVALID_HANDLE;
    FileLock lock(true);
    Hive hive = loadHive();
    auto key = hive.find(win32rt::lowerAscii(path));
    if (key == hive.end())
        return ERROR_FILE_NOT_FOUND;
    // erase returns how many values went, and the name is compared without case.
    if (key->second.values.erase(win32rt::lowerAscii(lpValueName != nullptr ? lpValueName : "")) == 0)
        return ERROR_FILE_NOT_FOUND;
    // The file is rewritten only when a value was removed.
    saveHive(hive);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    return RegDeleteValueA(hKey, win32rt::narrowFromWide(lpValueName).c_str());
}

// As Windows: only a key without sub-keys can be deleted; handles still open
// on it fail with ERROR_KEY_DELETED when they set a value.
LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    std::string base;
    if (!keyPath(hKey, base))
        return ERROR_INVALID_HANDLE;
    // An empty sub-key is refused, so a key is never deleted through its own handle.
    if (lpSubKey == nullptr || *lpSubKey == '\0')
        return ERROR_INVALID_PARAMETER;
    const std::string lower = win32rt::lowerAscii(joinPath(base, lpSubKey));
    FileLock lock(true);
    Hive hive = loadHive();
    auto key = hive.find(lower);
    if (key == hive.end())
        return ERROR_FILE_NOT_FOUND;
    // lower_bound on the path plus "\\" finds the first key sorting at or after that prefix; if
    // that key starts with the prefix, a sub-key exists. The backslash keeps "...\\runner" from
    // counting as a child of "...\\run".
    const std::string children = lower + "\\";
    auto child = hive.lower_bound(children);
    if (child != hive.end() && child->first.compare(0, children.size(), children) == 0)
        return ERROR_ACCESS_DENIED;
    hive.erase(key);
    saveHive(hive);
    return ERROR_SUCCESS;
}

} // extern "C"
