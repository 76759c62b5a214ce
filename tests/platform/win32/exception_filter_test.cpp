// The unhandled-exception filter fed by the process's fatal signals, and the
// crash report's stack walk with symbols and source lines. Every crash
// happens in a child process (a death test); the filter, running in the
// child, checks what it got against what the crash site expected and
// prints one line that the test matches.
#include "first_frame.h"

#include <dbghelp.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fenv.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// ThreadSanitizer defers signals to its own points and reports the filter's
// calls as unsafe in a signal handler; AddressSanitizer's handlers give way
// to the filter's.
#if defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "ThreadSanitizer defers signals and rejects the filter's calls"
#else
// Expands to a no-op so every crashing test can start with the macro whether or not the build
// skips it.
#define SKIP_UNDER_SANITIZER() (void)0
#endif

namespace {

// What the crash site expects; set just before the fault.
volatile uintptr_t expectedAt = 0;      // the faulting instruction
// Compared with ExceptionInformation[1], the address an access violation names, to print p1ok.
volatile uintptr_t expectedAddress = 0; // the address an access violation names
// writeAtThenGoOn stores the label just past its faulting store here, and reportAndResume copies
// it into Rip.
volatile uintptr_t resumeAt = 0;        // where EXCEPTION_CONTINUE_EXECUTION goes on

// Writes straight to descriptor 2 with no stdio buffer, so the text reaches the death test's
// captured stderr even when the child then dies by a signal or leaves through _exit; the byte
// count is ignored.
void say(const char* text) {
    const ssize_t written = write(2, text, strlen(text));
    (void)written;
}

// Prints what the filter got, compared with what the crash site expected.
void report(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    const CONTEXT* c = info->ContextRecord;
    char line[256];
    // Each ok field is 1 or 0 from an equality test, so the expected regexes need no runtime
    // addresses: readAt(0x20) gives p1ok=1 only if ExceptionInformation[1] is 0x20. Where a record
    // has fewer than two parameters, the expected lines write p1ok=. so either digit matches.
    snprintf(line, sizeof line, "code=%08X params=%u p0=%llx p1ok=%d atok=%d ripok=%d flags=%X\n",
             static_cast<unsigned>(r->ExceptionCode), static_cast<unsigned>(r->NumberParameters),
             static_cast<unsigned long long>(r->ExceptionInformation[0]),
             r->ExceptionInformation[1] == expectedAddress ? 1 : 0,
             reinterpret_cast<uintptr_t>(r->ExceptionAddress) == expectedAt ? 1 : 0,
             c->Rip == expectedAt ? 1 : 0, static_cast<unsigned>(c->ContextFlags));
    say(line);
}

// Ends the search: the child then dies by the fault's own signal, which every KilledBySignal
// expectation relies on.
LONG WINAPI reportAndEnd(EXCEPTION_POINTERS* info) {
    report(info);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Declines the exception, so the process takes the default crash.
LONG WINAPI reportAndSearch(EXCEPTION_POINTERS* info) {
    report(info);
    return EXCEPTION_CONTINUE_SEARCH;
}

// The static count catches a resume that lands on the faulting instruction again: a second entry
// prints its own line and exits with 3, which no test expects, instead of looping.
LONG WINAPI reportAndResume(EXCEPTION_POINTERS* info) {
    static int calls = 0;
    if (++calls > 1) {
        say("the same fault again\n");
        _exit(3);
    }
    report(info);
    // Moving the saved instruction pointer past the store keeps the resumed context from faulting
    // again at once.
    info->ContextRecord->Rip = resumeAt;
    return EXCEPTION_CONTINUE_EXECUTION;
}

// A filter whose run shows in the exit code.
LONG WINAPI exitFromFilter(EXCEPTION_POINTERS*) {
    // Exiting with 42 replaces the death by signal, so any expectation of KilledBySignal fails if
    // this filter runs at all.
    _exit(42);
}

// Declared ahead so faultInFilter can raise a second, different fault from inside the filter.
void undefinedInstruction();

// Faults with another signal than the one it handles.
LONG WINAPI faultInFilter(EXCEPTION_POINTERS*) {
    // Printed before the second fault; the anchored pattern the test uses allows only this one
    // line, so a second entry into the filter would show.
    say("in filter\n");
    undefinedInstruction();
    return EXCEPTION_CONTINUE_EXECUTION;
}

// ---- crash sites: each stores the address of its faulting instruction ----

__attribute__((noinline)) void readAt(uintptr_t address) {
    expectedAddress = address;
    // The lea takes the address of label 1, the load itself, and stores it in expectedAt before
    // the load runs, so the filter compares ExceptionAddress and Rip with the exact faulting
    // instruction.
    asm volatile("leaq 1f(%%rip), %%rax\n\tmovq %%rax, (%1)\n"
                 "1:\tmovl (%0), %%eax\n"
                 :
                 : "r"(address), "r"(&expectedAt)
                 : "rax", "memory");
}

// Same pattern as readAt with a store, so the access violation's first parameter reports a write.
__attribute__((noinline)) void writeAt(uintptr_t address) {
    expectedAddress = address;
    asm volatile("leaq 1f(%%rip), %%rax\n\tmovq %%rax, (%1)\n"
                 "1:\tmovl $1, (%0)\n"
                 :
                 : "r"(address), "r"(&expectedAt)
                 : "rax", "memory");
}

// A write that EXCEPTION_CONTINUE_EXECUTION can step over.
__attribute__((noinline)) void writeAtThenGoOn(uintptr_t address) {
    expectedAddress = address;
    // Label 1, the store, goes to expectedAt and label 2, the point after it, to resumeAt; the
    // store is the last instruction of the asm, so jumping to 2 skips nothing the compiler expects
    // to have run.
    asm volatile("leaq 1f(%%rip), %%rax\n\tmovq %%rax, (%1)\n"
                 "\tleaq 2f(%%rip), %%rax\n\tmovq %%rax, (%2)\n"
                 "1:\tmovl $1, (%0)\n"
                 "2:\n"
                 :
                 : "r"(address), "r"(&expectedAt), "r"(&resumeAt)
                 : "rax", "memory");
}

__attribute__((noinline)) void executeAt(uintptr_t address) {
    expectedAddress = address;
    // For a fetch fault the faulting instruction is the target itself, so both the instruction
    // address and the accessed address equal it.
    expectedAt = address; // the instruction that cannot be fetched
    reinterpret_cast<void (*)()>(address)();
}

__attribute__((noinline)) void executeData() {
    // Static, so only the first call maps the page; it is readable and writable but not
    // executable, so fetching the valid ret byte still faults.
    static unsigned char* page = static_cast<unsigned char*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    page[0] = 0xC3; // ret, on a page that is not executable
    executeAt(reinterpret_cast<uintptr_t>(page));
}

__attribute__((noinline)) void breakpoint() {
    // The expected line asks that ExceptionAddress and Rip name the int3 itself, as Windows
    // reports a breakpoint, although the trap leaves the processor one byte past it.
    asm volatile("leaq 1f(%%rip), %%rax\n\tmovq %%rax, (%0)\n"
                 "1:\tint3\n"
                 :
                 : "r"(&expectedAt)
                 : "rax", "memory");
}

__attribute__((noinline)) void undefinedInstruction() {
    asm volatile("leaq 1f(%%rip), %%rax\n\tmovq %%rax, (%0)\n"
                 "1:\tud2\n"
                 :
                 : "r"(&expectedAt)
                 : "rax", "memory");
}

// hlt is privileged at user level, so it faults instead of halting.
__attribute__((noinline)) void privilegedInstruction() {
    asm volatile("leaq 1f(%%rip), %%rax\n\tmovq %%rax, (%0)\n"
                 "1:\thlt\n"
                 :
                 : "r"(&expectedAt)
                 : "rax", "memory");
}

__attribute__((noinline)) void integerDivideByZero() {
    // eax=7 with edx=0 makes the dividend 7 in edx:eax and ecx=0 is the divisor, so idivl at label
    // 1 raises the divide error.
    asm volatile("leaq 1f(%%rip), %%rax\n\tmovq %%rax, (%0)\n"
                 "\tmovl $7, %%eax\n\txorl %%edx, %%edx\n\txorl %%ecx, %%ecx\n"
                 "1:\tidivl %%ecx\n"
                 :
                 : "r"(&expectedAt)
                 : "rax", "rcx", "rdx", "memory");
}

__attribute__((noinline)) void floatDivideByZero() {
    // Unmasks the divide-by-zero floating-point exception; while it is masked, divsd just yields
    // infinity and nothing faults.
    feenableexcept(FE_DIVBYZERO);
    // xmm0 gets 1.0 from the integer 1, and xorpd zeroes xmm1, so label 1 divides 1.0 by 0.0.
    asm volatile("leaq 1f(%%rip), %%rax\n\tmovq %%rax, (%0)\n"
                 "\tmovl $1, %%eax\n\tcvtsi2sd %%eax, %%xmm0\n\txorpd %%xmm1, %%xmm1\n"
                 "1:\tdivsd %%xmm1, %%xmm0\n"
                 :
                 : "r"(&expectedAt)
                 : "rax", "xmm0", "xmm1", "memory");
}

// An unaligned load with the processor's alignment check on.
__attribute__((noinline)) void misalignedRead() {
    // A static array of uint64_t is 8-byte aligned, so adding 1 gives an address misaligned for a
    // 4-byte load while staying inside the array.
    static uint64_t words[2];
    const uintptr_t odd = reinterpret_cast<uintptr_t>(words) + 1;
    // pushfq, orq and popfq set the alignment-check bit (0x40000) of RFLAGS through its stack
    // copy, then label 1 loads from the odd address; cc is clobbered because the flags change.
    asm volatile("leaq 1f(%%rip), %%rax\n\tmovq %%rax, (%1)\n"
                 "\tpushfq\n\torq $0x40000, (%%rsp)\n\tpopfq\n"
                 "1:\tmovl (%0), %%eax\n"
                 :
                 : "r"(odd), "r"(&expectedAt)
                 : "rax", "memory", "cc");
}

// A page of a mapped file beyond the file's end.
__attribute__((noinline)) void pastEndOfMappedFile() {
    // mkstemp fills in the X's; unlinking at once leaves the file open but nameless, so the dying
    // child leaves nothing behind.
    char path[] = "/tmp/yarvo-inpage-XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    // The new file is empty, so the whole mapped page lies past its end and readAt's load raises
    // SIGBUS instead of reading zeros.
    auto* page = static_cast<volatile int*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    readAt(reinterpret_cast<uintptr_t>(page));
}

// One instruction under the trap flag.
__attribute__((noinline)) void singleStep() {
    // Setting the trap flag (0x100) through popfq lets the next instruction, the first nop, run
    // before the trap; the trap then reports label 1, the instruction that comes next.
    asm volatile("leaq 1f(%%rip), %%rax\n\tmovq %%rax, (%0)\n"
                 "\tpushfq\n\torq $0x100, (%%rsp)\n\tpopfq\n"
                 "\tnop\n"
                 "1:\tnop\n"
                 :
                 : "r"(&expectedAt)
                 : "rax", "memory", "cc");
}

// Read through a volatile on every call, so the compiler cannot prove the recursion endless and
// drop or transform it.
volatile bool keepGoing = true;

__attribute__((noinline)) int overflowStack(int depth) {
    // 512 bytes of volatile stack per call make each frame large, and the volatile keeps the array
    // from being optimized away.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    // Adding frame[0] after the call keeps it from being a tail call, so every level really keeps
    // its frame until the stack runs out.
    return keepGoing ? overflowStack(depth + 1) + frame[0] : 0;
}

LONG WINAPI reportOverflow(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    // For a stack overflow the second parameter is the address that faulted.
    const uintptr_t address = r->ExceptionInformation[1];
    const uintptr_t sp = info->ContextRecord->Rsp;
    char line[160];
    snprintf(line, sizeof line, "code=%08X params=%u p0=%llx nearsp=%d\n",
             static_cast<unsigned>(r->ExceptionCode), static_cast<unsigned>(r->NumberParameters),
             static_cast<unsigned long long>(r->ExceptionInformation[0]),
             address + 4096 >= sp && address <= sp + 4096 ? 1 : 0);
    say(line);
    return EXCEPTION_EXECUTE_HANDLER;
}

DWORD WINAPI overflowOnThread(LPVOID) {
    // Runs the same recursion on a stack CreateThread made, so the filter must also see an
    // overflow off the thread that installed it.
    return static_cast<DWORD>(overflowStack(0));
}

// ---- the kinds of fault ----

struct FaultCase {
    const char* name;
    void (*crash)();
    // The signal that finally kills the child after reportAndEnd returns
    // EXCEPTION_EXECUTE_HANDLER.
    int signal;
    // Matched as a regex against the child's stderr; a line that stops early leaves the rest of
    // the printed fields unchecked.
    const char* expected; // the filter's line
};

// Addresses 0x20, 0x30 and 0x40 lie in the unmapped lowest page, so each access faults, and each
// case has its own address for p1ok to match.
void crashRead() {
    readAt(0x20);
}
void crashWrite() {
    writeAt(0x30);
}
void crashExecute() {
    executeAt(0x40);
}

// Only the read case pins the CONTEXT flags; the others end before the flags field, so any flags
// match there.
const FaultCase kFaults[] = {
    {"read", crashRead, SIGSEGV, "code=C0000005 params=2 p0=0 p1ok=1 atok=1 ripok=1 flags=10000B"},
    {"write", crashWrite, SIGSEGV, "code=C0000005 params=2 p0=1 p1ok=1 atok=1 ripok=1"},
    {"execute", crashExecute, SIGSEGV, "code=C0000005 params=2 p0=8 p1ok=1 atok=1 ripok=1"},
    {"execute data", executeData, SIGSEGV, "code=C0000005 params=2 p0=8 p1ok=1 atok=1 ripok=1"},
    {"breakpoint", breakpoint, SIGTRAP, "code=80000003 params=1 p0=0 p1ok=. atok=1 ripok=1"},
    {"undefined instruction", undefinedInstruction, SIGILL,
     "code=C000001D params=0 p0=0 p1ok=. atok=1 ripok=1"},
    {"privileged instruction", privilegedInstruction, SIGSEGV,
     "code=C0000096 params=0 p0=0 p1ok=. atok=1 ripok=1"},
    {"integer divide by zero", integerDivideByZero, SIGFPE,
     "code=C0000094 params=0 p0=0 p1ok=. atok=1 ripok=1"},
    {"float divide by zero", floatDivideByZero, SIGFPE, "code=C000008E params=0 p0=0 p1ok=. atok=1 ripok=1"},
    {"misaligned", misalignedRead, SIGBUS, "code=80000002 params=0 p0=0 p1ok=. atok=1 ripok=1"},
    {"in-page error", pastEndOfMappedFile, SIGBUS, "code=C0000006 params=3 p0=0 p1ok=1 atok=1 ripok=1"},
    {"single step", singleStep, SIGTRAP, "code=80000004 params=0 p0=0 p1ok=. atok=1 ripok=1"},
};

TEST(UnhandledExceptionFilter, EachFaultReachesTheFilterAsWindowsReportsIt) {
    SKIP_UNDER_SANITIZER();
    for (const FaultCase& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        // Each case runs in a child of its own; a site that does not fault prints "no fault" and
        // exits 0, which fails the signal match.
        EXPECT_EXIT(
            {
                SetUnhandledExceptionFilter(reportAndEnd);
                fault.crash();
                say("no fault\n");
                _exit(0);
            },
            testing::KilledBySignal(fault.signal), fault.expected);
    }
}

TEST(UnhandledExceptionFilter, StackOverflowReachesTheFilter) {
    SKIP_UNDER_SANITIZER();
    // On the thread that installed the filter, and on a thread CreateThread
    // started.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(reportOverflow);
            overflowStack(0);
            _exit(0);
        },
        testing::KilledBySignal(SIGSEGV), "code=C00000FD params=2 p0=1 nearsp=1");
    // The wait keeps the main thread from reaching _exit(0) before the new thread's overflow ends
    // the process through the filter.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(reportOverflow);
            HANDLE thread = CreateThread(nullptr, 0, overflowOnThread, nullptr, 0, nullptr);
            WaitForSingleObject(thread, INFINITE);
            _exit(0);
        },
        testing::KilledBySignal(SIGSEGV), "code=C00000FD params=2 p0=1 nearsp=1");
}

