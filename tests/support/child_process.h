// Child processes for the tests and benchmarks: a program (or a function)
// started with its standard streams on pipes, files or /dev/null, in a
// process group of its own, read line by line or to the end, waited for
// with a time limit, and ended with everything it started.
//
// A child leaves nothing behind: when a wait runs out, and when the Child
// goes (the end of a test, a failed assertion's early return), its whole
// process group is killed with SIGKILL. The child is reaped only then, so
// its pid, and with it the group's id, cannot be taken by another process
// while the Child may still signal the group. Should the test process
// itself die, the child gets SIGTERM (PR_SET_PDEATHSIG), which lets a
// script end what it started.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support
{

// Where one of a child's standard streams goes.
struct Stream {
    enum class Kind { inherit, null, pipe, fd };
    Kind kind;
    int fd = -1; // Kind::fd: this descriptor of the caller's
};

inline Stream inherited() { return {Stream::Kind::inherit}; }
inline Stream dev_null() { return {Stream::Kind::null}; }
inline Stream piped() { return {Stream::Kind::pipe}; }
inline Stream to_fd(int fd) { return {Stream::Kind::fd, fd}; }

struct Launch {
    Launch() = default;
    explicit Launch(std::vector<std::string> program) : argv(std::move(program))
    {
    }

    // argv[0] is a path, or a name looked up in PATH.
    std::vector<std::string> argv;
    // The child's whole environment; without one it inherits the caller's.
    std::optional<std::vector<std::string>> env;
    Stream in = dev_null();
    Stream out = piped();
    Stream err = piped();
    // A process group of its own, which the Child kills as a whole. Off for
    // a child that makes its own session (setsid() refuses a group leader).
    bool own_group = true;
    // Runs in the caller with the child's pid before the child goes on to
    // run the program (or the function).
    std::function<void(pid_t)> before_start;
    // How long end() gives a child that still runs to stop on SIGTERM (a
    // script that then ends what it started) before it kills the group.
    std::chrono::milliseconds stop_grace{0};
};

// wait() and stop(): the child did not end in time (it has been killed).
constexpr int kTimedOut = -1;

class Child
{
  public:
    using Clock = std::chrono::steady_clock;
    using Millis = std::chrono::milliseconds;

    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() { end(); }

    // Starts launch.argv. False when it cannot be started, with error()
    // naming what failed (a pipe, fork, or the exec and its reason). A
    // Child that still holds an earlier process ends it first.
    bool start(const Launch &launch) { return begin(launch, nullptr); }

    // Runs body in a forked copy of this process instead of a program; the
    // child ends with status 0 when body returns.
    bool start(const std::function<void()> &body, const Launch &launch)
    {
        return begin(launch, &body);
    }

    const std::string &error() const { return error_; }
    pid_t pid() const { return pid_; }

    // What the piped outputs have given so far (next_line() takes its lines
    // out of out()).
    std::string &out() { return out_; }
    std::string &err() { return err_; }

    // The next line of standard output without its newline; "" at the
    // output's end or when no whole line comes within timeout.
    std::string next_line(Millis timeout)
    {
        const Clock::time_point deadline = Clock::now() + timeout;
        read_until(deadline, [this] {
            return out_fd_ < 0 || out_.find('\n') != std::string::npos;
        });
        const size_t nl = out_.find('\n');
        if (nl == std::string::npos)
            return "";
        std::string line = out_.substr(0, nl);
        out_.erase(0, nl + 1);
        return line;
    }

    // Reads the piped outputs until both have ended; false when they have
    // not within timeout.
    bool read_to_end(Millis timeout)
    {
        return read_until(Clock::now() + timeout,
                          [this] { return out_fd_ < 0 && err_fd_ < 0; });
    }

    // True until the child has ended.
    bool running() { return pid_ > 0 && !ended(); }

    // Sends sig to the child alone, as a user's kill(1) does; what the
    // child does with it is up to the child.
    bool signal(int sig)
    {
        return pid_ > 0 && !ended() && ::kill(pid_, sig) == 0;
    }

    // Waits for the child to end, reading its piped outputs meanwhile: its
    // exit status, 128 + the number of the signal that ended it, or
    // kTimedOut when it did not end within timeout (its group is then
    // killed). -1 for a Child that holds no process.
    int wait(Millis timeout)
    {
        if (pid_ <= 0)
            return -1;
        const Clock::time_point deadline = Clock::now() + timeout;
        while (!ended()) {
            const auto left =
                std::chrono::duration_cast<Millis>(deadline - Clock::now());
            if (left.count() <= 0) {
                kill_all();
                while (!ended(true)) {
                }
                return kTimedOut;
            }
            read_round(int(std::min<long long>(left.count(), 10)));
        }
        // What it wrote before it ended is in the pipes already (a process
        // it left behind may write on: the rounds are bounded).
        for (int round = 0, had = -1; round < 1024 && had != int(buffered());
             round++) {
            had = int(buffered());
            read_round(0);
        }
        return status_;
    }

    // signal(sig), then wait(timeout).
    int stop(int sig, Millis timeout)
    {
        signal(sig);
        return wait(timeout);
    }

    // Kills what is left of the child's process group, reaps the child and
    // closes the pipes; a child that still runs first gets SIGTERM and the
    // launch's stop_grace to end by itself. The destructor calls it.
    void end()
    {
        if (pid_ > 0) {
            if (stop_grace_.count() > 0 && signal(SIGTERM))
                wait(stop_grace_);
            kill_all();
            int status;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        for (int *fd : {&out_fd_, &err_fd_})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        pid_ = -1;
    }

  private:
    bool begin(const Launch &launch, const std::function<void()> *body)
    {
        end();
        out_.clear();
        err_.clear();
        error_.clear();
        ended_ = false;
        status_ = -1;
        own_group_ = launch.own_group;
        stop_grace_ = launch.stop_grace;
        if (!body && launch.argv.empty())
            return fail("no program to run");
        if (launch.in.kind == Stream::Kind::pipe)
            return fail("standard input cannot be a pipe");

        // Everything the child needs is made before fork: after it, in a
        // process with threads, the child may only make plain system calls.
        std::vector<char *> argv, envp;
        for (const std::string &a : launch.argv)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (launch.env) {
            for (const std::string &e : *launch.env)
                envp.push_back(const_cast<char *>(e.c_str()));
            envp.push_back(nullptr);
        }
        // gate holds the child until before_start has run; on failure
        // the child writes {what failed, errno} to setup_error.
        Pipe out, err, gate, setup_error;
        if ((launch.out.kind == Stream::Kind::pipe && !out.open()) ||
            (launch.err.kind == Stream::Kind::pipe && !err.open()) ||
            !gate.open() || !setup_error.open())
            return fail(std::string("pipe: ") + std::strerror(errno));
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0)
            return fail(std::string("/dev/null: ") + std::strerror(errno));

        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(null);
            return fail(std::string("fork: ") + std::strerror(errno));
        }
        if (pid == 0) {
            const auto give_up = [&](int what) {
                const int report[2] = {what, errno};
                (void)!::write(setup_error.write, report, sizeof report);
                ::_exit(127);
            };
            if (launch.own_group)
                ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127); // nobody left to tell
            if (!redirect(launch.in, 0, -1, null) ||
                !redirect(launch.out, 1, out.write, null) ||
                !redirect(launch.err, 2, err.write, null))
                give_up(kStreamsFailed);
            char go;
            ::close(gate.write);
            if (::read(gate.read, &go, 1) != 1)
                ::_exit(127);
            if (body) {
                ::close(setup_error.write);
                (*body)();
                std::fflush(stdout);
                std::fflush(stderr);
                ::_exit(0);
            }
            if (launch.env)
                ::execvpe(argv[0], argv.data(), envp.data());
            else
                ::execvp(argv[0], argv.data());
            give_up(kExecFailed);
        }

        pid_ = pid;
        ::close(null);
        if (launch.own_group)
            ::setpgid(pid, pid); // also here, so it holds before the signals
        out_fd_ = out.take_read();
        err_fd_ = err.take_read();
        out.close();
        err.close();
        if (launch.before_start)
            launch.before_start(pid);
        const bool went = ::write(gate.write, "x", 1) == 1;
        gate.close();
        setup_error.close_write();
        int report[2] = {0, 0};
        const ssize_t n = ::read(setup_error.read, report, sizeof report);
        if (went && n <= 0)
            return true;
        const std::string what = body ? "the function" : launch.argv[0];
        if (!went)
            fail("the child for " + what + " ended before it started");
        else if (report[0] == kStreamsFailed)
            fail("cannot set up the streams of " + what + ": " +
                 std::strerror(report[1]));
        else
            fail("cannot run " + what + ": " + std::strerror(report[1]));
        end();
        return false;
    }

    static constexpr int kStreamsFailed = 1;
    static constexpr int kExecFailed = 2;

    size_t buffered() const { return out_.size() + err_.size(); }

    bool fail(const std::string &what)
    {
        error_ = what;
        return false;
    }

    // In the child: puts the stream on descriptor target.
    static bool redirect(const Stream &s, int target, int pipe_end, int null)
    {
        int from = -1;
        switch (s.kind) {
        case Stream::Kind::inherit:
            return true;
        case Stream::Kind::null:
            from = null;
            break;
        case Stream::Kind::pipe:
            from = pipe_end;
            break;
        case Stream::Kind::fd:
            from = s.fd;
            break;
        }
        if (from == target)
            return ::fcntl(target, F_SETFD, 0) == 0;
        return ::dup2(from, target) == target;
    }

    // True once the child has ended; it stays a zombie until end(). With
    // block, waits for it.
    bool ended(bool block = false)
    {
        if (ended_ || pid_ <= 0)
            return true;
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        const int flags = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
        if (::waitid(P_PID, id_t(pid_), &info, flags) != 0) {
            if (errno == EINTR)
                return false;
            ended_ = true; // not ours to wait for any more (SIGCHLD ignored)
            return true;
        }
        if (info.si_pid != pid_)
            return false;
        ended_ = true;
        status_ =
            info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
        return true;
    }

    void kill_all()
    {
        if (own_group_)
            ::kill(-pid_, SIGKILL);
        else if (!ended())
            ::kill(pid_, SIGKILL);
    }

    // Reads what the open pipes have until done() holds; false when it does
    // not by the deadline, or the pipes end first.
    bool read_until(Clock::time_point deadline,
                    const std::function<bool()> &done)
    {
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<Millis>(deadline - Clock::now());
            if ((out_fd_ < 0 && err_fd_ < 0) || left.count() <= 0)
                return false;
            read_round(int(std::min<long long>(left.count(), INT_MAX)));
        }
        return true;
    }

    // One poll of the open pipes, for at most timeout_ms; appends what has
    // come and closes a pipe at its end. With no pipe open, just waits.
    void read_round(int timeout_ms)
    {
        pollfd fds[2];
        int *owners[2];
        std::string *sinks[2];
        nfds_t n = 0;
        const std::pair<int *, std::string *> pipes[] = {{&out_fd_, &out_},
                                                         {&err_fd_, &err_}};
        for (auto [fd, sink] : pipes)
            if (*fd >= 0) {
                fds[n] = {*fd, POLLIN, 0};
                owners[n] = fd;
                sinks[n++] = sink;
            }
        if (::poll(fds, n, timeout_ms) <= 0)
            return;
        for (nfds_t i = 0; i < n; i++) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, size_t(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(fds[i].fd);
                *owners[i] = -1;
            }
        }
    }

    // A pipe whose ends are closed on exec, so that no other child holds
    // them; the child's end is put on its standard stream by dup2().
    struct Pipe {
        int read = -1, write = -1;
        bool open()
        {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0)
                return false;
            read = fds[0];
            write = fds[1];
            return true;
        }
        int take_read()
        {
            const int fd = read;
            read = -1;
            return fd;
        }
        void close_write()
        {
            if (write >= 0)
                ::close(write);
            write = -1;
        }
        void close()
        {
            close_write();
            if (read >= 0)
                ::close(read);
            read = -1;
        }
        ~Pipe() { close(); }
    };

    pid_t pid_ = -1;
    bool own_group_ = true;
    Millis stop_grace_{0};
    bool ended_ = false;
    int status_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    std::string out_, err_, error_;
};

