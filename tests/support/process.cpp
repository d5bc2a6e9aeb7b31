/*
 * Starts a program with its output streams connected to the test, and collects what it writes
 * until it ends. The constructor opens the streams and forks; ReadSome then moves whatever arrives
 * into out_ and err_, and both ReadUntil and Wait are loops around it with a deadline. A
 * descriptor of -1 means that stream is closed or was never there, which is how the loops know
 * when to stop. Once Wait has reaped the child, waited_ keeps the other methods from touching its
 * process id.
 */
#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

namespace {

// The test's end and the child's end of one standard stream; -1 where
// there is none.
struct TStreamEnds {
  int Test = -1;
  int Child = -1;
};

// Opens both ends of one stream. On failure Child stays -1, which the constructor takes as a
// reason not to fork.
TStreamEnds OpenStream(TStreamTo to) {
  TStreamEnds ends;
  switch (to) {
    case TStreamTo::Pipe: {
      int fds[2];
      // Close-on-exec keeps these descriptors out of the new program; the copies dup2 makes do not
      // inherit the flag, so only standard output and error survive the exec.
      if (pipe2(fds, O_CLOEXEC) == 0) ends = {fds[0], fds[1]};
      break;
    }
    case TStreamTo::Terminal: {
      // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
      const int control = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (control < 0) break;
      const char* name = grantpt(control) == 0 && unlockpt(control) == 0 ? ptsname(control) : nullptr;
      const int terminal = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
      if (terminal < 0) {
        close(control);
        break;
      }
      ends = {control, terminal};
      break;
    }
    case TStreamTo::Null:
      ends.Child = open("/dev/null", O_WRONLY | O_CLOEXEC);
      break;
  }
  return ends;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The test's environment with the setup's changes, as NAME=value lines.
std::vector<std::string> ChildEnvironment(const TProcessSetup& setup) {
  std::vector<std::string> lines;
  for (char** entry = environ; *entry; ++entry) lines.emplace_back(*entry);
  for (const auto& [name, value] : setup.Environment) {
    const std::string prefix = name + "=";
    // The prefix includes the equals sign, so changing A leaves AB=1 alone. The old entry goes
    // first, which also keeps a name from appearing twice.
    std::erase_if(lines, [&](const std::string& line) { return line.compare(0, prefix.size(), prefix) == 0; });
    if (value) lines.push_back(prefix + *value);
  }
  return lines;
}

// The pointers lead into the given strings, which must outlive them and stay unchanged. The
// closing null is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

TChildProcess::TChildProcess(const TProcessSetup& setup) {
  // Everything the child needs is made before the fork: the test may run
  // threads, and a forked child may only make async-signal-safe calls.
  std::vector<std::string> args = {setup.Binary};
  args.insert(args.end(), setup.Args.begin(), setup.Args.end());
  std::vector<std::string> environment = ChildEnvironment(setup);
  const std::vector<char*> argv = Pointers(args);
  const std::vector<char*> envp = Pointers(environment);
  TStreamEnds out = OpenStream(setup.Out);
  TStreamEnds err = OpenStream(setup.Err);
  if (out.Child >= 0 && err.Child >= 0) {
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out.Child, STDOUT_FILENO);
      dup2(err.Child, STDERR_FILENO);
      // An ignored signal stays ignored across exec, so the default is restored explicitly in case
      // the test ignores SIGPIPE.
      signal(SIGPIPE, SIG_DFL);
      if (setup.InChild) setup.InChild();
      execve(argv[0], argv.data(), envp.data());
      // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied
      // from the test; 127 is what a shell reports for a command it cannot find.
      _exit(127);
    }
  }
  // The test must drop its copies of the child's ends, or reading would not reach the end of a
  // pipe after the child exits.
  CloseFd(out.Child);
  CloseFd(err.Child);
  outFd_ = out.Test;
  errFd_ = err.Test;
  if (pid_ <= 0) {
    CloseFd(outFd_);
    CloseFd(errFd_);
  }
}

