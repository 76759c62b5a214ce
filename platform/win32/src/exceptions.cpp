// Unhandled exceptions: the process's fatal signals reach the top-level
// exception filter as the exceptions Windows raises for the same faults.
//
//   SIGSEGV  EXCEPTION_ACCESS_VIOLATION (access type 0 read, 1 write, 8
//            execute, and the address), EXCEPTION_STACK_OVERFLOW when the
//            fault is the thread's stack running out, EXCEPTION_PRIV_INSTRUCTION
//            for a privileged instruction (a general protection fault on
//            HLT, CLI, STI, IN or OUT); any other general protection fault
//            is an access violation reading 0xFFFFFFFFFFFFFFFF, as Windows
//            reports a non-canonical address.
//   SIGBUS   EXCEPTION_DATATYPE_MISALIGNMENT (alignment check), otherwise
//            EXCEPTION_IN_PAGE_ERROR (a mapped file's page could not be had).
//   SIGFPE   the integer and floating-point exceptions by their codes. An
//            integer division overflow (INT_MIN / -1) arrives as a division
//            by zero, since the processor raises the same fault for both.
//   SIGILL   EXCEPTION_ILLEGAL_INSTRUCTION, EXCEPTION_PRIV_INSTRUCTION.
//   SIGTRAP  EXCEPTION_BREAKPOINT (INT3: the address and Rip are the INT3's
//            own), EXCEPTION_SINGLE_STEP (trace and hardware breakpoints).
//
// SIGABRT is not an exception: abort() ends a Windows program without
// calling the filter, and so it does here. A signal sent by another thread or
// process (kill) is not an exception either and takes its default action.
//
// The filter runs on the faulting thread, on its alternate signal stack, so
// that a stack overflow reaches it too. Threads with such a stack: the one
// that installed the filter and every thread CreateThread starts; a thread
// made otherwise (pthread_create) that overflows its stack dies without the
// filter. EXCEPTION_CONTINUE_EXECUTION resumes at the (possibly changed)
// context. For EXCEPTION_EXECUTE_HANDLER Windows ends the process with the
// exception code as its exit code, which a Linux exit status cannot carry:
// the process ends instead by the same signal with its default action, which
// is also what EXCEPTION_CONTINUE_SEARCH and a fault inside the filter give.
#include "runtime.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr size_t kAltStackSize = 1024 * 1024; // the filter looks up symbols on it
constexpr uintptr_t kOverflowReach = 64 * 1024;

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> topLevelFilter{nullptr};
std::atomic<bool> handlersInstalled{false};

// The calling thread's alternate signal stack and its own stack's bounds.
struct ThreadStacks {
    void* altStack = nullptr;
    stack_t previous{nullptr, SS_DISABLE, 0};
    uintptr_t stackLow = 0;
    uintptr_t stackHigh = 0;
    ~ThreadStacks() {
        if (altStack == nullptr)
            return;
        sigaltstack(&previous, nullptr);
        munmap(altStack, kAltStackSize + static_cast<size_t>(sysconf(_SC_PAGESIZE)));
    }
};
thread_local ThreadStacks threadStacks;
thread_local volatile sig_atomic_t inFilter = 0;

void prepareStacks() {
    ThreadStacks& t = threadStacks;
    if (t.stackHigh == 0) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* low = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &low, &size) == 0) {
                t.stackLow = reinterpret_cast<uintptr_t>(low);
                t.stackHigh = t.stackLow + size;
            }
            pthread_attr_destroy(&attr);
        }
    }
    if (t.altStack != nullptr)
        return;
    // A smaller stack the thread has already (a sanitizer's) gives way for
    // the thread's life and comes back at its end.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
        current.ss_size >= kAltStackSize)
        return;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* block = mmap(nullptr, kAltStackSize + page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (block == MAP_FAILED)
        return;
    mprotect(block, page, PROT_NONE); // a guard below the stack
    stack_t alt{};
    alt.ss_sp = static_cast<char*>(block) + page;
    alt.ss_size = kAltStackSize;
    if (sigaltstack(&alt, nullptr) != 0) {
        munmap(block, kAltStackSize + page);
        return;
    }
    t.altStack = block;
    if ((current.ss_flags & SS_DISABLE) == 0 && current.ss_sp != nullptr)
        t.previous = current;
}

[[noreturn]] void defaultCrash(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + sig); // not reached: the signal ends the process
}

ULONG_PTR accessType(const ucontext_t* uc) {
    // The page fault's error code: bit 1 a write, bit 4 an instruction fetch.
    const greg_t err = uc->uc_mcontext.gregs[REG_ERR];
    if ((err & 0x10) != 0)
        return 8;
    if ((err & 0x2) != 0)
        return 1;
    return 0;
}

bool privilegedOpcode(uint8_t op) {
    return op == 0xF4 || op == 0xFA || op == 0xFB || (op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF);
}

