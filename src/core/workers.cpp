/*
 * Runs the numbered parts of one job at a time on the calling thread and a set of helper threads.
 * Under the mutex, run publishes the job; caller and helpers then draw indexes from a shared
 * counter until none is left. Both sides spin briefly before they sleep, which saves a wake-up
 * when the wait is short.
 */
#include "workers.h"

#include <sched.h>

#include <chrono>

namespace lakereport {

namespace {

// Looks at `ready` until it gives true or about 100 microseconds have passed.
template <class Ready>
bool spin_until(const Ready& ready) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
  for (unsigned i = 1;; ++i) {
    if (ready()) return true;
    // The clock is read only on every 64th turn, to keep the loop cheap.
    if (i % 64 == 0 && std::chrono::steady_clock::now() > give_up) return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

}  // namespace

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask can allow fewer processors than the machine has.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

Workers::Workers(unsigned helpers) {
  helpers_.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) helpers_.emplace_back([this] { help(); });
}

Workers::~Workers() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  job_started_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

Workers& Workers::shared(unsigned helpers) {
  // Never deleted, so its helpers are not joined at program exit; only the first call's helper
  // count takes effect.
  static Workers* const workers = new Workers(helpers);
  return *workers;
}

void Workers::run(unsigned parts, const std::function<void(unsigned)>& part) {
  if (parts == 0) return;
  const std::lock_guard one_job(run_mutex_);
  {
    const std::lock_guard lock(mutex_);
    part_ = &part;
    parts_ = parts;
    next_part_ = 0;
    unfinished_.store(parts);
    job_.fetch_add(1);
  }
  job_started_.notify_all();
  take_parts();
  if (!spin_until([this] { return unfinished_.load() == 0; })) {
    std::unique_lock lock(mutex_);
    job_done_.wait(lock, [this] { return unfinished_.load() == 0; });
  }
  // A helper may wake late: the null part_ tells it that nothing is left, so it cannot touch the
  // caller's function after run returns.
  const std::lock_guard lock(mutex_);
  part_ = nullptr;
}

// Takes parts of the current job until none is left.
void Workers::take_parts() {
  std::unique_lock lock(mutex_);
  while (part_ != nullptr && next_part_ < parts_) {
    const unsigned index = next_part_++;
    const std::function<void(unsigned)>& part = *part_;
    lock.unlock();
    part(index);
    lock.lock();
    // Counted down under the mutex, so the last part cannot finish unnoticed between run's test
    // and its sleep.
    if (unfinished_.fetch_sub(1) == 1) job_done_.notify_all();
  }
}

void Workers::help() {
  unsigned long seen = 0;
  for (;;) {
    spin_until([&] { return job_.load() != seen; });
    {
      std::unique_lock lock(mutex_);
      job_started_.wait(lock, [&] { return ending_ || job_.load() != seen; });
      if (ending_) return;
      seen = job_.load();
    }
    take_parts();
  }
}

}  // namespace lakereport
