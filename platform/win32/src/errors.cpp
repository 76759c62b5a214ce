// Error texts (FormatMessage), local memory, debugger output and the NT
// status to Win32 error mapping.
#include "runtime.h"

#include <machine/debug_output.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One row of the message table: an error code and its text. Codes are not checked for uniqueness;
// systemMessage returns the first row that matches.
struct MessageRow {
    DWORD code;
    const char* text;
};

// The system's message texts for the errors this system produces.
const MessageRow kMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_BAD_COMMAND, "The device does not recognize the command."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_MORE_DATA, "More data is available."},
    {WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_TOO_MANY_POSTS, "Too many posts were made to a semaphore."},
    {ERROR_OPERATION_ABORTED, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_IO_INCOMPLETE, "Overlapped I/O event is not in a signaled state."},
    {ERROR_IO_PENDING, "Overlapped I/O operation is in progress."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_NO_UNICODE_TRANSLATION, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_DLL_INIT_FAILED, "A dynamic link library (DLL) initialization routine failed."},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected."},
    {ERROR_NOT_FOUND, "Element not found."},
    {ERROR_INVALID_USER_BUFFER, "The supplied user buffer is not valid for the requested operation."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_DEVICE_REMOVED, "The device has been removed."},
};

// Scans kMessages in order and returns the first row's text whose code matches. It returns nullptr
// for a code with no row, which FormatMessageA reports as ERROR_MR_MID_NOT_FOUND.
const char* systemMessage(DWORD code) {
    for (const auto& row : kMessages)
        if (row.code == code)
            return row.text;
    return nullptr;
}

} // namespace

