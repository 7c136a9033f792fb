/*
 * Runs a program to its end and returns its output, error output and exit status. run() makes two
 * pipes, describes the child's descriptors, directory, signals and environment in a SpawnSetup,
 * and spawns it. It then polls both pipes into the outcome until they reach end of file or the
 * deadline passes, and finally reaps the child. Fd members close the pipe ends on every return
 * path.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

extern char** environ;

namespace vantle::process {

namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    // Storing -1 keeps the destructor from closing the number again after an early reset, when
    // another open may already have been given it.
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read, write;
};

Result<Pipe> make_pipe() {
    int fds[2];
    // O_CLOEXEC keeps the ends out of programs started by other threads; the dup2 copies made for
    // the child do not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return make_error(system_text(errno));
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Ties both spawn objects to a scope so that early returns destroy them; copying is deleted
// because two owners would destroy the same object twice.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

// The inherited environment with the requested edits, as "NAME=value" strings.
std::vector<std::string> edited_environment(const Options& options) {
    auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    // Names in set_env are dropped too, so each inherited one is replaced, not doubled: with
    // LANG=C inherited and LANG set to en, only LANG=en remains. A name that is both unset and set
    // ends up set.
    auto dropped = [&](std::string_view name) {
        if (std::find(options.unset_env.begin(), options.unset_env.end(), name) != options.unset_env.end())
            return true;
        return std::any_of(options.set_env.begin(), options.set_env.end(),
                           [&](const auto& kv) { return kv.first == name; });
    };
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        if (!dropped(name_of(entry))) env.emplace_back(entry);
    }
    for (const auto& [name, value] : options.set_env) env.push_back(name + "=" + value);
    return env;
}

// The pointers lead into the given strings, which must outlive the result and stay unmodified. The
// closing null is how exec finds the end of the list.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

}  // namespace

Result<Outcome> run(const std::vector<std::string>& argv, const Options& options) {
    if (argv.empty()) return make_error(system_text(EINVAL));
    auto out_pipe = VANTLE_TRY(make_pipe());
    auto err_pipe = VANTLE_TRY(make_pipe());

    SpawnSetup setup;
    // stdin reads end of file, so a child that asks for input fails instead of waiting.
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out_pipe.write.get(), 1);
    posix_spawn_file_actions_adddup2(&setup.actions, err_pipe.write.get(), 2);
    // Descriptors the process opened without O_CLOEXEC must not keep our pipes or files alive.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    std::string cwd;
    if (options.cwd) {
        cwd = options.cwd->string();
        posix_spawn_file_actions_addchdir_np(&setup.actions, cwd.c_str());
    }
    // Its own process group, so a time-out also ends what the child started; signals the
    // host ignores (SIGPIPE above all) are back to their defaults in the child.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
    // Group 0 makes the child's pid its group id as well, which is what lets kill(-pid) below
    // reach the whole group.
    posix_spawnattr_setpgroup(&setup.attr, 0);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    // Each attribute set above takes effect only if its flag is given here.
    posix_spawnattr_setflags(&setup.attr,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args(argv.begin(), argv.end());
    auto c_args = c_strings(args);
    std::vector<std::string> env;
    std::vector<char*> c_env;
    char** envp = environ;
    if (!options.unset_env.empty() || !options.set_env.empty()) {
        env = edited_environment(options);
        c_env = c_strings(env);
        envp = c_env.data();
    }

    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0].c_str(), &setup.actions, &setup.attr, c_args.data(), envp);
    // posix_spawnp returns the error number instead of setting errno.
    if (rc != 0) return make_error(system_text(rc));
    // While this process holds a write end, its read end never reports end of file and the loop
    // below could not finish.
    out_pipe.write.reset();
    err_pipe.write.reset();

    // Drain both pipes together: a child blocked writing to a full stderr pipe would never
    // finish its stdout.
    Outcome outcome;
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        options.time_limit ? std::optional(Clock::now() + *options.time_limit) : std::nullopt;
    std::array<pollfd, 2> fds{{{out_pipe.read.get(), POLLIN, 0}, {err_pipe.read.get(), POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&outcome.out, &outcome.err};
    std::array<char, 65536> buffer;
    int open_count = 2;
    while (open_count > 0) {
        int wait_ms = -1;
        if (deadline) {
            // Rounding up keeps the last fraction of a millisecond: 0.4 ms left becomes a wait of
            // 1, where rounding down would give 0 and count as expired early.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) {
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);  // in case the child moved itself to another group
                outcome.timed_out = true;
                break;
            }
            // The cap of 1073741824 ms, about 12 days, fits an int; a longer limit just goes round
            // the loop again with the time left recomputed.
            wait_ms = static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        int n = ::poll(fds.data(), fds.size(), wait_ms);
        if (n < 0) {
            const int failure = errno;
            if (failure == EINTR) continue;
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            wait_for(pid);
            return make_error(system_text(failure));
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // poll skips negative descriptors and clears their revents, so a finished stream stays
            // in the array without waking the loop. A hang-up alone also leads to a read, which
            // collects what is left before end of file.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1;  // end of file (or a broken pipe): this stream is done
                --open_count;
            }
        }
    }
    out_pipe.read.reset();
    err_pipe.read.reset();

    // A timed-out child is reaped here too, so it leaves no zombie, and the output read before the
    // deadline stays in the outcome.
    int status = wait_for(pid);
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) outcome.term_signal = WTERMSIG(status);
    return outcome;
}

}  // namespace vantle::process