struct Finished {
    int status = -1; // as Child::wait() gives it; -1 when it did not start
    bool timed_out = false;
    std::string out; // what it printed on the piped outputs
    std::string err; // with the reason when it could not be started
};

namespace detail
{
inline Finished finish(Child &child, bool started,
                       std::chrono::milliseconds timeout)
{
    Finished f;
    if (!started) {
        f.err = "test_support: " + child.error() + "\n";
        return f;
    }
    f.status = child.wait(timeout);
    f.timed_out = f.status == kTimedOut;
    f.out = child.out();
    f.err = child.err();
    child.end();
    return f;
}
} // namespace detail

// Runs launch.argv to its end, reading its piped outputs meanwhile, and
// takes its status. A run that outlives the timeout is killed with its
// process group and reported as timed_out; what it leaves behind in its
// group is killed when it ends.
inline Finished run(const Launch &launch, std::chrono::milliseconds timeout)
{
    Child child;
    const bool started = child.start(launch);
    return detail::finish(child, started, timeout);
}

// The same for body run in a forked child (see Child::start).
inline Finished run(const std::function<void()> &body, const Launch &launch,
                    std::chrono::milliseconds timeout)
{
    Child child;
    const bool started = child.start(body, launch);
    return detail::finish(child, started, timeout);
}

} // namespace test_support
