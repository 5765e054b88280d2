// executeCommand of a trivial program against posix_spawn and waitpid of the
// same program; the runner should stay within 1.5 times the bare spawn.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "cnaSubProc.h"

using namespace cna;

extern char** environ;

namespace {

const char* const kProgram = "/bin/true";

void BM_BareSpawnAndWait(benchmark::State& state) {
    char* argv[] = {const_cast<char*>(kProgram), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (::posix_spawn(&pid, kProgram, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("spawn failed");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_BareSpawnAndWait)->UseRealTime();

void BM_ExecuteCommand(benchmark::State& state) {
    std::vector<std::string> argv{kProgram};
    std::string out;
    for (auto _ : state) {
        if (executeCommand(argv, &out) != 0) {
            state.SkipWithError("run failed");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ExecuteCommand)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