TEST(UnhandledExceptionFilter, TheFiltersAnswerDecidesTheEnd) {
    SKIP_UNDER_SANITIZER();
    // Handled: the process ends by the fault's signal (Windows would end it
    // with the exception code).
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(reportAndEnd);
            crashWrite();
            _exit(0);
        },
        testing::KilledBySignal(SIGSEGV), "code=C0000005");
    // Not handled: the default crash.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(reportAndSearch);
            crashWrite();
            _exit(0);
        },
        testing::KilledBySignal(SIGSEGV), "code=C0000005");
    // Continue: the program goes on at the context the filter left.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(reportAndResume);
            writeAtThenGoOn(0x50);
            say("resumed\n");
            _exit(7);
        },
        testing::ExitedWithCode(7), "code=C0000005.*\nresumed");
    // A fault inside the filter ends the process; the filter is not entered
    // again.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(faultInFilter);
            crashRead();
            _exit(0);
        },
        testing::KilledBySignal(SIGILL), "^in filter\n$");
    // No filter: the default crash.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(exitFromFilter);
            SetUnhandledExceptionFilter(nullptr);
            crashRead();
            _exit(0);
        },
        testing::KilledBySignal(SIGSEGV), "");
}

TEST(UnhandledExceptionFilter, SignalsThatAreNoFaultDoNotReachTheFilter) {
    SKIP_UNDER_SANITIZER();
    // abort() raises no exception, as on Windows; neither does a signal
    // another process sends.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(exitFromFilter);
            abort();
        },
        testing::KilledBySignal(SIGABRT), "");
    // kill sends a SIGSEGV with no faulting instruction behind it; if exitFromFilter ran, the
    // child would exit with 42, so dying by the signal shows it did not. pause keeps the child
    // from going on before delivery.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(exitFromFilter);
            kill(getpid(), SIGSEGV);
            pause();
        },
        testing::KilledBySignal(SIGSEGV), "");
}

