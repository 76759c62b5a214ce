// The symbol handler outside a crash: sessions, names as Windows
// undecorates them, source lines and the stack walk's refusals.
#include <dbghelp.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

// Functions with names of every shape the handler undecorates.
extern "C" __attribute__((noinline)) int plainFunction(int x) {
    return x * 3 + 1;
}

namespace shapes {

// A const member and a non-const call operator give two shapes of mangled member names; both are
// non-virtual, which memberAddress relies on.
struct Probe {
    __attribute__((noinline)) int look() const { return value * 2; }
    __attribute__((noinline)) int operator()(int x) { return value + x; }
    int value = 4;
};

// Instantiated only for long, which brings the template argument into both spellings.
template <class T> __attribute__((noinline)) T twice(T x) {
    return x + x;
}

} // namespace shapes

namespace {

// Inside the anonymous namespace, so both of its names carry that namespace's spellings as listed
// in the table.
__attribute__((noinline)) int hidden(int x) {
    return x - 5;
}

// clang-format off
constexpr int kLinedLine = __LINE__ + 1;
__attribute__((noinline)) int lined(int x) { return x ^ 0x55; }
// clang-format on

DWORD64 address(const void* function) {
    return reinterpret_cast<DWORD64>(function);
}

// Reads the first pointer-sized word of a member-function pointer, which for the non-virtual
// members used here holds the code address; a member pointer cannot be cast to an integer
// directly, hence the memcpy.
template <class M> DWORD64 memberAddress(M member) {
    void* raw = nullptr;
    static_assert(sizeof member >= sizeof raw, "a member pointer holds the address first");
    std::memcpy(&raw, &member, sizeof raw);
    return reinterpret_cast<DWORD64>(raw);
}

// SYMBOL_INFO ends in a one-character Name, so MAX_SYM_NAME extra bytes hold the rest of the name;
// alignas lets the zeroed char array serve as the struct.
struct SymbolBuffer {
    alignas(SYMBOL_INFO) char bytes[sizeof(SYMBOL_INFO) + MAX_SYM_NAME] = {};
    // Sets the two fields the handler checks and returns the same record each time, so calling it
    // again resets a MaxNameLen changed in between.
    SYMBOL_INFO* info() {
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(bytes);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = MAX_SYM_NAME;
        return symbol;
    }
};

// Each test runs in its own symbol session, opened by SetUp and ended by TearDown; a test that
// ends the session itself must open it again before it returns.
class Symbols : public testing::Test {
  protected:
    // Sets undecorated names, modules loaded on first use and line data for every test.
    // SymInitialize with TRUE loads the modules already in the process, and a second call while a
    // session is open is refused.
    void SetUp() override {
        SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
        ASSERT_TRUE(SymInitialize(GetCurrentProcess(), nullptr, TRUE));
    }
    void TearDown() override { SymCleanup(GetCurrentProcess()); }

