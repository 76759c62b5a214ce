// The symbol handler: the process's own modules as elfutils' libdw reports
// them (symbols from the ELF symbol tables, source lines from DWARF), and a
// walk of the x86-64 stack from a CONTEXT with libunwind.
//
// Only the calling process can be examined (GetCurrentProcess()); modules
// are those mapped when SymInitialize invaded the process (none without
// fInvadeProcess), and their debugging information is read when first asked
// for, whatever SYMOPT_DEFERRED_LOADS says. SYMOPT_UNDNAME gives a C++ name
// as Windows undecorates it: the qualified name without return type and
// parameter list. Like dbghelp, the functions are meant for one thread at a
// time; a lock keeps the sessions consistent all the same.
#include "runtime.h"

#include <dbghelp.h>

#define UNW_LOCAL_ONLY
#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <libunwind.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

extern "C" {
// libgcc's lookup of the unwind table entry (FDE) of an instruction.
struct dwarf_eh_bases {
    void* tbase;
    void* dbase;
    void* func;
};
const void* _Unwind_Find_FDE(void* pc, struct dwarf_eh_bases* bases);
}

namespace {

// libunwind, loaded privately (RTLD_LOCAL) rather than linked: a program
// linked with it finds its _Unwind_* functions before libgcc's, and every
// C++ exception of the program would then unwind through libunwind.
struct Unwinder {
    int (*initLocal2)(unw_cursor_t*, unw_context_t*, int) = nullptr;
    int (*step)(unw_cursor_t*) = nullptr;
    int (*getReg)(unw_cursor_t*, unw_regnum_t, unw_word_t*) = nullptr;
};

#define YARVO_NAME_OF(function) YARVO_TEXT_OF(function)
#define YARVO_TEXT_OF(name) #name

const Unwinder& unwinder() {
    static const Unwinder loaded = [] {
        Unwinder u;
        void* library = dlopen("libunwind.so.8", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            library = dlopen("libunwind.so", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return u;
        // The local-only names the header's macros stand for.
        u.initLocal2 = reinterpret_cast<decltype(u.initLocal2)>(dlsym(library, YARVO_NAME_OF(unw_init_local2)));
        u.step = reinterpret_cast<decltype(u.step)>(dlsym(library, YARVO_NAME_OF(unw_step)));
        u.getReg = reinterpret_cast<decltype(u.getReg)>(dlsym(library, YARVO_NAME_OF(unw_get_reg)));
        if (u.initLocal2 == nullptr || u.step == nullptr || u.getReg == nullptr)
            u = Unwinder();
        return u;
    }();
    return loaded;
}

constexpr DWORD64 kWalkMark = 0x594B4C4157ull; // StackWalk64 has given the first frame

std::atomic<DWORD> symbolOptions{SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS};

struct Session {
    Dwfl* dwfl = nullptr;
    std::set<std::string> fileNames; // what IMAGEHLP_LINE64::FileName points to
};

std::mutex sessionsLock;
std::map<HANDLE, Session>& sessions() {
    static auto* s = new std::map<HANDLE, Session>;
    return *s;
}

char* debuginfoPath = nullptr;
const Dwfl_Callbacks dwflCallbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                      &debuginfoPath};

// The session of hProcess, under sessionsLock; sets ERROR_INVALID_HANDLE
// when SymInitialize has not been called for it.
Session* sessionOf(HANDLE hProcess) {
    auto found = sessions().find(hProcess);
    if (found == sessions().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &found->second;
}

// The qualified name of a demangled function as Windows undecorates it:
// without return type, parameter list, member qualifiers and GCC's clone
// suffix ("void ns::level<3>(int) const" gives "ns::level<3>"), with an
// anonymous namespace written as "`anonymous namespace'".
std::string undecoratedName(const std::string& demangled) {
    std::string name = demangled;
    // GCC's clones of a function (".cold", ".isra.0") name the function.
    for (size_t clone; (clone = name.rfind(" [clone ")) != std::string::npos;)
        name.erase(clone);
    // Qualifiers of a member function after its parameter list.
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (const char* qualifier : {" const", " volatile", " &&", " &"}) {
            const size_t n = std::strlen(qualifier);
            if (name.size() > n && name.compare(name.size() - n, n, qualifier) == 0) {
                name.erase(name.size() - n);
                trimmed = true;
            }
        }
    }
    // The parameter list: the parentheses at the end.
    if (!name.empty() && name.back() == ')') {
        int depth = 0;
        size_t i = name.size();
        while (i > 0) {
            --i;
            if (name[i] == ')')
                ++depth;
            else if (name[i] == '(' && --depth == 0)
                break;
        }
        if (depth == 0)
            name.erase(i);
    }
    // A return type (templates carry one): everything up to the last blank
    // outside brackets, unless that blank belongs to an operator's name.
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (name.compare(i, 8, "operator") == 0 && (i == 0 || name[i - 1] == ':' || name[i - 1] == ' '))
            break;
        if (c == '(' || c == '<' || c == '[')
            ++depth;
        else if ((c == ')' || c == '>' || c == ']') && depth > 0)
            --depth;
        else if (c == ' ' && depth == 0)
            start = i + 1;
    }
    name = name.substr(start);
    const std::string anonymous = "(anonymous namespace)";
    for (size_t at; (at = name.find(anonymous)) != std::string::npos;)
        name.replace(at, anonymous.size(), "`anonymous namespace'");
    return name;
}

std::string displayName(const char* symbol) {
    if ((symbolOptions.load() & SYMOPT_UNDNAME) == 0)
        return symbol;
    int status = 0;
    char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    if (status != 0 || demangled == nullptr)
        return symbol;
    std::string name = undecoratedName(demangled);
    std::free(demangled);
    return name;
}

// Unwinds `context` by one frame. The frame at a fault (the first of a walk
// from an exception's context) holds the faulting instruction itself; every
// later one a return address.
bool unwindOnce(CONTEXT& context, bool faultFrame) {
    unw_context_t uc;
    std::memset(&uc, 0, sizeof uc);
    greg_t* g = uc.uc_mcontext.gregs;
    g[REG_RAX] = static_cast<greg_t>(context.Rax);
    g[REG_RBX] = static_cast<greg_t>(context.Rbx);
    g[REG_RCX] = static_cast<greg_t>(context.Rcx);
    g[REG_RDX] = static_cast<greg_t>(context.Rdx);
    g[REG_RSI] = static_cast<greg_t>(context.Rsi);
    g[REG_RDI] = static_cast<greg_t>(context.Rdi);
    g[REG_RBP] = static_cast<greg_t>(context.Rbp);
    g[REG_RSP] = static_cast<greg_t>(context.Rsp);
    g[REG_R8] = static_cast<greg_t>(context.R8);
    g[REG_R9] = static_cast<greg_t>(context.R9);
    g[REG_R10] = static_cast<greg_t>(context.R10);
    g[REG_R11] = static_cast<greg_t>(context.R11);
    g[REG_R12] = static_cast<greg_t>(context.R12);
    g[REG_R13] = static_cast<greg_t>(context.R13);
    g[REG_R14] = static_cast<greg_t>(context.R14);
    g[REG_R15] = static_cast<greg_t>(context.R15);
    g[REG_RIP] = static_cast<greg_t>(context.Rip);
    const Unwinder& u = unwinder();
    if (u.initLocal2 == nullptr)
        return false;
    unw_cursor_t cursor;
    if (u.initLocal2(&cursor, &uc, faultFrame ? UNW_INIT_SIGNAL_FRAME : 0) != 0)
        return false;
    if (u.step(&cursor) <= 0)
        return false;
    struct {
        int reg;
        DWORD64* field;
    } const kept[] = {{UNW_REG_IP, &context.Rip},     {UNW_REG_SP, &context.Rsp},
                      {UNW_X86_64_RBP, &context.Rbp}, {UNW_X86_64_RBX, &context.Rbx},
                      {UNW_X86_64_R12, &context.R12}, {UNW_X86_64_R13, &context.R13},
                      {UNW_X86_64_R14, &context.R14}, {UNW_X86_64_R15, &context.R15}};
    for (const auto& k : kept) {
        unw_word_t value = 0;
        if (u.getReg(&cursor, k.reg, &value) != 0)
            return false;
        *k.field = value;
    }
    return true;
}

void flat(ADDRESS64& address, DWORD64 offset) {
    address.Offset = offset;
    address.Segment = 0;
    address.Mode = AddrModeFlat;
}

} // namespace

