#include "core/report_files/report_interrupts.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace lakereport {

namespace {

// Every signal whose default action ends the process and that may be
// caught (SIGTRAP, which a debugger sends, aside).
constexpr std::array kEndingSignals = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                       SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR};

volatile std::sig_atomic_t g_signal = 0;     // the first signal recorded
volatile std::sig_atomic_t g_writer = 0;     // the thread that writes the report
std::array<struct sigaction, kEndingSignals.size()> g_previous {};
std::array<bool, kEndingSignals.size()> g_installed {};
sigset_t g_mask_before;

pid_t thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

extern "C" void record_signal(int sig) {
  const int saved_errno = errno;
  if (g_signal == 0) g_signal = sig;
  // A signal sent to the process may come to any of its threads; the writer
  // must see it too, to stop waiting in a write.
  const pid_t writer = static_cast<pid_t>(g_writer);
  if (writer != 0 && thread_id() != writer) ::syscall(SYS_tgkill, ::getpid(), writer, sig);
  errno = saved_errno;
}

template <typename Signals>
sigset_t signals_of(const Signals& list) {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : list) sigaddset(&set, sig);
  return set;
}

sigset_t signals_of(std::initializer_list<int> list) { return signals_of<std::initializer_list<int>>(list); }

}  // namespace

InterruptGuard::InterruptGuard() {
  g_signal = 0;
  const sigset_t failures = signals_of({SIGPIPE, SIGXFSZ});
  ::pthread_sigmask(SIG_BLOCK, &failures, &g_mask_before);
  g_writer = thread_id();
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    g_installed[i] = false;
    if (::sigaction(kEndingSignals[i], nullptr, &g_previous[i]) != 0) continue;
    // An ignored signal stays ignored, and a handler of the program's own
    // is left to do what it does.
    if ((g_previous[i].sa_flags & SA_SIGINFO) != 0 || g_previous[i].sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = record_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking write returns EINTR
    g_installed[i] = ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
  }
}

InterruptGuard::~InterruptGuard() {
  const sigset_t ending = signals_of(kEndingSignals);
  ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    if (g_installed[i]) ::sigaction(kEndingSignals[i], &g_previous[i], nullptr);
  g_writer = 0;
  const int sig = g_signal;
  g_signal = 0;
  // Held pending while blocked, the signal meets its own disposition again
  // as soon as the mask is restored.
  if (sig != 0) ::raise(sig);
  // A SIGPIPE of a write to a pipe nobody reads has done its work as EPIPE,
  // a SIGXFSZ of a write beyond the file size limit as EFBIG.
  for (const int failure : {SIGPIPE, SIGXFSZ}) {
    if (sigismember(&g_mask_before, failure)) continue;
    sigset_t pending;
    const sigset_t only = signals_of({failure});
    const struct timespec no_wait {};
    if (::sigpending(&pending) == 0 && sigismember(&pending, failure)) ::sigtimedwait(&only, nullptr, &no_wait);
  }
  ::pthread_sigmask(SIG_SETMASK, &g_mask_before, nullptr);
}

bool InterruptGuard::interrupted() { return g_signal != 0; }

}  // namespace lakereport
