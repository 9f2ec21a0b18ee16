// Codes per second of hotp per algorithm, and the same work through oathtool in the same run.
// oathtool computes a window of TOTP codes for one key (`oathtool --totp -b -w N SECRET`); its
// rate is (N + 1) codes over the wall time of the process, so N is large enough that start-up
// does not matter.
#include "engine/base32.h"
#include "engine/hotp.h"

#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace keywell;

const QByteArray kKey("12345678901234567890");
constexpr int kOathtoolWindow = 2'000'000;

std::map<std::string, double>& measuredRates() {
    static std::map<std::string, double> rates;
    return rates;
}

void hotpCodes(benchmark::State& state, const char* algorithm) {
    const QString name = QString::fromLatin1(algorithm);
    qint64 counter = 55'000'000;
    for (auto _ : state)
        benchmark::DoNotOptimize(hotp(kKey, counter++, name, 6));
    state.counters["codes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A fresh key every call: the cost when nothing can be cached (many accounts in turn).
void hotpCodesNewKey(benchmark::State& state, const char* algorithm) {
    const QString name = QString::fromLatin1(algorithm);
    QByteArray key = kKey;
    qint64 counter = 55'000'000;
    for (auto _ : state) {
        key[0] = static_cast<char>(counter);
        benchmark::DoNotOptimize(hotp(key, counter++, name, 6));
    }
    state.counters["codes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void oathtoolCodes(benchmark::State& state, const char* algorithm) {
    const QString secret = base32Encode(kKey);
    for (auto _ : state) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral("oathtool"),
                      {QStringLiteral("--totp=") + QLatin1String(algorithm), QStringLiteral("-b"),
                       QStringLiteral("-w"), QString::number(kOathtoolWindow), secret});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("oathtool did not run (Debian package oathtool)");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.SetItemsProcessed(state.iterations() * (kOathtoolWindow + 1));
    state.counters["codes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (kOathtoolWindow + 1),
                           benchmark::Counter::kIsRate);
}

// Keeps each benchmark's codes per second for the ratio printed at the end.
class RateCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("codes/s");
            if (it != run.counters.end() && !run.error_occurred)
                measuredRates()[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK_CAPTURE(hotpCodes, SHA1, "SHA1");
BENCHMARK_CAPTURE(hotpCodes, SHA256, "SHA256");
BENCHMARK_CAPTURE(hotpCodes, SHA512, "SHA512");
BENCHMARK_CAPTURE(hotpCodesNewKey, SHA1, "SHA1");
BENCHMARK_CAPTURE(oathtoolCodes, SHA1, "SHA1")->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(oathtoolCodes, SHA256, "SHA256")->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(oathtoolCodes, SHA512, "SHA512")->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nhotp codes per second relative to oathtool (goal for SHA1: at least 2x):\n");
    for (const char* algorithm : {"SHA1", "SHA256", "SHA512"}) {
        const auto& rates = measuredRates();
        const auto ours = rates.find(std::string("hotpCodes/") + algorithm);
        const auto peer =
            rates.find(std::string("oathtoolCodes/") + algorithm + "/iterations:3/manual_time");
        if (ours == rates.end() || peer == rates.end() || peer->second <= 0)
            continue;
        std::printf("  %-6s  hotp %10.0f/s  oathtool %10.0f/s  ratio %.2fx\n", algorithm,
                    ours->second, peer->second, ours->second / peer->second);
    }
    return 0;
}
