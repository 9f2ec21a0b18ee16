// Watches a running process from outside, over all of its threads, for the process benchmarks:
//   settle PID -- COMMAND...  runs COMMAND (the click that starts the work), then prints the
//                             milliseconds from its end until the process settled: the end of the
//                             last 10 ms in which its threads used 1 ms of CPU or more, or one of
//                             them waited on the disk, once 400 ms have passed without either (a
//                             once-a-second tick that costs less does not count as work going on)
//   runs N -- COMMAND...      runs COMMAND N times (its output dropped) and prints the median
//                             wall time in ms and the median peak resident set in MB
//   idle PID SECONDS          prints the CPU used in SECONDS as a percentage of one processor,
//                             the wake-ups a second (voluntary and involuntary context switches of
//                             every thread), the threads, and the resident set in MB
// Run it on processors other than the watched process's, so that watching takes nothing from it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::map<std::string, std::string> threadsOf(int pid, const char* file) {
    std::map<std::string, std::string> texts;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(folder.c_str());
    if (tasks == nullptr)
        return texts;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        texts[entry->d_name] = readFile(folder + "/" + entry->d_name + "/" + file);
    }
    closedir(tasks);
    return texts;
}

// Whether a thread waits on the disk (state D: an fsync, a read), which uses no CPU but is work
// the user waits for all the same.
bool waitsOnDisk(int pid) {
    for (const auto& [thread, text] : threadsOf(pid, "stat")) {
        const size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'D')
            return true;
    }
    return false;
}

// Nanoseconds every thread alive now has run (the scheduler's own accounting).
long long runNanos(int pid) {
    long long sum = 0;
    for (const auto& [thread, text] : threadsOf(pid, "schedstat"))
        sum += std::atoll(text.c_str());
    return sum;
}

// Context switches of each thread alive now, voluntary and involuntary together.
std::map<std::string, long long> switches(int pid) {
    std::map<std::string, long long> counts;
    for (const auto& [thread, text] : threadsOf(pid, "status")) {
        long long count = 0;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                count += std::atoll(line.substr(line.find(':') + 1).c_str());
        }
        counts[thread] = count;
    }
    return counts;
}

// CPU time of the whole process in clock ticks, threads that ended included.
long long processTicks(int pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    // Fields after the name start at the third (state); utime and stime are the 14th and 15th.
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14)
            utime = std::atoll(field.c_str());
        if (n == 15)
            stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

double residentMegabytes(int pid) {
    std::istringstream lines(readFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.substr(6).c_str()) / 1024.0;
    }
    return 0;
}

int settle(int pid, char** command) {
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto start = Clock::now();
    constexpr auto window = std::chrono::milliseconds(10);
    constexpr long long busyNanos = 1'000'000;
    constexpr auto quietFor = std::chrono::milliseconds(400);
    auto lastBusy = start;
    long long before = runNanos(pid);
    auto windowStart = start;
    while (Clock::now() - lastBusy < quietFor) {
        std::this_thread::sleep_until(windowStart + window);
        const auto now = Clock::now();
        const long long used = runNanos(pid);
        if (used - before >= busyNanos || waitsOnDisk(pid))
            lastBusy = now;
        before = used;
        windowStart = now;
        if (kill(pid, 0) != 0) {
            std::fprintf(stderr, "proc_watch: process %d ended\n", pid);
            return 1;
        }
    }
    std::printf("%.0f\n", std::chrono::duration<double, std::milli>(lastBusy - start).count());
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[(values.size() - 1) / 2];
}

int runs(int count, char** command) {
    std::vector<double> walls;
    std::vector<double> peaks;
    for (int run = 0; run < count; ++run) {
        const auto start = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execvp(command[0], command);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        walls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        peaks.push_back(double(usage.ru_maxrss) / 1024.0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "proc_watch: %s failed\n", command[0]);
            return 1;
        }
    }
    std::printf("%.1f %.1f\n", median(walls), median(peaks));
    return 0;
}

int idle(int pid, double seconds) {
    const long long ticks0 = processTicks(pid);
    const auto switches0 = switches(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long ticks1 = processTicks(pid);
    const auto switches1 = switches(pid);
    long long wakeups = 0;
    for (const auto& [thread, count] : switches1) {
        const auto earlier = switches0.find(thread);
        wakeups += count - (earlier == switches0.end() ? 0 : earlier->second);
    }
    const double hz = double(sysconf(_SC_CLK_TCK));
    std::printf("%.3f %.1f %zu %.1f\n", 100.0 * double(ticks1 - ticks0) / hz / seconds,
                double(wakeups) / seconds, switches1.size(), residentMegabytes(pid));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "settle") == 0 && std::strcmp(argv[3], "--") == 0)
        return settle(std::atoi(argv[2]), argv + 4);
    if (argc >= 5 && std::strcmp(argv[1], "runs") == 0 && std::strcmp(argv[3], "--") == 0)
        return runs(std::atoi(argv[2]), argv + 4);
    if (argc == 4 && std::strcmp(argv[1], "idle") == 0)
        return idle(std::atoi(argv[2]), std::atof(argv[3]));
    std::fprintf(stderr, "usage: proc_watch settle PID -- COMMAND...\n"
                         "       proc_watch runs N -- COMMAND...\n"
                         "       proc_watch idle PID SECONDS\n");
    return 2;
}
