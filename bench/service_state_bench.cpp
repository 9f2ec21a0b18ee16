// Sign-in throughput of maker-service with and without its state database: N clients, each a
// paired device on its own keep-alive connection, run sign-in rounds against the service on
// 127.0.0.1 for a fixed time. A round is what a web sign-in costs: the demo page starts a sign-in,
// the device polls "pending", answers with the right number, and the page reads the outcome.
// The two kinds of run take turns (--repeat times each), so that a change in the machine's load
// weighs on both alike. Prints rounds/s and the p50/p99 of a whole round for each kind, and the
// ratio.
// Usage: service_state_bench SERVICE [--clients 50] [--seconds 10] [--repeat 3] [--threads 4]
//                            [--dir DIR]
//   DIR holds the state database (default: a new folder in the working directory, so that the
//   database is on the disk the build is on and not on a memory file system).
#include "crypto/base64.h"
#include "crypto/ed25519.h"

#include "json/bounded_json.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

using namespace keywell;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

namespace {

// State that the main thread in run and every client thread share. port is set before any client
// starts. measuring and stopping are flags the clients only read. roundMillis and firstError are
// written under mutex, and run reads them only after every worker has been joined.
struct Shared {
    quint16 port = 0;
    std::atomic<bool> measuring{false};
    std::atomic<bool> stopping{false};
    std::atomic<long> errors{0};
    std::mutex mutex;
    std::vector<double> roundMillis; // rounds that started and ended while measuring
    std::atomic<int> paired{0};
    QString firstError;

    // Every failure is counted, but only the first message is kept. The count is atomic, so it is
    // bumped outside the lock.
    void fail(const QString& what) {
        errors.fetch_add(1);
        std::lock_guard lock(mutex);
        if (firstError.isEmpty())
            firstError = what;
    }
};

// One device and its browser: pairs once, then runs rounds until told to stop.
class Client {
public:
    // Each client generates its own key pair and queues the pairing request straight after
    // connectToHost. The socket sends it once connected. The client is built on its worker thread
    // before that thread's event loop runs, so no reply can arrive before _step is set.
    Client(Shared& shared, int index)
        : _shared(shared), _username(QStringLiteral("bench-user-%1").arg(index)) {
        _keys = crypto::ed25519Generate();
        QObject::connect(&_socket, &QTcpSocket::readyRead, [this] { _read(); });
        // Once stopping is set, a connection error is no longer counted.
        QObject::connect(&_socket, &QTcpSocket::errorOccurred, [this] {
            if (!_shared.stopping)
                _shared.fail(QStringLiteral("connection: ") + _socket.errorString());
        });
        _socket.connectToHost(QStringLiteral("127.0.0.1"), _shared.port);
        _post("/demo/api/pairing", Json{{"username", _username.toStdString()}});
        _step = Step::Token;
    }

private:
    // The step names the reply being waited for. Token and Pair happen once per client; then
    // SignIn, Pending, Respond and Status repeat for every round.
    enum class Step { Token, Pair, SignIn, Pending, Respond, Status };

    // Builds a bare HTTP/1.1 request with no Connection header, so keep-alive holds one connection
    // for all of a client's requests. For example, GET "/demo/api/signin/abc" becomes "GET
    // /demo/api/signin/abc HTTP/1.1", a Host line and an empty line; only a POST gets the JSON
    // type and length headers.
    void _send(const QByteArray& method, const QByteArray& path, const QByteArray& body) {
        QByteArray request = method + ' ' + path +
                             " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(_shared.port) +
                             "\r\n";
        if (method == "POST")
            request += "Content-Type: application/json\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\n";
        request += "\r\n" + body;
        _socket.write(request);
    }
    void _post(const QByteArray& path, const Json& body) {
        _send("POST", path, QByteArray::fromStdString(body.dump()));
    }
    // Signs "action|device|extras...|ts" with the device seed and returns device, ts and sig for
    // the caller to extend. For example, a pending poll by device "d1" at ts 1700 signs
    // "pending|d1|1700".
    Json _signed(const QString& action, const QStringList& extras) const {
        const qint64 ts = QDateTime::currentMSecsSinceEpoch();
        const QString text =
            (QStringList{action, _device} + extras + QStringList{QString::number(ts)}).join('|');
        return {
            {"device", _device.toStdString()},
            {"ts", ts},
            {"sig",
             crypto::base64Encode(crypto::ed25519Sign(_keys.seed, text.toUtf8())).toStdString()}};
    }

