#include "batch/terminal_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/own_descriptors.h"

namespace lakereport {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t utf8_length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t n = 0;
  if (lead >= 0xC2 && lead <= 0xDF) n = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4;
  if (n == 0 || s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points beyond U+10FFFF.
  if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F) || (lead == 0xF0 && byte(1) < 0x90) ||
      (lead == 0xF4 && byte(1) > 0x8F))
    return 0;
  return n;
}

void escape(std::string& out, unsigned char c) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string terminal_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    const std::size_t sequence = c >= 0x80 ? utf8_length(text) : 1;  // 0: a byte outside UTF-8
    const std::size_t n = sequence == 0 ? 1 : sequence;
    const bool c1 = sequence == 2 ? c == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0 : sequence == 0 && c < 0xA0;
    if (c < 0x20 || c == 0x7F || c1) {
      for (std::size_t i = 0; i < n; ++i) escape(out, static_cast<unsigned char>(text[i]));
    } else {
      out.append(text.substr(0, n));
    }
    text.remove_prefix(n);
  }
  return out;
}

namespace {
StatusLineGuard& status_line_guard() {
  static StatusLineGuard guard;
  return guard;
}
}  // namespace

void set_status_line_guard(StatusLineGuard around) { status_line_guard() = std::move(around); }

void write_around_status_line(const std::function<void()>& write) {
  if (status_line_guard())
    status_line_guard()(write);
  else
    write();
}

void print_error_line(std::string_view line) {
  std::string text = terminal_safe(line);
  text += '\n';
  write_around_status_line([&] {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  });
}

namespace {

// The modes of the descriptions of standard output and error that were made
// to block for the program's run, given back when it ends.
struct GivenMode {
  int fd = -1;
  int flags = 0;
};
GivenMode g_given_modes[2];

void give_back_modes() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (const GivenMode& given : g_given_modes)
    if (given.fd >= 0) ::fcntl(given.fd, F_SETFL, given.flags);
}

// Makes the writes to `fd` block where it was handed over in non-blocking
// mode, so that they wait for a reader that is behind instead of failing. A
// pipe or a terminal gets a description of its own that blocks, opened again
// by its name in /proc, and whoever else holds it keeps its mode; the
// opening itself does not block: with no reader left it fails, and `fd`
// stays as it was. A socket cannot be opened again: its description blocks
// while the program runs and gets its mode back when the program ends.
void block_writes(int fd, GivenMode& given) {
  const int flags = ::fcntl(fd, F_GETFL);
  struct stat st {};
  if (flags < 0 || (flags & O_NONBLOCK) == 0 || ::fstat(fd, &st) != 0) return;
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    const int again = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (again < 0) return;
    if (::fcntl(again, F_SETFL, flags & ~O_NONBLOCK) == 0) ::dup2(again, fd);
    ::close(again);
  } else if (S_ISSOCK(st.st_mode) && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
    if (g_given_modes[0].fd < 0 && g_given_modes[1].fd < 0) std::atexit(give_back_modes);
    given = {fd, flags};
  }
}

}  // namespace

bool open_standard_descriptors() {
  const bool output_open = ::fcntl(1, F_GETFD) >= 0;
  hold_closed_standard_descriptors();
  block_writes(STDOUT_FILENO, g_given_modes[0]);
  block_writes(STDERR_FILENO, g_given_modes[1]);
  return output_open;
}

}  // namespace lakereport
