#pragma once

// Makes thread starts fail as they do on a system at its limit of threads or processes
// (EAGAIN, std::system_error from std::thread), for as long as it lives. Only the starts asked
// for by the thread that made it count, numbered from 0: the program's own threads and those
// of the libraries it uses on other threads start as always. The program that uses it links
// tests/support/ThreadStartFailure.cpp, which stands in for pthread_create.

namespace testenv {

class ThreadStartFailure {
 public:
  // Fails the start numbered `first`, and when `andLater` every start after it; -1 fails none
  // and only counts.
  explicit ThreadStartFailure(int first, bool andLater = false);
  ~ThreadStartFailure();
  ThreadStartFailure(const ThreadStartFailure&) = delete;
  ThreadStartFailure& operator=(const ThreadStartFailure&) = delete;

  // The starts asked for so far, those failed among them.
  int asked() const;
  int failed() const;
};

}  // namespace testenv
