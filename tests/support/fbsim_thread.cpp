// Starting a thread, which fails on request for a process that cannot start one.
#include <cerrno>
#include <pthread.h>

#include "support/fbsim_state.h"

using namespace fbsim;

namespace {

using PthreadCreateFn = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

// Only a configured fault is logged: the threads of the test process itself are none of
// the stand-in's business.
bool thread_fails() {
    ensure_loaded();
    Locked locked;
    if (!state.config.active || state.config.fault_from[FAULT_THREAD] == 0)
        return false;
    const uint32_t n = ++state.threads;
    const bool fault = fault_hits(FAULT_THREAD, n);
    log_line("pthread_create n=%u%s", n, fault ? " fault" : "");
    return fault;
}

} // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
                              void *(*start)(void *), void *argument) {
    if (thread_fails())
        return EAGAIN;
    return FBSIM_REAL(PthreadCreateFn, pthread_create)(thread, attributes, start, argument);
}