    // Takes whole responses off the buffer one by one. A read may hold several of them or only
    // part of one. The loop waits for more when the blank line after the headers has not arrived,
    // or when the body is still short. For example, a 120-byte head with Content-Length 30 needs
    // 120 + 4 + 30 = 154 buffered bytes.
    void _read() {
        _buffer += _socket.readAll();
        for (;;) {
            const qsizetype end = _buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = _buffer.left(end);
            static const QRegularExpression length(QStringLiteral("\r\nContent-Length: *(\\d+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
            const auto match = length.match(QString::fromLatin1(head));
            const qsizetype size = match.hasMatch() ? match.captured(1).toLongLong() : 0;
            if (_buffer.size() < end + 4 + size)
                return;
            // In "HTTP/1.1 200 OK" the nine characters "HTTP/1.1 " come before the three-digit
            // code.
            const int status = head.mid(9, 3).toInt();
            const QByteArray body = _buffer.mid(end + 4, size);
            _buffer.remove(0, end + 4 + size);
            _answer(status, body);
        }
    }

    // Each reply is parsed with the bounded JSON parser. A non-200 status, unparsable JSON or a
    // non-object counts as a failure and starts a fresh sign-in round, whatever step was waiting.
    void _answer(int status, const QByteArray& body) {
        const auto reply = parseBoundedJson(std::string_view(body.constData(), body.size()));
        if (status != 200 || !reply || !reply->is_object()) {
            _shared.fail(QStringLiteral("HTTP %1 %2").arg(status).arg(QString::fromUtf8(body)));
            _step = Step::SignIn; // start over with a new round
            _startRound();
            return;
        }
        // A missing or non-string key gives an empty string, so the comparisons below fail instead
        // of throwing.
        const auto text = [&](const char* key) {
            const auto it = reply->find(key);
            return it != reply->end() && it->is_string()
                       ? QString::fromStdString(it->get<std::string>())
                       : QString();
        };
        switch (_step) {
        // The demo pairing reply carries a token. The device proves it holds its key by signing
        // "pair|" followed by that token.
        case Step::Token:
            _step = Step::Pair;
            {
                const QString token = text("token");
                _post("/api/v1/authn/pair",
                      Json{{"token", token.toStdString()},
                           {"name", "Bench"},
                           {"public_key", crypto::base64Encode(_keys.publicKey).toStdString()},
                           {"sig", crypto::base64Encode(
                                       crypto::ed25519Sign(_keys.seed, "pair|" + token.toUtf8()))
                                       .toStdString()}});
            }
            return;
        // The paired counter is what run waits on before it starts timing.
        case Step::Pair:
            _device = text("device");
            _shared.paired.fetch_add(1);
            _startRound();
            return;
        // Stores the challenge and the number the page shows, which the device must pick; a reply
        // without "number" gives 0.
        case Step::SignIn:
            _challenge = text("challenge");
            _number = reply->value("number", 0);
            _step = Step::Pending;
            _post("/api/v1/authn/pending", _signed(QStringLiteral("pending"), {}));
            return;
        // The new challenge should appear in the device's pending list. If it does not, that is
        // counted as a failure, but the round still goes on to respond.
        case Step::Pending: {
            bool listed = false;
            for (const Json& request : reply->value("requests", Json::array()))
                listed = listed ||
                         (request.is_object() &&
                          request.value("challenge", std::string()) == _challenge.toStdString());
            if (!listed)
                _shared.fail(QStringLiteral("the new sign-in was not pending"));
            const QString pick = QString::number(_number);
            // The signature covers challenge, decision and pick in that order, and the same three
            // values are sent as plain fields beside it.
            Json answer =
                _signed(QStringLiteral("respond"), {_challenge, QStringLiteral("approve"), pick});
            answer["challenge"] = _challenge.toStdString();
            answer["decision"] = "approve";
            answer["pick"] = pick.toStdString();
            _step = Step::Respond;
            _post("/api/v1/authn/respond", answer);
            return;
        }
        // The content of the respond reply is not checked; the outcome is read the way the page
        // reads it.
        case Step::Respond:
            _step = Step::Status;
            _send("GET", "/demo/api/signin/" + _challenge.toUtf8(), {});
            return;
        // A round is timed only if it was approved, started while measuring (_measured) and ends
        // while measuring is still on. A round begun during the warm-up second is therefore
        // dropped even if it ends inside the window.
        case Step::Status:
            if (text("status") != QLatin1String("approved"))
                _shared.fail(QStringLiteral("sign-in ended as ") + text("status"));
            else if (_measured && _shared.measuring) {
                const double millis =
                    std::chrono::duration<double, std::milli>(Clock::now() - _started).count();
                std::lock_guard lock(_shared.mutex);
                _shared.roundMillis.push_back(millis);
            }
            _startRound();
            return;
        }
    }

    // Once stopping is set, no new round starts, so the client goes idle while its thread's loop
    // quits.
    void _startRound() {
        if (_shared.stopping)
            return;
        _step = Step::SignIn;
        _measured = _shared.measuring;
        _started = Clock::now();
        _post("/demo/api/signin",
              Json{{"username", _username.toStdString()}, {"agent", "service_state_bench"}});
    }

    Shared& _shared;
    QString _username;
    crypto::Ed25519KeyPair _keys;
    QTcpSocket _socket;
    QByteArray _buffer;
    Step _step = Step::Token;
    QString _device;
    QString _challenge;
    int _number = 0;
    bool _measured = false;
    Clock::time_point _started;
};

// Totals for one kind of run across repeats. Rounds and seconds are both summed, so three runs of
// 10 s with 5000, 5200 and 4800 rounds give 15000 / 30 = 500 rounds/s.
struct Result {
    long rounds = 0;
    double seconds = 0;
    std::vector<double> roundMillis;
    long errors = 0;
    QString firstError;

    void add(const Result& run) {
        rounds += run.rounds;
        seconds += run.seconds;
        roundMillis.insert(roundMillis.end(), run.roundMillis.begin(), run.roundMillis.end());
        errors += run.errors;
        if (firstError.isEmpty())
            firstError = run.firstError;
    }
    double roundsPerSecond() const { return seconds > 0 ? double(rounds) / seconds : 0; }
};

// Takes the element at the floor of fraction × (n − 1) in sorted order: for 200 values, 0.99 gives
// index 197. nth_element reorders the vector in place, so callers pass a copy they can spare. An
// empty vector gives 0.
double percentile(std::vector<double>& values, double fraction) {
    if (values.empty())
        return 0;
    const auto at = static_cast<std::size_t>(fraction * double(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

std::optional<Result> run(const QString& service, const QStringList& extra, int clients,
                          int threads, int seconds) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(service, QStringList{"--listen", "127.0.0.1:0"} + extra);
    QString output;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!output.contains('\n') && Clock::now() < deadline &&
           process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(200);
        output += QString::fromUtf8(process.readAllStandardOutput());
    }
    const auto match = QRegularExpression(QStringLiteral(":(\\d+)\\s")).match(output);
    if (!match.hasMatch()) {
        std::fprintf(stderr, "the service did not start: %s\n", qPrintable(output));
        return std::nullopt;
    }
    Shared shared;
    shared.port = static_cast<quint16>(match.captured(1).toUInt());

    // Clients are dealt round-robin: with 50 clients and 4 threads, threads 0 and 1 get 13 each
    // and threads 2 and 3 get 12. Each thread creates its clients itself, so their sockets live on
    // that thread's event loop.
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(std::unique_ptr<QThread>(QThread::create([&shared, t, threads, clients] {
            std::vector<std::unique_ptr<Client>> mine;
            for (int i = t; i < clients; i += threads)
                mine.push_back(std::make_unique<Client>(shared, i));
            QEventLoop loop;
            // The loop cannot be woken by the atomic flag, so a 20 ms timer polls stopping. When
            // the lambda returns, its clients and their sockets are destroyed on the thread that
            // owns them.
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
                if (shared.stopping)
                    loop.quit();
            });
            watch.start(20);
            loop.exec();
        })));
        workers.back()->start();
    }
    // Every client pairs first; one second of rounds warms the service up before measuring.
    const auto pairDeadline = Clock::now() + std::chrono::seconds(60);
    // If not every client pairs within 60 s, the run goes on with those that did and reports the
    // shortfall at the end.
    while (shared.paired < clients && Clock::now() < pairDeadline)
        QThread::msleep(20);
    QThread::sleep(1);
    shared.measuring = true;
    const auto started = Clock::now();
    // The elapsed time is measured rather than taken as `seconds`, since the sleep may run over.
    QThread::sleep(static_cast<unsigned long>(seconds));
    shared.measuring = false;
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    // measuring is cleared before stopping, so rounds still in flight end untimed. The workers are
    // joined before the service is killed.
    shared.stopping = true;
    for (auto& worker : workers)
        worker->wait();
    process.kill();
    process.waitForFinished(5000);

