/*
 * Finds the lake that a typed name means, or the lakes to offer when it settles on none.
 * choose_lake tries the whole name, then a part of it, then edit distance, each stage only when
 * the one before found nothing; only the first two can pick a lake. pick_lake prints the problem
 * and the candidates. Lake numbers start at 1 but index names from 0.
 */
#include "batch/lake_choice.h"

#include <algorithm>
#include <cstdio>

#include "batch/near_words.h"
#include "batch/terminal_text.h"
#include "core/display/display_text.h"

namespace lakereport {

namespace {

// Bytes outside A to Z stay as they are, so an accented letter matches only in its own case.
std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The lakes (numbers from 1) of whose names, bytes or shown, `match` holds.
template <typename Match>
std::vector<int> lakes_where(const std::vector<std::string>& names, Match match) {
  std::vector<int> lakes;
  // One test covers both forms, so a lake matching in both is listed once and a size of 1 means
  // one lake.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (match(folded(names[i])) || match(folded(display_utf8(names[i])))) lakes.push_back(static_cast<int>(i) + 1);
  return lakes;
}

}  // namespace

LakeChoice choose_lake(const std::vector<std::string>& names, std::string_view given) {
  const std::string wanted = folded(given);
  const std::string quoted = "\"" + std::string(given) + "\"";
  LakeChoice choice;
  choice.candidates = lakes_where(names, [&](const std::string& name) { return name == wanted; });
  if (choice.candidates.empty())
    choice.candidates =
        lakes_where(names, [&](const std::string& name) { return name.find(wanted) != std::string::npos; });
  if (choice.candidates.size() == 1) {
    choice.lake = choice.candidates.front();
    return choice;
  }
  // Two lakes with the same full name end here too, and so does an empty `given` when there are
  // several lakes.
  if (!choice.candidates.empty()) {
    choice.problem = quoted + " names " + std::to_string(choice.candidates.size()) +
                     " lakes; give more of the name, or the number:";
    return choice;
  }
  // Near: a name, one of its words or its start as long as `given` within
  // a third of the length of `given` (at least 1) in edits; the nearest.
  const std::size_t most = std::max<std::size_t>(1, given.size() / 3);
  // One above the limit stands for "nothing near": 7 bytes given allow 2 edits, so best starts at
  // 3.
  std::size_t best = most + 1;
  std::vector<std::size_t> distances;
  for (const auto& name : names) {
    const std::string shown = display_utf8(name);
    std::size_t distance = std::min(edit_distance(given, shown), edit_distance(given, shown.substr(0, given.size())));
    for (std::size_t at = 0; at < shown.size();) {
      // After the last word find gives npos, cut to the size; `at` then passes the end and the
      // loop stops.
      const std::size_t end = std::min(shown.find(' ', at), shown.size());
      distance = std::min(distance, edit_distance(given, std::string_view(shown).substr(at, end - at)));
      at = end + 1;
    }
    distances.push_back(distance);
    best = std::min(best, distance);
  }
  const bool near = best <= most;
  // Only lakes tied at the smallest distance are offered; even a single one leaves `lake` at 0.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (!near || distances[i] == best) choice.candidates.push_back(static_cast<int>(i) + 1);
  choice.problem = "no lake is named " + quoted + (near ? "; did you mean:" : "; the lakes are:");
  return choice;
}

int pick_lake(const std::vector<std::string>& names, std::string_view given, const std::string& list_path) {
  const LakeChoice choice = choose_lake(names, given);
  if (choice.lake != 0) return choice.lake;
  print_error_line(list_path + ": " + choice.problem);
  for (const int lake : choice.candidates) {
    char number[16];
    std::snprintf(number, sizeof number, "%5d  ", lake);
    print_error_line(number + display_utf8(names[static_cast<std::size_t>(lake) - 1]));
  }
  return 0;
}

}  // namespace lakereport