namespace win32rt {

// Maps each listed NT status to one Win32 error, and some statuses share an error:
// STATUS_NO_MEMORY and STATUS_INSUFFICIENT_RESOURCES both give ERROR_NOT_ENOUGH_MEMORY. Any status
// not listed falls to the default.
DWORD errorFromStatus(NTSTATUS status) {
    switch (status) {
    case STATUS_SUCCESS:
        return ERROR_SUCCESS;
    case STATUS_PENDING:
        return ERROR_IO_PENDING;
    case STATUS_CANCELLED:
        return ERROR_OPERATION_ABORTED;
    case STATUS_INVALID_BUFFER_SIZE:
        return ERROR_INVALID_USER_BUFFER;
    case STATUS_BUFFER_TOO_SMALL:
        return ERROR_INSUFFICIENT_BUFFER;
    case STATUS_BUFFER_OVERFLOW:
        return ERROR_MORE_DATA;
    case STATUS_INVALID_PARAMETER:
        return ERROR_INVALID_PARAMETER;
    case STATUS_INVALID_HANDLE:
        return ERROR_INVALID_HANDLE;
    case STATUS_ACCESS_DENIED:
        return ERROR_ACCESS_DENIED;
    case STATUS_SHARING_VIOLATION:
        return ERROR_SHARING_VIOLATION;
    // A missing object name is reported as a missing file, not a missing path.
    case STATUS_OBJECT_NAME_NOT_FOUND:
        return ERROR_FILE_NOT_FOUND;
    case STATUS_NO_SUCH_DEVICE:
    case STATUS_DEVICE_NOT_CONNECTED:
        return ERROR_DEVICE_NOT_CONNECTED;
    case STATUS_DEVICE_REMOVED:
        return ERROR_DEVICE_REMOVED;
    case STATUS_INVALID_DEVICE_REQUEST:
        return ERROR_INVALID_FUNCTION;
    case STATUS_NOT_SUPPORTED:
        return ERROR_NOT_SUPPORTED;
    case STATUS_NO_MEMORY:
    case STATUS_INSUFFICIENT_RESOURCES:
        return ERROR_NOT_ENOUGH_MEMORY;
    case STATUS_DEVICE_NOT_READY:
        return ERROR_NOT_READY;
    case STATUS_IO_TIMEOUT:
        return ERROR_TIMEOUT;
    case STATUS_NOT_FOUND:
        return ERROR_NOT_FOUND;
    // Every unlisted status becomes ERROR_GEN_FAILURE, whose table text is "A device attached to
    // the system is not functioning."
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace win32rt

extern "C" {

// A size of 0 is raised to 1, so a block that was handed out is never confused with failure. Only
// LMEM_ZEROINIT is looked at, choosing calloc over malloc. The returned HLOCAL is the block's own
// pointer, which is what lets LocalFree pass it straight to free.
HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    void* block = (uFlags & LMEM_ZEROINIT) != 0 ? std::calloc(1, uBytes == 0 ? 1 : uBytes)
                                                 : std::malloc(uBytes == 0 ? 1 : uBytes);
    if (block == nullptr)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

// Releases a block from LocalAlloc or FormatMessage's allocation with std::free, and a null handle
// does nothing. It always returns null, which callers read as success.
HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    std::free(hMem);
    return nullptr;
}

// System messages only; inserts are never expanded (the texts have none).
// Every message ends with CR LF, as the system's message table gives it.
DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                            DWORD nSize, va_list* Arguments) {
    (void)lpSource;
    (void)Arguments;
    // Only system lookups are served; FORMAT_MESSAGE_FROM_STRING is refused even when
    // FORMAT_MESSAGE_FROM_SYSTEM is also set.
    if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (dwFlags & FORMAT_MESSAGE_FROM_STRING) != 0)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<DWORD>(0));
    // Language 0, or any LANGID whose primary language is neutral or English, is accepted.
    // MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US) passes because only the primary part is
    // compared.
    const WORD primary = PRIMARYLANGID(dwLanguageId);
    if (dwLanguageId != 0 && primary != LANG_NEUTRAL && primary != LANG_ENGLISH)
        return win32rt::fail(ERROR_RESOURCE_TYPE_NOT_FOUND, static_cast<DWORD>(0));
    const char* text = systemMessage(dwMessageId);
    if (text == nullptr)
        return win32rt::fail(ERROR_MR_MID_NOT_FOUND, static_cast<DWORD>(0));
    // The length counts CR LF but not the terminator. For example, "Access is denied." has 17
    // characters, so length is 19 and 20 bytes are copied.
    const std::string message = std::string(text) + "\r\n";
    const DWORD length = static_cast<DWORD>(message.size());
    // A null lpBuffer is refused in both modes; in allocate mode it is where the new block's
    // pointer is stored.
    if (lpBuffer == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<DWORD>(0));
    if ((dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        // With ALLOCATE_BUFFER, nSize is a minimum, and the block is the larger of length + 1 and
        // nSize. LPTR zeroes the block, so any bytes past the terminator are 0.
        const DWORD size = length + 1 > nSize ? length + 1 : nSize;
        char* block = static_cast<char*>(LocalAlloc(LPTR, size));
        // LocalAlloc has already set ERROR_NOT_ENOUGH_MEMORY.
        if (block == nullptr)
            return 0;
        std::memcpy(block, message.c_str(), length + 1);
        *reinterpret_cast<char**>(lpBuffer) = block;
        return length;
    }
    // The caller's buffer must also hold the terminator: for the 19-character message above, an
    // nSize of 19 fails and 20 succeeds.
    if (nSize < length + 1)
        return win32rt::fail(ERROR_INSUFFICIENT_BUFFER, static_cast<DWORD>(0));
    std::memcpy(lpBuffer, message.c_str(), length + 1);
    return length;
}

// Gets the narrow text from FormatMessageA with ALLOCATE_BUFFER forced and nSize 0, so the flag,
// language and code checks and their errors are shared. It then converts the text, frees the
// narrow block and applies the same buffer rules counted in WCHARs.
DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                            DWORD nSize, va_list* Arguments) {
    char* narrow = nullptr;
    const DWORD n = FormatMessageA(dwFlags | FORMAT_MESSAGE_ALLOCATE_BUFFER, lpSource, dwMessageId, dwLanguageId,
                                   reinterpret_cast<LPSTR>(&narrow), 0, Arguments);
    // FormatMessageA has already set the last error.
    if (n == 0)
        return 0;
    const std::wstring wide = win32rt::wideFromNarrow(narrow);
    LocalFree(narrow);
    // The length is measured after conversion, in WCHARs, and the buffer checks below use it
    // rather than n.
    const DWORD length = static_cast<DWORD>(wide.size());
    if (lpBuffer == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, static_cast<DWORD>(0));
    if ((dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        // The count is in characters; it is multiplied by sizeof(WCHAR) for the byte size handed
        // to LocalAlloc.
        const DWORD count = length + 1 > nSize ? length + 1 : nSize;
        WCHAR* block = static_cast<WCHAR*>(LocalAlloc(LPTR, count * sizeof(WCHAR)));
        if (block == nullptr)
            return 0;
        std::memcpy(block, wide.c_str(), (length + 1) * sizeof(WCHAR));
        *reinterpret_cast<WCHAR**>(lpBuffer) = block;
        return length;
    }
    if (nSize < length + 1)
        return win32rt::fail(ERROR_INSUFFICIENT_BUFFER, static_cast<DWORD>(0));
    std::memcpy(lpBuffer, wide.c_str(), (length + 1) * sizeof(WCHAR));
    return length;
}

// A null string is ignored; any other text goes to machine::writeDebugOutput as given.
void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    if (lpOutputString != nullptr)
        machine::writeDebugOutput(lpOutputString);
}

// A null string is ignored; otherwise the text is narrowed with win32rt::narrowFromWide and
// written the same way as OutputDebugStringA.
void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
    if (lpOutputString != nullptr)
        machine::writeDebugOutput(win32rt::narrowFromWide(lpOutputString));
}

} // extern "C"
