#pragma once
// The program (or another) run by a test as a child process, its standard
// output and error read by the test.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Where a child's standard output or error goes.
enum class TStreamTo {
  Pipe,      // to the test, which reads it
  Terminal,  // to a pseudo-terminal whose other end the test reads
  Null,      // to /dev/null
};

struct TProcessSetup {
  std::vector<std::string> Args = {};  // after the program's name
  std::string Binary = PATH_SYSTEM_BINARY;
  TStreamTo Out = TStreamTo::Pipe;
  TStreamTo Err = TStreamTo::Pipe;
  // Changes to the test's environment: a value sets the variable, none
  // removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> Environment = {};
  // Runs in the child just before exec, its streams already in place.
  std::function<void()> InChild = {};
};

// A running child, started as a shell starts a program (SIGPIPE at its
// default). A child that nobody waited for is killed when this goes.
class TChildProcess {
 public:
  explicit TChildProcess(const TProcessSetup& setup);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  void Signal(int signal) const;
  // Whether the child catches signal with a handler of its own now (from
  // /proc): the moment a signal is no longer the default's.
  bool Catches(int signal) const;

  // Reads what the child writes until seen() holds, its streams end or the
  // limit passes; true when seen() holds.
  bool ReadUntil(const std::function<bool()>& seen, std::chrono::milliseconds limit);
  bool WaitForErr(const std::string& text, std::chrono::milliseconds limit);
  bool WaitForOutLines(size_t lines, std::chrono::milliseconds limit);
  // Closes the test's end of standard output, as a reader that goes away.
  void CloseOut();

  // Reads both streams to their end and reaps the child: its wait status.
  // A child whose streams are still open at the limit is killed first.
  int Wait(std::chrono::milliseconds limit = std::chrono::minutes(10));

  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

 private:
  // Reads what is there, waiting up to timeoutMs (-1: no limit) for it;
  // false when nothing came: both streams ended, or the time is up.
  bool ReadSome(int timeoutMs);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  bool waited_ = false;
  int status_ = -1;
  std::string out_;
  std::string err_;
};

struct TProcessResult {
  int Status = -1;  // the exit status; 128 + N when killed by signal N; -1 when it did not start
  std::string Out;
  std::string Err;
};

// Runs the child to its end.
TProcessResult RunProcess(const TProcessSetup& setup, std::chrono::milliseconds limit = std::chrono::minutes(10));

// A wait status as a shell reports it: the exit status, or 128 + N when
// killed by signal N.
int ExitCode(int waitStatus);
// The same in words, for messages: "exit status 130", "killed by signal 9".
std::string ExitText(int waitStatus);

// For a child (an InChild or a forked check): as root, who may write every
// file and start any number of threads, becomes the unprivileged user
// nobody; false when it could not switch.
bool BecomeUnprivilegedUser();