bool isStackOverflow(uintptr_t address, uintptr_t sp) {
    const ThreadStacks& t = threadStacks;
    if (t.stackHigh == 0)
        return false;
    const bool nearLimit =
        address < t.stackLow + kOverflowReach && address + 16 * kOverflowReach >= t.stackLow;
    const bool nearSp = address + kOverflowReach >= sp && address <= sp + kOverflowReach;
    return nearLimit && nearSp;
}

void fillContext(const ucontext_t* uc, CONTEXT& c) {
    std::memset(&c, 0, sizeof c);
    const greg_t* g = uc->uc_mcontext.gregs;
    c.ContextFlags = CONTEXT_FULL;
    c.Rax = static_cast<DWORD64>(g[REG_RAX]);
    c.Rcx = static_cast<DWORD64>(g[REG_RCX]);
    c.Rdx = static_cast<DWORD64>(g[REG_RDX]);
    c.Rbx = static_cast<DWORD64>(g[REG_RBX]);
    c.Rsp = static_cast<DWORD64>(g[REG_RSP]);
    c.Rbp = static_cast<DWORD64>(g[REG_RBP]);
    c.Rsi = static_cast<DWORD64>(g[REG_RSI]);
    c.Rdi = static_cast<DWORD64>(g[REG_RDI]);
    c.R8 = static_cast<DWORD64>(g[REG_R8]);
    c.R9 = static_cast<DWORD64>(g[REG_R9]);
    c.R10 = static_cast<DWORD64>(g[REG_R10]);
    c.R11 = static_cast<DWORD64>(g[REG_R11]);
    c.R12 = static_cast<DWORD64>(g[REG_R12]);
    c.R13 = static_cast<DWORD64>(g[REG_R13]);
    c.R14 = static_cast<DWORD64>(g[REG_R14]);
    c.R15 = static_cast<DWORD64>(g[REG_R15]);
    c.Rip = static_cast<DWORD64>(g[REG_RIP]);
    c.EFlags = static_cast<DWORD>(g[REG_EFL]);
    const uint64_t segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    c.SegCs = static_cast<WORD>(segments & 0xFFFF);
    c.SegGs = static_cast<WORD>((segments >> 16) & 0xFFFF);
    c.SegFs = static_cast<WORD>((segments >> 32) & 0xFFFF);
    c.SegSs = static_cast<WORD>((segments >> 48) & 0xFFFF);
    if (uc->uc_mcontext.fpregs != nullptr) {
        static_assert(sizeof(*uc->uc_mcontext.fpregs) == sizeof(XMM_SAVE_AREA32), "FXSAVE image");
        std::memcpy(&c.u.FltSave, uc->uc_mcontext.fpregs, sizeof(XMM_SAVE_AREA32));
        c.MxCsr = c.u.FltSave.MxCsr;
    }
}

void storeContext(const CONTEXT& c, ucontext_t* uc) {
    greg_t* g = uc->uc_mcontext.gregs;
    g[REG_RAX] = static_cast<greg_t>(c.Rax);
    g[REG_RCX] = static_cast<greg_t>(c.Rcx);
    g[REG_RDX] = static_cast<greg_t>(c.Rdx);
    g[REG_RBX] = static_cast<greg_t>(c.Rbx);
    g[REG_RSP] = static_cast<greg_t>(c.Rsp);
    g[REG_RBP] = static_cast<greg_t>(c.Rbp);
    g[REG_RSI] = static_cast<greg_t>(c.Rsi);
    g[REG_RDI] = static_cast<greg_t>(c.Rdi);
    g[REG_R8] = static_cast<greg_t>(c.R8);
    g[REG_R9] = static_cast<greg_t>(c.R9);
    g[REG_R10] = static_cast<greg_t>(c.R10);
    g[REG_R11] = static_cast<greg_t>(c.R11);
    g[REG_R12] = static_cast<greg_t>(c.R12);
    g[REG_R13] = static_cast<greg_t>(c.R13);
    g[REG_R14] = static_cast<greg_t>(c.R14);
    g[REG_R15] = static_cast<greg_t>(c.R15);
    g[REG_RIP] = static_cast<greg_t>(c.Rip);
    g[REG_EFL] = static_cast<greg_t>(c.EFlags);
    if (uc->uc_mcontext.fpregs != nullptr) {
        XMM_SAVE_AREA32 fp = c.u.FltSave;
        fp.MxCsr = c.MxCsr;
        std::memcpy(uc->uc_mcontext.fpregs, &fp, sizeof fp);
    }
}

