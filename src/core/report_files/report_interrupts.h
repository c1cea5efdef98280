// Signals while a report is written. SIGINT, SIGTERM, SIGHUP and every other
// signal that would end the process and may be caught (SIGQUIT, SIGUSR1,
// SIGALRM, SIGXCPU, ...) are held back while a report file is being made, so that
// the writing can clean up (no temporary file, no half report) before the
// process ends with the usual status for the signal. SIGPIPE and SIGXFSZ
// never end the process there: a reader that went away, or a file beyond
// the file size limit (ulimit -f), is a write error of that report.
#pragma once

namespace lakereport {

class InterruptGuard {
 public:
  /// From here on, on this thread: those signals, where they would end
  /// the process, are recorded instead, and a blocking write or wait on this
  /// thread is interrupted by them (EINTR); SIGPIPE and SIGXFSZ are
  /// blocked, and the failed write says what they would have said (EPIPE,
  /// EFBIG).
  InterruptGuard();
  /// Restores what was there before. A signal recorded meanwhile is then
  /// raised again, which ends the process as the signal would have.
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  /// Whether one of those signals has come since the guard was made.
  static bool interrupted();
};

}  // namespace lakereport
