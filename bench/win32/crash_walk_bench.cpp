// The cost of a crash report's stack walk.
//
// BM_CrashWalk: a fault 20 frames below the benchmark reaches the
// unhandled-exception filter, which walks 20 frames from the exception's
// context with StackWalk64 and looks each up with SymFromAddr and
// SymGetLineFromAddr64, then resumes after the faulting instruction. With
// the symbol handler initialised once (0), and initialised and cleaned up
// at every crash as a crash report does (1).
#include <benchmark/benchmark.h>

#include "first_frame.h"

#include <dbghelp.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr int kFrames = 20;

volatile uintptr_t resumeAt = 0;
bool initialiseEachTime = false;
int framesNamed = 0;

__attribute__((noinline)) void faultAndGoOn() {
    asm volatile("leaq 1f(%%rip), %%rax\n\tmovq %%rax, (%0)\n"
                 "\tmovl $1, 0x40\n"
                 "1:\n"
                 :
                 : "r"(&resumeAt)
                 : "rax", "memory");
}

template <int N> __attribute__((noinline)) int descend() {
    const int below = descend<N - 1>();
    asm volatile("" ::: "memory");
    return below + 1;
}

template <> __attribute__((noinline)) int descend<0>() {
    faultAndGoOn();
    return 0;
}

LONG WINAPI walkFrames(EXCEPTION_POINTERS* info) {
    const HANDLE process = GetCurrentProcess();
    if (initialiseEachTime)
        SymInitialize(process, nullptr, TRUE);
    CONTEXT context = *info->ContextRecord;
    STACKFRAME64 frame = firstFrame(context);
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
    framesNamed = 0;
    for (int i = 0; i < kFrames; ++i) {
        if (!StackWalk64(IMAGE_FILE_MACHINE_AMD64, process, nullptr, &frame, &context, nullptr,
                         SymFunctionTableAccess64, SymGetModuleBase64, nullptr))
            break;
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = MAX_SYM_NAME;
        DWORD64 displacement = 0;
        IMAGEHLP_LINE64 line;
        std::memset(&line, 0, sizeof line);
        line.SizeOfStruct = sizeof line;
        DWORD lineDisplacement = 0;
        if (SymFromAddr(process, frame.AddrPC.Offset, &displacement, symbol) &&
            SymGetLineFromAddr64(process, frame.AddrPC.Offset, &lineDisplacement, &line))
            ++framesNamed;
    }
    if (initialiseEachTime)
        SymCleanup(process);
    info->ContextRecord->Rip = resumeAt;
    return EXCEPTION_CONTINUE_EXECUTION;
}

void BM_CrashWalk(benchmark::State& state) {
    initialiseEachTime = state.range(0) != 0;
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
    if (!initialiseEachTime)
        SymInitialize(GetCurrentProcess(), nullptr, TRUE);
    const LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(walkFrames);
    for (auto _ : state)
        benchmark::DoNotOptimize(descend<kFrames>());
    SetUnhandledExceptionFilter(previous);
    if (!initialiseEachTime)
        SymCleanup(GetCurrentProcess());
    if (framesNamed != kFrames)
        state.SkipWithError("not every frame was named");
    state.counters["frames"] = framesNamed;
}
BENCHMARK(BM_CrashWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