TChildProcess::~TChildProcess() {
  if (pid_ > 0 && !waited_) {
    kill(pid_, SIGKILL);
    // Reaps the killed child so that it does not remain as a zombie.
    waitpid(pid_, nullptr, 0);
  }
  CloseFd(outFd_);
  CloseFd(errFd_);
}

void TChildProcess::Signal(int signal) const {
  // After reaping, the system may give the same id to another process, so no signal is sent then.
  if (pid_ > 0 && !waited_) kill(pid_, signal);
}

bool TChildProcess::Catches(int signal) const {
  if (pid_ <= 0 || waited_) return false;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) {
      // The mask is hexadecimal with signal N at bit N - 1: for signal 2, a mask of 2 shifted
      // right by 1 gives 1.
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      return (caught >> (signal - 1)) & 1u;
    }
  return false;
}

bool TChildProcess::ReadSome(int timeoutMs) {
  pollfd fds[2];
  int* owners[2];
  nfds_t count = 0;
  for (int* fd : {&outFd_, &errFd_}) {
    if (*fd < 0) continue;
    fds[count] = {*fd, POLLIN, 0};
    // Remembers which member each polled descriptor came from, since a closed stream shifts the
    // positions.
    owners[count++] = fd;
  }
  if (count == 0) return false;
  int ready;
  do ready = poll(fds, count, timeoutMs);
  while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  for (nfds_t n = 0; n < count; ++n) {
    // A hang-up also sets revents, so the read below runs and finds the end of the stream.
    if (fds[n].revents == 0) continue;
    char buffer[65536];
    const ssize_t got = read(fds[n].fd, buffer, sizeof buffer);
    if (got > 0)
      (owners[n] == &outFd_ ? out_ : err_).append(buffer, static_cast<size_t>(got));
    else if (got == 0 || errno != EINTR)
      CloseFd(*owners[n]);  // the end; a terminal's other end reports EIO once the child is gone
  }
  return true;
}

bool TChildProcess::ReadUntil(const std::function<bool()>& seen, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!seen()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // The condition is checked once more on giving up, so it decides the result even at the
    // deadline.
    if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return seen();
  }
  return true;
}

bool TChildProcess::WaitForErr(const std::string& text, std::chrono::milliseconds limit) {
  return ReadUntil([&] { return err_.find(text) != std::string::npos; }, limit);
}

bool TChildProcess::WaitForOutLines(size_t lines, std::chrono::milliseconds limit) {
  return ReadUntil([&] { return static_cast<size_t>(std::count(out_.begin(), out_.end(), '\n')) >= lines; },
                   limit);
}

void TChildProcess::CloseOut() { CloseFd(outFd_); }

int TChildProcess::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  if (waited_) return status_;
  const auto end = std::chrono::steady_clock::now() + limit;
  bool killed = false;
  // Reading comes before waitpid because a child blocked on a full pipe could not exit. After the
  // kill, ReadSome waits without a limit for the remaining output and the end of the streams.
  while (outFd_ >= 0 || errFd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (!killed && left.count() <= 0) {
      kill(pid_, SIGKILL);
      killed = true;
    }
    ReadSome(killed ? -1 : static_cast<int>(left.count()));
  }
  while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  return status_;
}

TProcessResult RunProcess(const TProcessSetup& setup, std::chrono::milliseconds limit) {
  TChildProcess child(setup);
  TProcessResult result;
  if (!child.Started()) return result;
  result.Status = ExitCode(child.Wait(limit));
  result.Out = child.Out();
  result.Err = child.Err();
  return result;
}

int ExitCode(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // For example, a child killed by signal 9 gives 137.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

std::string ExitText(int waitStatus) {
  if (WIFEXITED(waitStatus)) return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
  if (WIFSIGNALED(waitStatus)) return "killed by signal " + std::to_string(WTERMSIG(waitStatus));
  return "status " + std::to_string(waitStatus);
}

bool BecomeUnprivilegedUser() {
  // The groups and the group id must change before the user id, since giving up root also gives up
  // the right to change them. A process that is not root is left as it is.
  return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
}
