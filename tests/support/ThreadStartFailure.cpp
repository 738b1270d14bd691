/*
 * Replaces pthread_create for the whole program so that, while a ThreadStartFailure is armed,
 * chosen thread starts asked for by the arming thread return EAGAIN; every other call goes through
 * to the next pthread_create in the lookup order.
 */
#include "tests/support/ThreadStartFailure.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> armed{false};
// Not atomic: it is written before armed is set true.
pthread_t armedBy;
std::atomic<int> firstFailing{-1};
std::atomic<bool> failLater{false};
std::atomic<int> askedCount{0};
std::atomic<int> failedCount{0};

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFn realCreate() {
  // Looked up once; RTLD_NEXT skips this definition, so the wrapper never calls itself.
  static const CreateFn real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  return real;
}

}  // namespace

// Found before the C library's (and a sanitizer's) by every caller in the program.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  if (armed.load() && pthread_equal(pthread_self(), armedBy)) {
    // Numbers starts from 0; e.g. with first 2, only the third start fails, and with failLater the
    // third and all later ones fail.
    const int n = askedCount.fetch_add(1);
    const int first = firstFailing.load();
    if (first >= 0 && (n == first || (failLater.load() && n > first))) {
      failedCount.fetch_add(1);
      return EAGAIN;
    }
  }
  const CreateFn real = realCreate();
  return real ? real(thread, attr, start, arg) : ENOSYS;
}

namespace testenv {

ThreadStartFailure::ThreadStartFailure(int first, bool andLater) {
  // Resolves the real function now, ahead of any intercepted start.
  realCreate();
  armedBy = pthread_self();
  firstFailing = first;
  failLater = andLater;
  askedCount = 0;
  failedCount = 0;
  // Set last, after the thread and the counters, so a call that sees armed also sees them set.
  armed = true;
}

ThreadStartFailure::~ThreadStartFailure() { armed = false; }

int ThreadStartFailure::asked() const { return askedCount.load(); }
int ThreadStartFailure::failed() const { return failedCount.load(); }

}  // namespace testenv
