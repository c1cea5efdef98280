// Which of some words a mistyped one was probably meant to be: for "did you
// mean" in the messages about an unknown option or a lake's name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lakereport {

/// The number of single-byte insertions, deletions, replacements and swaps
/// of neighbours that turn `a` into `b`, ignoring ASCII case.
std::size_t edit_distance(std::string_view a, std::string_view b);

/// The words of `candidates` near `word`: those that begin with it, or else
/// those at the smallest edit distance when that is at most a third of the
/// word's length (at least 1). In the order of `candidates`.
std::vector<std::string> near_words(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace lakereport