// Two distinct functions, so the previous filter each call returns can be told apart.
LONG WINAPI firstFilter(EXCEPTION_POINTERS*) {
    return EXCEPTION_CONTINUE_SEARCH;
}
LONG WINAPI secondFilter(EXCEPTION_POINTERS*) {
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(UnhandledExceptionFilter, ReturnsThePreviousFilter) {
    // Runs in a child, so none of these filters stays installed in the test process; the chain
    // expects null first, then each filter before, then null again after null.
    EXPECT_EXIT(
        {
            bool ok = SetUnhandledExceptionFilter(firstFilter) == nullptr;
            ok = ok && SetUnhandledExceptionFilter(secondFilter) == firstFilter;
            ok = ok && SetUnhandledExceptionFilter(nullptr) == secondFilter;
            ok = ok && SetUnhandledExceptionFilter(nullptr) == nullptr;
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// ---- the crash report: a stack 150 frames deep ----

volatile int crashLine = 0;

} // namespace

namespace deep {

// kFirstLine and kLastLine bracket the generic template, so every frame above the innermost must
// report a line inside this range.
constexpr int kFirstLine = __LINE__;
// Each instantiation calls the next lower one, so level<149> down to level<0> gives the 150 frames
// the walk checks by name.
template <int N> __attribute__((noinline)) int level(volatile int* target) {
    const int below = level<N - 1>(target);
    // The empty asm with a memory clobber after the call keeps it from becoming a tail call, so
    // each level keeps its own frame and return address.
    asm volatile("" ::: "memory");
    return below + 1;
}
constexpr int kLastLine = __LINE__;

template <> __attribute__((noinline)) int level<0>(volatile int* target) {
    // Records the line of the faulting store, so the walk can require frame 0's line to equal it
    // exactly.
    crashLine = __LINE__ + 1;
    // The test passes a null target, so this store faults at the innermost level.
    asm volatile("movl $1, (%0)" : : "r"(target) : "memory");
    return 0;
}

} // namespace deep

namespace {

// Must match the template argument in the test: level<kDepth - 1> produces levels kDepth-1 through
// 0.
constexpr int kDepth = 150;

bool endsWith(const char* text, const char* tail) {
    const size_t n = strlen(text), m = strlen(tail);
    // The length check comes first, so text + n - m never points before text; "a/b.cpp" ends with
    // "b.cpp" at offset 2.
    return n >= m && strcmp(text + n - m, tail) == 0;
}

// Walks the stack as a crash report does and checks every frame.
LONG WINAPI walkAndCheck(EXCEPTION_POINTERS* info) {
    char line[512];
    // Undecorated names let frames be compared with "deep::level<N>", deferred loads read symbols
    // only for modules the walk touches, and line loading is needed for SymGetLineFromAddr64.
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
    // Without symbols nothing can be named, so the filter prints a line the test's pattern rejects
    // and ends.
    if (!SymInitialize(GetCurrentProcess(), nullptr, TRUE)) {
        say("SymInitialize failed\n");
        return EXCEPTION_EXECUTE_HANDLER;
    }
    // StackWalk64 updates the context it is given at each frame; the copy leaves the exception
    // record's own context untouched.
    CONTEXT context = *info->ContextRecord;
    STACKFRAME64 frame = firstFrame(context);
    // SYMBOL_INFO ends in a one-character name array; the extra MAX_SYM_NAME bytes hold the name
    // SymFromAddr writes.
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
    int frames = 0;
    int bad = 0;
    std::string last;
    // The walk ends when StackWalk64 fails or yields a frame whose program counter is zero.
    while (StackWalk64(IMAGE_FILE_MACHINE_AMD64, GetCurrentProcess(), nullptr, &frame, &context, nullptr,
                       SymFunctionTableAccess64, SymGetModuleBase64, nullptr) &&
           frame.AddrPC.Offset != 0) {
        memset(buffer, 0, sizeof buffer);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = MAX_SYM_NAME;
        DWORD64 displacement = 0;
        const bool named = SymFromAddr(GetCurrentProcess(), frame.AddrPC.Offset, &displacement, symbol);
        last = named ? symbol->Name : "<unknown>";
        // Only the first kDepth frames are checked; the frames outside them (the test body, the
        // test framework and startup) are counted, and the name of the outermost one is kept.
        if (frames < kDepth) {
            IMAGEHLP_LINE64 source;
            memset(&source, 0, sizeof source);
            source.SizeOfStruct = sizeof source;
            DWORD lineDisplacement = 0;
            const bool lined =
                SymGetLineFromAddr64(GetCurrentProcess(), frame.AddrPC.Offset, &lineDisplacement, &source);
            // Frame i must be deep::level<i>: frame 0 is level<0>, where the store faulted, and
            // frame 149 is level<149>.
            const std::string expected = "deep::level<" + std::to_string(frames) + ">";
            const int number = lined ? static_cast<int>(source.LineNumber) : -1;
            const bool lineOk =
                frames == 0 ? number == crashLine : number >= deep::kFirstLine && number <= deep::kLastLine;
            if (last != expected || !lined || !endsWith(source.FileName, "exception_filter_test.cpp") ||
                !lineOk) {
                // Only the first three mismatches are printed, to keep the output short; bad still
                // counts every one.
                if (bad++ < 3) {
                    snprintf(line, sizeof line, "frame %d: %s line %d (%s)\n", frames, last.c_str(), number,
                             lined ? source.FileName : "-");
                    say(line);
                }
            }
        }
        ++frames;
        // Caps the loop should the walk keep returning frames without end.
        if (frames > 1000)
            break;
    }
    SymCleanup(GetCurrentProcess());
    // deeper=1 shows the walk went past the 150 checked frames, and the test also requires the
    // outermost named frame to be _start.
    snprintf(line, sizeof line, "frames=%d bad=%d deeper=%d last=%s\n", frames, bad, frames > kDepth ? 1 : 0,
             last.c_str());
    say(line);
    return EXCEPTION_EXECUTE_HANDLER;
}

TEST(CrashReport, WalksAStack150FramesDeepWithNamesAndLines) {
    SKIP_UNDER_SANITIZER();
    // A null target makes level<0>'s store fault at the bottom of the 150-deep chain.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(walkAndCheck);
            deep::level<kDepth - 1>(nullptr);
            _exit(0);
        },
        testing::KilledBySignal(SIGSEGV), "frames=[0-9]+ bad=0 deeper=1 last=_start\n");
}

// A function whose very first instruction faults, placed right after one
// whose frame is laid out differently: the walk must take the faulting
// instruction's own unwind rule, not that of the byte before it.
extern "C" void faultAtFirstInstruction();
// unwindDecoy's unwind rule moves the CFA by 72 bytes, and its last byte sits just before
// faultAtFirstInstruction. A walker that looks up the rule for pc - 1, as for a return address,
// would take the decoy's rule and find a wrong caller; the fault is at the very first byte, so the
// walker must use pc itself.
asm(".text\n"
    ".type unwindDecoy, @function\n"
    "unwindDecoy:\n"
    ".cfi_startproc\n"
    "\tsubq $72, %rsp\n"
    ".cfi_adjust_cfa_offset 72\n"
    "\tnop\n"
    ".cfi_endproc\n"
    ".size unwindDecoy, .-unwindDecoy\n"
    ".globl faultAtFirstInstruction\n"
    ".type faultAtFirstInstruction, @function\n"
    "faultAtFirstInstruction:\n"
    ".cfi_startproc\n"
    "\tmovl $1, 0x70\n"
    "\tret\n"
    ".cfi_endproc\n"
    ".size faultAtFirstInstruction, .-faultAtFirstInstruction\n");

// noinline and the barrier after the call keep a real frame with a return address here, so this
// function appears as frame 1.
__attribute__((noinline)) void callsFaultAtFirstInstruction() {
    faultAtFirstInstruction();
    asm volatile("" ::: "memory");
}

LONG WINAPI nameTwoFrames(EXCEPTION_POINTERS* info) {
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
    SymInitialize(GetCurrentProcess(), nullptr, TRUE);
    CONTEXT context = *info->ContextRecord;
    STACKFRAME64 frame;
    memset(&frame, 0, sizeof frame);
    // The walk starts at the fault's own Rip, with flat addressing for the program counter, frame
    // and stack.
    frame.AddrPC.Offset = context.Rip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Mode = AddrModeFlat;
    std::string names;
    // Two frames are enough: the faulting function and its caller.
    for (int i = 0; i < 2; ++i) {
        if (!StackWalk64(IMAGE_FILE_MACHINE_AMD64, GetCurrentProcess(), nullptr, &frame, &context, nullptr,
                         SymFunctionTableAccess64, SymGetModuleBase64, nullptr))
            break;
        alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + 256] = {};
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = 256;
        names += " f" + std::to_string(i) + "=";
        // A frame without a symbol prints "?", which the expected line rejects.
        names += SymFromAddr(GetCurrentProcess(), frame.AddrPC.Offset, nullptr, symbol) ? symbol->Name : "?";
    }
    SymCleanup(GetCurrentProcess());
    names += "\n";
    say(names.c_str());
    return EXCEPTION_EXECUTE_HANDLER;
}

TEST(CrashReport, AFaultAtAFunctionsFirstInstructionUnwindsToItsCaller) {
    SKIP_UNDER_SANITIZER();
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(nameTwoFrames);
            callsFaultAtFirstInstruction();
            _exit(0);
        },
        testing::KilledBySignal(SIGSEGV),
        " f0=faultAtFirstInstruction f1=`anonymous namespace'::callsFaultAtFirstInstruction\n");
}

} // namespace