// The exception Windows raises for a fault; false for a signal that is no
// fault of this thread.
bool describeFault(int sig, const siginfo_t* info, const ucontext_t* uc, EXCEPTION_RECORD& r, CONTEXT& c) {
    if (info->si_code <= 0)
        return false; // sent by kill, tgkill or sigqueue
    fillContext(uc, c);
    std::memset(&r, 0, sizeof r);
    const uintptr_t rip = static_cast<uintptr_t>(c.Rip);
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    r.ExceptionAddress = reinterpret_cast<PVOID>(rip);
    auto withAccess = [&](DWORD code, ULONG_PTR type, ULONG_PTR where) {
        r.ExceptionCode = code;
        r.NumberParameters = 2;
        r.ExceptionInformation[0] = type;
        r.ExceptionInformation[1] = where;
    };
    switch (sig) {
    case SIGSEGV:
        if (info->si_code == SI_KERNEL) {
            if (privilegedOpcode(*reinterpret_cast<const uint8_t*>(rip)))
                r.ExceptionCode = EXCEPTION_PRIV_INSTRUCTION;
            else
                withAccess(EXCEPTION_ACCESS_VIOLATION, 0, ~static_cast<ULONG_PTR>(0));
        } else if (isStackOverflow(address, static_cast<uintptr_t>(c.Rsp))) {
            withAccess(EXCEPTION_STACK_OVERFLOW, accessType(uc), address);
        } else {
            withAccess(EXCEPTION_ACCESS_VIOLATION, accessType(uc), address);
        }
        return true;
    case SIGBUS:
        if (info->si_code == BUS_ADRALN) {
            r.ExceptionCode = EXCEPTION_DATATYPE_MISALIGNMENT;
        } else {
            withAccess(EXCEPTION_IN_PAGE_ERROR, accessType(uc), address);
            r.NumberParameters = 3;
            r.ExceptionInformation[2] = info->si_code == BUS_ADRERR ? 0xC0000011u  // STATUS_END_OF_FILE
                                                                    : 0xC000009Cu; // STATUS_DEVICE_DATA_ERROR
        }
        return true;
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV:
            r.ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO;
            break;
        case FPE_INTOVF:
            r.ExceptionCode = EXCEPTION_INT_OVERFLOW;
            break;
        case FPE_FLTDIV:
            r.ExceptionCode = EXCEPTION_FLT_DIVIDE_BY_ZERO;
            break;
        case FPE_FLTOVF:
            r.ExceptionCode = EXCEPTION_FLT_OVERFLOW;
            break;
        case FPE_FLTUND:
            r.ExceptionCode = EXCEPTION_FLT_UNDERFLOW;
            break;
        case FPE_FLTRES:
            r.ExceptionCode = EXCEPTION_FLT_INEXACT_RESULT;
            break;
        case FPE_FLTSUB:
            r.ExceptionCode = EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
            break;
        default:
            r.ExceptionCode = EXCEPTION_FLT_INVALID_OPERATION;
            break;
        }
        return true;
    case SIGILL:
        r.ExceptionCode = info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG
                              ? EXCEPTION_PRIV_INSTRUCTION
                              : EXCEPTION_ILLEGAL_INSTRUCTION;
        return true;
    case SIGTRAP:
        if (info->si_code == TRAP_TRACE || info->si_code == TRAP_HWBKPT) {
            r.ExceptionCode = EXCEPTION_SINGLE_STEP;
            return true;
        }
        r.ExceptionCode = EXCEPTION_BREAKPOINT;
        r.NumberParameters = 1;
        if (rip > 0 && *reinterpret_cast<const uint8_t*>(rip - 1) == 0xCC) {
            // The processor reports the instruction after the INT3; Windows
            // reports the INT3 itself, in the record and in Rip.
            c.Rip = rip - 1;
            r.ExceptionAddress = reinterpret_cast<PVOID>(rip - 1);
        }
        return true;
    default:
        return false;
    }
}

void onFatalSignal(int sig, siginfo_t* info, void* context) {
    // The filter runs without the interrupted code's alignment check, as
    // Windows dispatches an exception with flags of its own.
    asm volatile("pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
    auto* uc = static_cast<ucontext_t*>(context);
    if (inFilter != 0)
        defaultCrash(sig); // a fault inside the filter
    EXCEPTION_RECORD record;
    CONTEXT ctx;
    if (!describeFault(sig, info, uc, record, ctx))
        defaultCrash(sig);
    const LPTOP_LEVEL_EXCEPTION_FILTER filter = topLevelFilter.load();
    if (filter == nullptr)
        defaultCrash(sig);
    EXCEPTION_POINTERS pointers{&record, &ctx};
    inFilter = 1;
    const LONG disposition = filter(&pointers);
    inFilter = 0;
    if (disposition != EXCEPTION_CONTINUE_EXECUTION)
        defaultCrash(sig);
    storeContext(ctx, uc);
}

void installHandlers() {
    if (handlersInstalled.exchange(true))
        return;
    for (int sig : kSignals) {
        struct sigaction sa {};
        sa.sa_sigaction = onFatalSignal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

} // namespace

namespace win32rt {

void prepareThreadExceptionStack() {
    prepareStacks();
}

} // namespace win32rt

extern "C" {

LPTOP_LEVEL_EXCEPTION_FILTER WINAPI
SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER lpTopLevelExceptionFilter) {
    prepareStacks();
    installHandlers();
    win32rt::loadUnwinder();
    return topLevelFilter.exchange(lpTopLevelExceptionFilter);
}

} // extern "C"
