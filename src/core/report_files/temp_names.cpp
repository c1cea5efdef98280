#include "core/report_files/temp_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <vector>

namespace lakereport {

namespace {

constexpr std::string_view kPrefix = ".lakereport-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::string_view kUnknown = "x";
constexpr std::size_t kIdDigits = 16;  // of the machine id and boot id
constexpr std::size_t kRandomLength = 10;  // of the name's last part
constexpr char kRandomAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// The first line of a small file, or "".
std::string first_line(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The first kIdDigits hexadecimal digits of `text` (dashes skipped), or kUnknown.
std::string id_digits(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if (digits.size() == kIdDigits) break;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) digits += c;
    else if (c != '-') return std::string(kUnknown);
  }
  return digits.size() == kIdDigits ? digits : std::string(kUnknown);
}

// The start time of process `pid` in clock ticks after boot (field 22 of
// /proc/PID/stat), or kUnknown.
std::string start_time_of(const std::string& pid) {
  const std::string stat = first_line(("/proc/" + pid + "/stat").c_str());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::string(kUnknown);
  // Fields after the name: state is field 3, the start time field 22.
  std::size_t at = close + 2;
  for (int field = 3; field < 22 && at != std::string::npos; ++field) {
    at = stat.find(' ', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return std::string(kUnknown);
  const std::string value = stat.substr(at, stat.find(' ', at) - at);
  return value.empty() || value.find_first_not_of("0123456789") != std::string::npos ? std::string(kUnknown) : value;
}

// This process's place: machine, boot and process namespace, the same for
// every process that can see the others by their ids.
struct Place {
  std::string machine;
  std::string boot;
  std::string namespace_id;
};

Place this_place() {
  Place place;
  std::string machine = first_line("/etc/machine-id");
  if (machine.empty()) machine = first_line("/var/lib/dbus/machine-id");
  place.machine = id_digits(machine);
  place.boot = id_digits(first_line("/proc/sys/kernel/random/boot_id"));
  // Without a machine id (a container, a chroot, a system without systemd or
  // D-Bus) the boot, which no other machine has, stands for the machine: the
  // files of this boot are still told apart by their processes, and those of
  // any other boot are kept, since they may be another machine's.
  if (place.machine == kUnknown) place.machine = place.boot;
  char link[64];
  const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
  const std::string ns = n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
  // "pid:[4026531836]"
  const auto open = ns.find('['), close = ns.find(']');
  place.namespace_id = open != std::string::npos && close > open + 1 ? ns.substr(open + 1, close - open - 1)
                                                                     : std::string(kUnknown);
  if (place.namespace_id.find_first_not_of("0123456789") != std::string::npos) place.namespace_id = kUnknown;
  return place;
}

const Place& place() {
  static const Place place = this_place();
  return place;
}

// The name's stamp of this process: "<machine>-<boot>-<namespace>-<pid>-<start>".
std::string own_stamp() {
  static pid_t stamped = 0;
  static std::string stamp;
  const pid_t pid = ::getpid();
  if (pid != stamped) {  // once per process, a child of a fork included
    const std::string id = std::to_string(pid);
    stamp = place().machine + "-" + place().boot + "-" + place().namespace_id + "-" + id + "-" + start_time_of(id);
    stamped = pid;
  }
  return stamp;
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool known(const std::string& part) { return !part.empty() && part != kUnknown; }

// Whether `part` is a number as std::to_string writes it: digits alone, with
// no leading zero, at most 18 of them.
bool decimal(const std::string& part) {
  return !part.empty() && part.size() <= 18 && part.find_first_not_of("0123456789") == std::string::npos &&
         (part.size() == 1 || part.front() != '0');
}

// Whether the temporary file `name` is one of a process that has ended.
bool left_by_ended_process(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kSuffix.size());
  const std::vector<std::string> parts = split(name, '-');
  // Not a name of temp_file_name: a file of someone else's that looks alike.
  if (parts.size() != 6 || parts[5].size() != kRandomLength ||
      parts[5].find_first_not_of(kRandomAlphabet) != std::string::npos)
    return false;
  const std::string& machine = parts[0];
  const std::string& boot = parts[1];
  const std::string& pid = parts[3];
  const std::string& start = parts[4];
  const Place& here = place();
  if (!known(machine) || !known(here.machine) || machine != here.machine) return false;  // another machine, maybe
  if (!known(boot) || !known(here.boot)) return false;
  if (boot != here.boot) return true;  // an earlier boot of this machine
  if (parts[2] != here.namespace_id || !known(here.namespace_id)) return false;  // ids of another namespace
  // Only a name this program could have made: a file named otherwise is someone else's.
  if (!decimal(pid) || pid.size() > 9 || !decimal(start)) return false;
  const pid_t id = static_cast<pid_t>(std::stol(pid));
  if (id <= 0) return false;
  if (::kill(id, 0) != 0 && errno == ESRCH) return true;  // no such process
  // A process of that id lives: the file is its own unless it started at
  // another time (the id was given again). A process whose start cannot be
  // read (hidden by the mount of /proc) is taken to be the one.
  const std::string started = start_time_of(pid);
  return known(started) && started != start;
}

}  // namespace

std::string temp_file_name(const std::string& folder) {
  static std::uint64_t counter = 0;
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = (static_cast<std::uint64_t>(now.tv_sec) << 30) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                    (static_cast<std::uint64_t>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ULL);
  // splitmix64 finaliser
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  x ^= x >> 31;
  std::string name = folder + std::string(kPrefix) + own_stamp() + "-";
  for (std::size_t i = 0; i < kRandomLength; ++i, x /= 36) name += kRandomAlphabet[x % 36];
  return name + std::string(kSuffix);
}

void remove_stale_temp_files(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (!left_by_ended_process(entry->d_name)) continue;
    struct stat file {};
    if (::fstatat(fd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode))
      (void)::unlinkat(fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace lakereport
