// One PIN check's key derivation (PBKDF2-HMAC-SHA256, 60000 iterations) and one backup key
// derivation (Argon2id, 19456 KiB, 2 passes, 1 lane), each against the same library called
// in-process with the same parameters in the same run (OpenSSL's PKCS5_PBKDF2_HMAC, libargon2's
// argon2id_hash_raw): the ratio then measures only what our wrappers add.
//
// For reference, also against the `openssl kdf` and `argon2` commands. A command's wall time
// includes starting the process, which is not derivation work, so each command is also run with
// the cheapest parameters it accepts (PBKDF2 with 1 iteration; Argon2id with 8 KiB and 1 pass)
// and those ratios are given against the wall time less that start-up cost as well.
#include "crypto/argon2id.h"
#include "crypto/pbkdf2.h"

#include <QElapsedTimer>
#include <QProcess>
#include <argon2.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <openssl/evp.h>
#include <string>

namespace {

using namespace keywell;

// The same PIN bytes are the password in every PBKDF2 benchmark: our wrapper, the in-process
// library call and the "pass:" option of the command.
const QByteArray kPin("493817");
const QByteArray kSalt("0123456789abcdef"); // 16 bytes, as the stores draw
const QByteArray kPassword("correct horse battery staple");
// These counts feed our wrappers, the in-process library calls and the command arguments alike, so
// changing one keeps every ratio a like-for-like comparison; the Argon2 lane count is instead
// written as 1 in each of the three places.
constexpr int kPbkdf2Iterations = 60000;
constexpr quint32 kArgonMemoryKiB = 19456;
constexpr quint32 kArgonPasses = 2;

// Seconds per derivation of each benchmark, for the ratios printed at the end.
std::map<std::string, double>& measuredSeconds() {
    // A single map for the whole run: SecondsCollector fills it while benchmarks report, and
    // printRatio reads it only after RunSpecifiedBenchmarks has returned. Keys are bare function
    // names such as "pbkdf2Ours".
    static std::map<std::string, double> seconds;
    return seconds;
}

void pbkdf2Ours(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto::pbkdf2Sha256(kPin, kSalt, kPbkdf2Iterations, 32));
}

void argon2idOurs(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            crypto::argon2id(kPassword, kSalt, kArgonMemoryKiB, kArgonPasses, 1, 32));
}

// The key buffer is reused across iterations, and DoNotOptimize keeps the derivation from being
// dropped. A failed call ends the benchmark with an error, so it records no seconds and its ratio
// lines are left out.
void pbkdf2OpensslInProcess(benchmark::State& state) {
    unsigned char key[32];
    for (auto _ : state) {
        if (PKCS5_PBKDF2_HMAC(kPin.constData(), int(kPin.size()),
                              reinterpret_cast<const unsigned char*>(kSalt.constData()),
                              int(kSalt.size()), kPbkdf2Iterations, EVP_sha256(), sizeof key,
                              key) != 1) {
            state.SkipWithError("PKCS5_PBKDF2_HMAC failed");
            return;
        }
        benchmark::DoNotOptimize(key);
    }
}

// The argon2id_hash_raw arguments run in the order passes, memory in KiB, then lanes, which is the
// reverse of our wrapper's memory-then-passes order.
void argon2LibraryInProcess(benchmark::State& state) {
    unsigned char key[32];
    for (auto _ : state) {
        if (argon2id_hash_raw(kArgonPasses, kArgonMemoryKiB, 1, kPassword.constData(),
                              size_t(kPassword.size()), kSalt.constData(), size_t(kSalt.size()),
                              key, sizeof key) != ARGON2_OK) {
            state.SkipWithError("argon2id_hash_raw failed");
            return;
        }
        benchmark::DoNotOptimize(key);
    }
}

// Runs a command once per iteration (with the given standard input) and times it.
void runCommand(benchmark::State& state, const QString& program, const QStringList& arguments,
                const QByteArray& input) {
    // Every iteration starts a new process, and the timer starts before the launch, so each timed
    // span covers start-up, writing the input and the wait for exit.
    for (auto _ : state) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        process.write(input);
        // Closing the write channel signals end of input, so a command that reads standard input
        // can finish instead of waiting for more.
        process.closeWriteChannel();
        // Waiting with -1 sets no time limit. A failed start or a nonzero exit skips the whole
        // benchmark, leaving no entry for printRatio.
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError(("could not run " + program.toStdString()).c_str());
            return;
        }
        // Under UseManualTime this figure, not the framework's own clock, becomes the iteration's
        // time.
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