    // Returns the name at an address, or "<failed N>" with the last error, so a failing EXPECT_EQ
    // shows why; displacement is passed straight through and may be null.
    std::string nameAt(DWORD64 where, DWORD64* displacement = nullptr) {
        SymbolBuffer buffer;
        SYMBOL_INFO* symbol = buffer.info();
        if (!SymFromAddr(GetCurrentProcess(), where, displacement, symbol))
            return "<failed " + std::to_string(GetLastError()) + ">";
        return symbol->Name;
    }
};

TEST_F(Symbols, NamesAreUndecoratedAsWindowsShowsThem) {
    struct Row {
        DWORD64 where;
        const char* undecorated;
        const char* decorated;
    };
    // Each row holds an address, its name under SYMOPT_UNDNAME and the raw mangled name without
    // it; plainFunction is extern "C", so its two names are the same.
    const Row rows[] = {
        {address(reinterpret_cast<const void*>(plainFunction)), "plainFunction", "plainFunction"},
        {memberAddress(&shapes::Probe::look), "shapes::Probe::look", "_ZNK6shapes5Probe4lookEv"},
        {memberAddress(&shapes::Probe::operator()), "shapes::Probe::operator()", "_ZN6shapes5ProbeclEi"},
        {address(reinterpret_cast<const void*>(&shapes::twice<long>)), "shapes::twice<long>",
         "_ZN6shapes5twiceIlEET_S1_"},
        {address(reinterpret_cast<const void*>(hidden)), "`anonymous namespace'::hidden",
         "_ZN12_GLOBAL__N_16hiddenEi"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.undecorated);
        EXPECT_EQ(nameAt(row.where), row.undecorated);
        // Dropping SYMOPT_UNDNAME mid-session changes the very next lookup; the line after
        // restores the fixture's options so each row starts undecorated.
        SymSetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
        EXPECT_EQ(nameAt(row.where), row.decorated);
        SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
    }
}

TEST_F(Symbols, AnAddressInsideAFunctionGivesItsStartAndTheDisplacement) {
    const DWORD64 start = address(reinterpret_cast<const void*>(plainFunction));
    SymbolBuffer buffer;
    SYMBOL_INFO* symbol = buffer.info();
    // Preset to a value other than the expected 3, so the check proves the call wrote it.
    DWORD64 displacement = 99;
    // An address three bytes into plainFunction still resolves to it: Address is the start and the
    // displacement is the difference.
    ASSERT_TRUE(SymFromAddr(GetCurrentProcess(), start + 3, &displacement, symbol));
    EXPECT_EQ(displacement, 3u);
    EXPECT_EQ(symbol->Address, start);
    EXPECT_EQ(symbol->Tag, static_cast<ULONG>(SymTagFunction));
    // NameLen counts the characters without the terminator.
    EXPECT_EQ(symbol->NameLen, strlen("plainFunction"));
    EXPECT_NE(symbol->ModBase, 0u);
    // The module base reported with the symbol matches the direct query, and the function's module
    // has function-table data for a stack walk.
    EXPECT_EQ(SymGetModuleBase64(GetCurrentProcess(), start), symbol->ModBase);
    EXPECT_NE(SymFunctionTableAccess64(GetCurrentProcess(), start), nullptr);

    // A name longer than the buffer is cut to fit, terminator included.
    symbol = buffer.info();
    // A room of 6 leaves 5 characters plus the terminator, so "plainFunction" comes back as
    // "plain" with NameLen 5, the cut length and not the full one.
    symbol->MaxNameLen = 6;
    ASSERT_TRUE(SymFromAddr(GetCurrentProcess(), start, nullptr, symbol));
    EXPECT_STREQ(symbol->Name, "plain");
    EXPECT_EQ(symbol->NameLen, 5u);
}

TEST_F(Symbols, SourceLinesNeedTheLinesOption) {
    const DWORD64 where = address(reinterpret_cast<const void*>(lined));
    IMAGEHLP_LINE64 line;
    std::memset(&line, 0, sizeof line);
    line.SizeOfStruct = sizeof line;
    DWORD displacement = 99;
    // lined is asked about at its first byte, so the line is the one kLinedLine names and the
    // displacement is 0.
    ASSERT_TRUE(SymGetLineFromAddr64(GetCurrentProcess(), where, &displacement, &line));
    EXPECT_EQ(line.LineNumber, static_cast<DWORD>(kLinedLine));
    const std::string file = line.FileName;
    // Only the part after the last '/' is compared, because the directory depends on the build;
    // with no '/', npos + 1 wraps to 0 and the whole name is compared.
    EXPECT_EQ(file.substr(file.rfind('/') + 1), "symbols_test.cpp");
    EXPECT_EQ(displacement, 0u);
    EXPECT_EQ(line.Address, where);

    // Without SYMOPT_LOAD_LINES the same query fails with ERROR_INVALID_ADDRESS; the next test's
    // SetUp sets the lines option again.
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
    EXPECT_FALSE(SymGetLineFromAddr64(GetCurrentProcess(), where, &displacement, &line));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST_F(Symbols, FailuresSetTheLastError) {
    const DWORD64 start = address(reinterpret_cast<const void*>(plainFunction));
    // A handle value that is not this process's pseudo handle and never had a session.
    const HANDLE other = reinterpret_cast<HANDLE>(0x1234);
    struct Row {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    };
    const Row rows[] = {
        {"a second SymInitialize", [] { return SymInitialize(GetCurrentProcess(), nullptr, TRUE); },
         ERROR_INVALID_PARAMETER},
        {"SymInitialize for another process", [&] { return SymInitialize(other, nullptr, TRUE); },
         ERROR_INVALID_HANDLE},
        {"SymFromAddr outside every module",
         [] {
             // Address 0x10 lies in no loaded module.
             SymbolBuffer buffer;
             return SymFromAddr(GetCurrentProcess(), 0x10, nullptr, buffer.info());
         },
         ERROR_MOD_NOT_FOUND},
        {"SymFromAddr with a record of another size",
         [&] {
             SymbolBuffer buffer;
             SYMBOL_INFO* symbol = buffer.info();
             // SizeOfStruct must equal sizeof(SYMBOL_INFO); eight more is refused even though the
             // buffer has room for it.
             symbol->SizeOfStruct = sizeof(SYMBOL_INFO) + 8;
             return SymFromAddr(GetCurrentProcess(), start, nullptr, symbol);
         },
         ERROR_INVALID_PARAMETER},
        {"SymFromAddr for a process never initialised",
         [&] {
             SymbolBuffer buffer;
             return SymFromAddr(other, start, nullptr, buffer.info());
         },
         ERROR_INVALID_HANDLE},
        {"SymGetLineFromAddr64 outside every module",
         [] {
             IMAGEHLP_LINE64 line{};
             line.SizeOfStruct = sizeof line;
             return SymGetLineFromAddr64(GetCurrentProcess(), 0x10, nullptr, &line);
         },
         ERROR_MOD_NOT_FOUND},
        {"SymCleanup for a process never initialised", [&] { return SymCleanup(other); },
         ERROR_INVALID_HANDLE},
        {"a walk of a 32-bit x86 stack",
         [] {
             CONTEXT context{};
             STACKFRAME64 frame{};
             // The frame is flat, as in a walk that is accepted, so the refusal comes from
             // IMAGE_FILE_MACHINE_I386.
             frame.AddrPC.Mode = AddrModeFlat;
             return StackWalk64(IMAGE_FILE_MACHINE_I386, GetCurrentProcess(), nullptr, &frame, &context,
                                nullptr, SymFunctionTableAccess64, SymGetModuleBase64, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"a walk from an address that is not flat",
         [] {
             CONTEXT context{};
             context.Rip = reinterpret_cast<DWORD64>(plainFunction);
             STACKFRAME64 frame{};
             // The start address is real code; the refusal comes from AddrModeReal.
             frame.AddrPC.Mode = AddrModeReal;
             return StackWalk64(IMAGE_FILE_MACHINE_AMD64, GetCurrentProcess(), nullptr, &frame, &context,
                                nullptr, SymFunctionTableAccess64, SymGetModuleBase64, nullptr);
         },
         ERROR_INVALID_PARAMETER},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Cleared first so an error left by an earlier row cannot satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(row.call());
        EXPECT_EQ(GetLastError(), row.error);
    }
    // After SymCleanup the process may be initialised again.
    ASSERT_TRUE(SymCleanup(GetCurrentProcess()));
    // With the session ended, SymFromAddr fails with ERROR_INVALID_HANDLE, which nameAt prints as
    // its number, 6.
    EXPECT_EQ(nameAt(start), "<failed 6>");
    // A new session shows that initialising again works, and it gives TearDown's SymCleanup a
    // session to end.
    EXPECT_TRUE(SymInitialize(GetCurrentProcess(), nullptr, TRUE));
}

TEST(SymbolsWithoutInvading, KnowNoModule) {
    // Not a fixture test: with invade FALSE no module of the process is loaded, so even
    // plainFunction's address has no module.
    ASSERT_TRUE(SymInitialize(GetCurrentProcess(), nullptr, FALSE));
    SymbolBuffer buffer;
    EXPECT_FALSE(
        SymFromAddr(GetCurrentProcess(), reinterpret_cast<DWORD64>(plainFunction), nullptr, buffer.info()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_TRUE(SymCleanup(GetCurrentProcess()));
}

} // namespace

// The stack walker's library stays private to the symbol handler: the
// program's own C++ exceptions still unwind through the compiler's runtime,
// not through libunwind.
TEST(SymbolHandlerLibraries, ExceptionsUnwindThroughTheCompilersRuntime) {
    ASSERT_TRUE(SymInitialize(GetCurrentProcess(), nullptr, TRUE));
    CONTEXT context{};
    STACKFRAME64 frame{};
    // A walk loads the walker (from nothing it finds no frame).
    StackWalk64(IMAGE_FILE_MACHINE_AMD64, GetCurrentProcess(), GetCurrentThread(), &frame, &context, nullptr,
                SymFunctionTableAccess64, SymGetModuleBase64, nullptr);
    // The walk's result is not checked; the walk only has to load the walker before the lookup
    // below.
    SymCleanup(GetCurrentProcess());
    // RTLD_DEFAULT returns the definition that global symbol lookup finds first.
    void* raise = dlsym(RTLD_DEFAULT, "_Unwind_RaiseException");
    ASSERT_NE(raise, nullptr);
    Dl_info info{};
    // dladdr names the file that holds that definition.
    ASSERT_NE(dladdr(raise, &info), 0);
    // libgcc's, or a sanitizer's that stands in front of it; never libunwind's.
    EXPECT_EQ(std::string(info.dli_fname).find("libunwind"), std::string::npos) << info.dli_fname;
    bool caught = false;
    try {
        // A real throw and catch, so the unwinder found above must also work end to end.
        throw std::runtime_error("through");
    } catch (const std::runtime_error&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
}
