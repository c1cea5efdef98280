/*
 * Finds the candidates that resemble a mistyped word, ignoring ASCII case. A prefix match wins
 * outright; only when no candidate begins with the word is each one scored by edit distance.
 */
#include "batch/near_words.h"

#include <algorithm>

namespace lakereport {

namespace {

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The size test comes first because std::equal would otherwise read past the end of a shorter
// `text`.
bool begins_with(std::string_view text, std::string_view start) {
  return text.size() >= start.size() &&
         std::equal(start.begin(), start.end(), text.begin(), [](char x, char y) { return folded(x) == folded(y); });
}

}  // namespace

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Three rows of the table of distances between the prefixes of a and b.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = folded(a[i - 1]) == folded(b[j - 1]);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
      // Swapped neighbours cost one step from two rows and two columns back, so "lkae" to "lake"
      // is 1, not 2.
      if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // Rotates the rows: `before` takes row i-1, `last` the row just filled, and `row` old storage
    // that the next pass overwrites entirely.
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

std::vector<std::string> near_words(std::string_view word, const std::vector<std::string>& candidates) {
  std::vector<std::string> near;
  // Every candidate begins with an empty word, so all would be returned.
  if (word.empty()) return near;
  for (const auto& candidate : candidates)
    if (begins_with(candidate, word)) near.push_back(candidate);
  if (!near.empty()) return near;
  const std::size_t most = std::max<std::size_t>(1, word.size() / 3);
  std::size_t best = most + 1;
  for (const auto& candidate : candidates) {
    const std::size_t distance = edit_distance(word, candidate);
    if (distance < best) {
      best = distance;
      // A closer candidate drops those gathered so far; ties stay in candidate order.
      near.clear();
    }
    if (distance == best) near.push_back(candidate);
  }
  return near;
}

}  // namespace lakereport