// Only the iteration count differs between the full run and the start-up run.
QStringList opensslArguments(int iterations) {
    return {QStringLiteral("kdf"),
            QStringLiteral("-keylen"),
            QStringLiteral("32"),
            QStringLiteral("-kdfopt"),
            QStringLiteral("digest:SHA256"),
            QStringLiteral("-kdfopt"),
            QStringLiteral("pass:") + QString::fromLatin1(kPin),
            QStringLiteral("-kdfopt"),
            QStringLiteral("salt:") + QString::fromLatin1(kSalt),
            QStringLiteral("-kdfopt"),
            QStringLiteral("iter:") + QString::number(iterations),
            QStringLiteral("PBKDF2")};
}

void pbkdf2OpensslCommand(benchmark::State& state) {
    runCommand(state, QStringLiteral("openssl"), opensslArguments(kPbkdf2Iterations), {});
}

void pbkdf2OpensslStartup(benchmark::State& state) {
    runCommand(state, QStringLiteral("openssl"), opensslArguments(1), {});
}

// The salt is the positional argument, and the password arrives on standard input.
QStringList argon2Arguments(quint32 memoryKiB, quint32 passes) {
    return {QString::fromLatin1(kSalt), QStringLiteral("-id"), QStringLiteral("-k"),
            QString::number(memoryKiB), QStringLiteral("-t"),  QString::number(passes),
            QStringLiteral("-p"),       QStringLiteral("1"),   QStringLiteral("-l"),
            QStringLiteral("32"),       QStringLiteral("-r")};
}

void argon2Command(benchmark::State& state) {
    runCommand(state, QStringLiteral("argon2"), argon2Arguments(kArgonMemoryKiB, kArgonPasses),
               kPassword);
}

void argon2Startup(benchmark::State& state) {
    runCommand(state, QStringLiteral("argon2"), argon2Arguments(8, 1), kPassword);
}

class SecondsCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // RT_Iteration skips aggregate rows such as mean and median when repetitions are asked
            // for. Adjusted real time is per iteration in the run's unit, so dividing by the
            // unit's multiplier gives seconds: 12.5 ms becomes 0.0125.
            if (!run.error_occurred && run.iterations > 0 && run.run_type == Run::RT_Iteration)
                measuredSeconds()[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Nothing prints if either ours or the peer is missing. An empty start-up name matches no
// benchmark, so in-process lines show only the first ratio. Example: ours 20 ms, command 30 ms and
// start-up 5 ms print 0.67x, then 25 ms and 0.80x.
void printRatio(const char* what, const char* ours, const char* peer, const char* startup) {
    const auto& seconds = measuredSeconds();
    const auto o = seconds.find(ours), p = seconds.find(peer), s = seconds.find(startup);
    if (o == seconds.end() || p == seconds.end())
        return;
    std::printf("  %-9s ours %7.2f ms  peer %7.2f ms  ratio %.2fx", what, o->second * 1e3,
                p->second * 1e3, o->second / p->second);
    // The subtraction is taken only when it leaves a positive divisor.
    if (s != seconds.end() && p->second > s->second)
        std::printf("  | peer less start-up %7.2f ms  ratio %.2fx", (p->second - s->second) * 1e3,
                    o->second / (p->second - s->second));
    std::printf("\n");
}

} // namespace

// In-process derivations run for at least 1 s, whatever count that needs.
BENCHMARK(pbkdf2Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(pbkdf2OpensslInProcess)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Commands run a fixed 40 launches and report the manual time measured in runCommand.
BENCHMARK(pbkdf2OpensslCommand)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(pbkdf2OpensslStartup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(argon2idOurs)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(argon2LibraryInProcess)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(argon2Command)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(argon2Startup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The collector has to be passed in so that measuredSeconds is filled before the printRatio
    // calls.
    SecondsCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nTime per derivation, ours over the same library in-process (goal: at most "
                "1.15x):\n");
    // Ratios above 1 mean our wrapper is slower.
    printRatio("PBKDF2", "pbkdf2Ours", "pbkdf2OpensslInProcess", "");
    printRatio("Argon2id", "argon2idOurs", "argon2LibraryInProcess", "");
    std::printf("Against the commands (process start-up included, then taken out):\n");
    printRatio("PBKDF2", "pbkdf2Ours", "pbkdf2OpensslCommand", "pbkdf2OpensslStartup");
    printRatio("Argon2id", "argon2idOurs", "argon2Command", "argon2Startup");
    return 0;
}
