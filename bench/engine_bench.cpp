// Times the scan of one 32768-byte file head, on the engine's path, against
// one plain pass over the same bytes, side by side in one run, and prints
// their ratio last. Times are CPU times: on a shared machine the wall clock
// also counts whoever else runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "engine/file_head.h"

namespace {

const char* const EXAMINE = "examine_head";
const char* const PLAIN = "plain_pass";

// A head of random bytes that holds no signature, so every window is tested.
void FillCleanHead()
{
    std::mt19937 random(1);
    do {
        for (unsigned char& byte : g_fileHead)
            byte = static_cast<unsigned char>(random());
    } while (g_pEngine->ScanBuffer(g_fileHead, FILE_HEAD_SIZE) != -1);
}

void ExamineHead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_pEngine->ScanBuffer(g_fileHead, FILE_HEAD_SIZE));
}

void PlainPass(benchmark::State& state)
{
    for (auto _ : state) {
        unsigned sum = 0;
        for (unsigned char byte : g_fileHead)
            sum += byte;
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
}

// Shows the usual table, without colours, and keeps the CPU time per
// iteration of every run.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                m_microseconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }

    std::map<std::string, double> m_microseconds;
};

}  // namespace

int main(int argc, char** argv)
{
    if (CreateSignatureEngine() != 0)
        return 1;
    const char* pszPath = EnginePathName(g_pEngine->GetPath());
    std::printf("path: %s\n", pszPath);
    std::fflush(stdout);
    FillCleanHead();

    benchmark::RegisterBenchmark(EXAMINE, ExamineHead)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(PLAIN, PlainPass)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    ReleaseSignatureEngine();

    if (!reporter.m_microseconds.count(EXAMINE) || !reporter.m_microseconds.count(PLAIN))
        return 1;
    double examine = reporter.m_microseconds[EXAMINE];
    double plain = reporter.m_microseconds[PLAIN];
    std::printf("engine: %.2f us per 32768-byte head, %.1fx a plain pass (%s)\n", examine,
                plain > 0 ? examine / plain : 0.0, pszPath);
    return 0;
}
