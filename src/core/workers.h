// A small set of threads that run the parts of one job at a time, the
// calling thread among them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lakereport {

/// How many threads this process may run at once: the processors it is
/// allowed on, at least 1.
unsigned usable_processors();

class Workers {
 public:
  /// Starts `helpers` threads; they wait until a job comes.
  explicit Workers(unsigned helpers);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  /// The process's own set, started at its first use with `helpers`
  /// helpers (later calls get the same set). It is never ended: its threads
  /// sleep between jobs and end with the process, which then need not wait
  /// for them.
  static Workers& shared(unsigned helpers);

  /// The threads that take part in a job: the helpers and the caller.
  unsigned threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  /// Runs part(0) to part(parts - 1), each once, on the helpers and the
  /// calling thread, and returns when all have ended. Parts are taken in
  /// order by whichever thread is free. A part must not throw. Jobs from
  /// several threads run one after the other.
  void run(unsigned parts, const std::function<void(unsigned)>& part);

 private:
  void help();
  void take_parts();

  std::mutex run_mutex_;  // one job at a time
  std::mutex mutex_;
  std::condition_variable job_started_;
  std::condition_variable job_done_;
  const std::function<void(unsigned)>* part_ = nullptr;
  unsigned parts_ = 0;
  unsigned next_part_ = 0;
  // Jobs mostly follow each other closely, so a thread that waits looks at
  // these for a short while before it sleeps. Both change under the mutex.
  std::atomic<unsigned long> job_{0};  // counts the jobs, so that a helper sees a new one
  std::atomic<unsigned> unfinished_{0};  // parts of the job not ended yet
  bool ending_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace lakereport