bool win32rt::loadUnwinder() {
    return unwinder().initLocal2 != nullptr;
}

extern "C" {

DWORD WINAPI SymSetOptions(DWORD SymOptions) {
    symbolOptions.store(SymOptions);
    return SymOptions;
}

DWORD WINAPI SymGetOptions(void) {
    return symbolOptions.load();
}

BOOL WINAPI SymInitialize(HANDLE hProcess, PCSTR UserSearchPath, BOOL fInvadeProcess) {
    (void)UserSearchPath; // debugging information is found beside each module and in the system's folders
    if (hProcess != GetCurrentProcess())
        return win32rt::fail(ERROR_INVALID_HANDLE, FALSE);
    std::lock_guard<std::mutex> guard(sessionsLock);
    if (sessions().count(hProcess) != 0)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    Dwfl* dwfl = dwfl_begin(&dwflCallbacks);
    if (dwfl == nullptr)
        return win32rt::fail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
    if (fInvadeProcess) {
        dwfl_report_begin(dwfl);
        const int reported = dwfl_linux_proc_report(dwfl, getpid());
        if (dwfl_report_end(dwfl, nullptr, nullptr) != 0 || reported != 0) {
            dwfl_end(dwfl);
            return win32rt::fail(ERROR_ACCESS_DENIED, FALSE);
        }
    }
    sessions()[hProcess].dwfl = dwfl;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SymCleanup(HANDLE hProcess) {
    std::lock_guard<std::mutex> guard(sessionsLock);
    Session* session = sessionOf(hProcess);
    if (session == nullptr)
        return FALSE;
    dwfl_end(session->dwfl);
    sessions().erase(hProcess);
    return TRUE;
}

BOOL WINAPI SymFromAddr(HANDLE hProcess, DWORD64 Address, PDWORD64 Displacement, PSYMBOL_INFO Symbol) {
    std::lock_guard<std::mutex> guard(sessionsLock);
    Session* session = sessionOf(hProcess);
    if (session == nullptr)
        return FALSE;
    if (Symbol == nullptr || Symbol->SizeOfStruct != sizeof(SYMBOL_INFO))
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    Dwfl_Module* module = dwfl_addrmodule(session->dwfl, Address);
    if (module == nullptr)
        return win32rt::fail(ERROR_MOD_NOT_FOUND, FALSE);
    GElf_Off offset = 0;
    GElf_Sym sym;
    const char* raw = dwfl_module_addrinfo(module, Address, &offset, &sym, nullptr, nullptr, nullptr);
    if (raw == nullptr)
        return win32rt::fail(ERROR_INVALID_ADDRESS, FALSE);
    Dwarf_Addr base = 0;
    dwfl_module_info(module, nullptr, &base, nullptr, nullptr, nullptr, nullptr, nullptr);
    const std::string name = displayName(raw);
    const ULONG maxNameLen = Symbol->MaxNameLen;
    std::memset(Symbol, 0, offsetof(SYMBOL_INFO, Name));
    Symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    Symbol->MaxNameLen = maxNameLen;
    Symbol->ModBase = base;
    Symbol->Address = Address - offset;
    Symbol->Size = static_cast<ULONG>(sym.st_size);
    Symbol->Tag = GELF_ST_TYPE(sym.st_info) == STT_FUNC ? SymTagFunction : SymTagPublicSymbol;
    if (maxNameLen > 0) {
        const size_t copied = std::min<size_t>(name.size(), maxNameLen - 1);
        std::memcpy(Symbol->Name, name.data(), copied);
        Symbol->Name[copied] = '\0';
        Symbol->NameLen = static_cast<ULONG>(copied);
    }
    if (Displacement != nullptr)
        *Displacement = offset;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SymGetLineFromAddr64(HANDLE hProcess, DWORD64 qwAddr, PDWORD pdwDisplacement,
                                 PIMAGEHLP_LINE64 Line64) {
    std::lock_guard<std::mutex> guard(sessionsLock);
    Session* session = sessionOf(hProcess);
    if (session == nullptr)
        return FALSE;
    if (Line64 == nullptr || Line64->SizeOfStruct != sizeof(IMAGEHLP_LINE64))
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    Dwfl_Module* module = dwfl_addrmodule(session->dwfl, qwAddr);
    if (module == nullptr)
        return win32rt::fail(ERROR_MOD_NOT_FOUND, FALSE);
    if ((symbolOptions.load() & SYMOPT_LOAD_LINES) == 0)
        return win32rt::fail(ERROR_INVALID_ADDRESS, FALSE);
    Dwfl_Line* line = dwfl_module_getsrc(module, qwAddr);
    Dwarf_Addr lineAddress = 0;
    int lineNumber = 0;
    const char* file =
        line == nullptr ? nullptr : dwfl_lineinfo(line, &lineAddress, &lineNumber, nullptr, nullptr, nullptr);
    if (file == nullptr || lineNumber <= 0)
        return win32rt::fail(ERROR_INVALID_ADDRESS, FALSE);
    const std::string& kept = *session->fileNames.insert(file).first;
    Line64->Key = nullptr;
    Line64->LineNumber = static_cast<DWORD>(lineNumber);
    Line64->FileName = const_cast<PCHAR>(kept.c_str());
    Line64->Address = lineAddress;
    if (pdwDisplacement != nullptr)
        *pdwDisplacement = static_cast<DWORD>(qwAddr - lineAddress);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

PVOID WINAPI SymFunctionTableAccess64(HANDLE hProcess, DWORD64 AddrBase) {
    {
        std::lock_guard<std::mutex> guard(sessionsLock);
        if (sessionOf(hProcess) == nullptr)
            return nullptr;
    }
    dwarf_eh_bases bases;
    const void* entry = _Unwind_Find_FDE(reinterpret_cast<void*>(AddrBase), &bases);
    if (entry == nullptr)
        return win32rt::fail(ERROR_INVALID_ADDRESS, static_cast<PVOID>(nullptr));
    return const_cast<PVOID>(entry);
}

DWORD64 WINAPI SymGetModuleBase64(HANDLE hProcess, DWORD64 qwAddr) {
    std::lock_guard<std::mutex> guard(sessionsLock);
    Session* session = sessionOf(hProcess);
    if (session == nullptr)
        return 0;
    Dwfl_Module* module = dwfl_addrmodule(session->dwfl, qwAddr);
    if (module == nullptr)
        return win32rt::fail(ERROR_MOD_NOT_FOUND, static_cast<DWORD64>(0));
    Dwarf_Addr base = 0;
    dwfl_module_info(module, nullptr, &base, nullptr, nullptr, nullptr, nullptr, nullptr);
    return base;
}

BOOL WINAPI StackWalk64(DWORD MachineType, HANDLE hProcess, HANDLE hThread, LPSTACKFRAME64 StackFrame,
                        PVOID ContextRecord, PREAD_PROCESS_MEMORY_ROUTINE64 ReadMemoryRoutine,
                        PFUNCTION_TABLE_ACCESS_ROUTINE64 FunctionTableAccessRoutine,
                        PGET_MODULE_BASE_ROUTINE64 GetModuleBaseRoutine,
                        PTRANSLATE_ADDRESS_ROUTINE64 TranslateAddress) {
    (void)hThread;
    (void)ReadMemoryRoutine;
    (void)GetModuleBaseRoutine;
    (void)TranslateAddress;
    if (MachineType != IMAGE_FILE_MACHINE_AMD64 || StackFrame == nullptr || ContextRecord == nullptr)
        return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
    CONTEXT& context = *static_cast<CONTEXT*>(ContextRecord);
    if (StackFrame->Reserved[0] != kWalkMark) {
        // The first call: the frame of the context itself.
        if (StackFrame->AddrPC.Mode != AddrModeFlat)
            return win32rt::fail(ERROR_INVALID_PARAMETER, FALSE);
        StackFrame->Reserved[0] = kWalkMark;
        StackFrame->Reserved[1] = 0; // frames unwound
    } else {
        if (!unwindOnce(context, StackFrame->Reserved[1] == 0))
            return win32rt::fail(ERROR_NO_MORE_ITEMS, FALSE);
        ++StackFrame->Reserved[1];
    }
    if (context.Rip == 0)
        return win32rt::fail(ERROR_NO_MORE_ITEMS, FALSE);
    flat(StackFrame->AddrPC, context.Rip);
    flat(StackFrame->AddrFrame, context.Rbp);
    flat(StackFrame->AddrStack, context.Rsp);
    CONTEXT caller = context;
    flat(StackFrame->AddrReturn, unwindOnce(caller, StackFrame->Reserved[1] == 0) ? caller.Rip : 0);
    StackFrame->FuncTableEntry =
        FunctionTableAccessRoutine != nullptr ? FunctionTableAccessRoutine(hProcess, context.Rip) : nullptr;
    std::memset(StackFrame->Params, 0, sizeof StackFrame->Params);
    StackFrame->Far = FALSE;
    StackFrame->Virtual = TRUE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
