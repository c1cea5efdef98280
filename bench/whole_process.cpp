// Runs two commands alternately, several times each after a warm-up, and
// prints the median wall time and the peak resident memory of each and the
// ratio of their medians:
//
//   whole_process RUNS -- BASELINE ARGS... -- CANDIDATE ARGS...
//
// Standard output of both commands goes to /dev/null.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Splits its arguments at the first two "--" into two commands and spawns them in turn, timing
// each child and taking its memory use as it is reaped. A command that can't be started, exits
// nonzero or dies from a signal ends the whole run at once, so figures are printed only when every
// run succeeded.
extern char** environ;

namespace {

struct Sample {
  double seconds = 0;
  long peak_kib = 0;
};

Sample run_once(const std::vector<std::string>& command) {
  // These pointers borrow the strings of `command`, which must stay unchanged until the spawn
  // returns.
  std::vector<char*> argv;
  for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  // Gives the usage of this child alone; RUSAGE_CHILDREN would give the largest peak of all
  // children reaped so far.
  wait4(pid, &status, 0, &usage);
  const auto stop = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed with status %d\n", argv[0], status);
    std::exit(1);
  }
  return {std::chrono::duration<double>(stop - start).count(), usage.ru_maxrss};
}

// Takes a copy, so the caller's order survives the sort. An even count gives the upper middle
// value: of 4 times, the third smallest. `v` must not be empty, which the minimum of one run
// ensures.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto first = std::find(args.begin(), args.end(), "--");
  const auto second = first == args.end() ? args.end() : std::find(first + 1, args.end(), "--");
  // The tests for a missing "--" come first, since `second + 1` is valid only once both were
  // found. Empty commands are refused because run_once needs a program name.
  if (args.empty() || first == args.end() || second == args.end() || first + 1 == second || second + 1 == args.end()) {
    std::fprintf(stderr, "usage: whole_process RUNS -- BASELINE ARGS... -- CANDIDATE ARGS...\n");
    return 2;
  }
  // A count that is not a number reads as 0 and becomes 1.
  const int runs = std::max(1, std::atoi(args[0].c_str()));
  const std::vector<std::string> baseline(first + 1, second);
  const std::vector<std::string> candidate(second + 1, args.end());
  for (int i = 0; i < 2; ++i) {  // warm-up: files into the page cache
    run_once(baseline);
    run_once(candidate);
  }
  std::vector<double> base_times, cand_times;
  long base_peak = 0, cand_peak = 0;
  for (int i = 0; i < runs; ++i) {
    const Sample b = run_once(baseline);
    const Sample c = run_once(candidate);
    base_times.push_back(b.seconds);
    cand_times.push_back(c.seconds);
    base_peak = std::max(base_peak, b.peak_kib);
    cand_peak = std::max(cand_peak, c.peak_kib);
  }
  const double b = median(base_times), c = median(cand_times);
  std::printf("baseline  %8.2f ms  peak %7ld KiB  %s\n", b * 1e3, base_peak, baseline[0].c_str());
  std::printf("candidate %8.2f ms  peak %7ld KiB  %s\n", c * 1e3, cand_peak, candidate[0].c_str());
  // Above 1 the candidate is slower: 30 ms against 20 ms prints 1.50.
  std::printf("ratio     %8.2f\n", c / b);
  return 0;
}