    Result result;
    // Rounds are counted from the timed samples only, so rounds/s covers just the rounds that fell
    // wholly inside the window.
    result.rounds = static_cast<long>(shared.roundMillis.size());
    result.seconds = elapsed;
    result.roundMillis = std::move(shared.roundMillis);
    result.errors = shared.errors;
    result.firstError = shared.firstError;
    if (shared.paired < clients)
        std::fprintf(stderr, "only %d of %d clients paired\n", int(shared.paired), clients);
    return result;
}

// The Result is taken by value because percentile reorders roundMillis.
void print(const char* label, Result result) {
    std::printf("%-16s %8.1f rounds/s   sign-in p50 %7.2f ms   p99 %7.2f ms   errors %ld%s%s\n",
                label, result.roundsPerSecond(), percentile(result.roundMillis, 0.50),
                percentile(result.roundMillis, 0.99), result.errors,
                result.firstError.isEmpty() ? "" : "  first: ", qPrintable(result.firstError));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // SERVICE must come first, as a program path rather than an option.
    if (arguments.size() < 2 || arguments.at(1).startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: service_state_bench SERVICE [--clients N] [--seconds S] "
                             "[--threads T] [--dir DIR]\n");
        return 2;
    }
    // Returns the word after the named option, or the fallback when the option is absent or is the
    // last word; index 0, the program name, never counts as an option.
    const auto option = [&](const char* name, const QString& fallback) {
        const qsizetype at = arguments.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
    };
    const QString service = arguments.at(1);
    const int clients = option("--clients", QStringLiteral("50")).toInt();
    const int seconds = option("--seconds", QStringLiteral("10")).toInt();
    const int repeat = std::max(1, option("--repeat", QStringLiteral("3")).toInt());
    // The thread count is clamped to between 1 and the client count, so no thread is left without
    // clients.
    const int threads = std::clamp(option("--threads", QStringLiteral("4")).toInt(), 1, clients);
    QTemporaryDir scratch(QDir::current().filePath(QStringLiteral("service-state-bench-XXXXXX")));
    const QString dir = option("--dir", scratch.path());
    QDir().mkpath(dir);
    const QString stateFile = QDir(dir).filePath(QStringLiteral("state.sqlite"));
    // The state file is removed only once, before all runs. The first run with --state starts from
    // an empty database, and each later one reuses the file as the previous one left it.
    QFile::remove(stateFile);

    std::printf("%s: %d clients, %d runs of %d s each way, client threads %d, state in %s\n",
                qPrintable(service), clients, repeat, seconds, threads, qPrintable(dir));
    Result without;
    Result with;
    // Each repeat runs the service without state and then with it, so load changes hit both kinds
    // alike. If either run fails to start the service, the whole benchmark stops with status 1.
    for (int i = 0; i < repeat; ++i) {
        const auto plain = run(service, {}, clients, threads, seconds);
        const auto stored = run(service, {"--state", stateFile}, clients, threads, seconds);
        if (!plain || !stored)
            return 1;
        std::printf("  run %d: %.1f and %.1f rounds/s\n", i + 1, plain->roundsPerSecond(),
                    stored->roundsPerSecond());
        without.add(*plain);
        with.add(*stored);
    }
    print("without --state", without);
    print("with --state", with);
    std::printf("ratio (rounds/s without / with): %.2f\n",
                with.roundsPerSecond() > 0 ? without.roundsPerSecond() / with.roundsPerSecond()
                                           : 0.0);
    // Any counted failure in either kind of run makes the exit status 1.
    return without.errors + with.errors > 0 ? 1 : 0;
}
