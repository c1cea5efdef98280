// The rules that a block's data rows should follow for a report to be
// trusted, checked row after row: the levels strictly fall or strictly rise,
// volume and area do not move against the level, and neither is negative.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/rows/row.h"

namespace lakereport {

/// Checks the data rows of one block in file order (the end row is not
/// given to it).
class BlockRules {
 public:
  /// Receives each warning: the line of its row, and its text.
  class Warnings {
   public:
    virtual void warn(long line, std::string_view text) = 0;
    /// The warnings of `rows` rows, the first on line `line` and each on
    /// the line behind the one in front, whose levels continue the block's
    /// direction (`rising` or falling) and whose volume (`volume`) or area
    /// (`area`) moves against it: by default each row's in turn.
    virtual void warn_rows(long line, long rows, bool rising, bool volume, bool area);
    /// The warnings of `rows` rows, the first on line `line` and each on
    /// the line behind the one in front, whose levels continue the block's
    /// direction (`rising` or falling): row i's volume moves against it
    /// where bit 0 of `codes[i]` is set, its area where bit 1 is. By
    /// default warn_rows() for each run of rows of the same code.
    virtual void warn_moves(long line, long rows, bool rising, const std::uint8_t* codes);

   protected:
    ~Warnings() = default;
  };

  /// Checks `row`, on line `line`, against the rows before it.
  void check(const Row& row, long line, Warnings& out);
  /// Checks `count` rows one after the other, each on a line of its own
  /// from `first_line` on: the warnings of rows one after the other that
  /// only move against the level go out in one warn_moves().
  void check_lines(const Row* rows, std::size_t count, long first_line, Warnings& out);
  /// Takes `row` as the row before the next, unchecked: for a row known to
  /// need no warning and to keep the direction.
  void take(const Row& row);

  /// +1 when the levels rise, -1 when they fall, 0 while not known.
  int direction() const { return direction_; }

  /// The warnings of a row, on line `line`, whose level continues the
  /// block's direction (`rising` or falling) and whose volume (`volume`)
  /// or area (`area`) moves against it.
  static void warn_against(bool rising, bool volume, bool area, long line, Warnings& out);
  /// The text of the warning of a volume (`volume`) or an area that moves
  /// against the level in a block of rising levels (`rising`) or falling.
  static std::string_view against_text(bool rising, bool volume);

 private:
  // Neither the volume nor the area is negative.
  static void check_signs(double volume, double area, long line, Warnings& out);
  // The level differs from the one before, in the block's direction (the
  // first step sets it), and the volume and area do not move against it.
  void check_step(std::int32_t level, double volume, double area, long line, Warnings& out);
  // Volume and area move as the level does: neither falls while it rises,
  // nor rises while it falls.
  void check_moves(bool rising, double volume, double area, long line, Warnings& out) const;
  void remember(std::int32_t level, double volume, double area);

  bool have_previous_ = false;
  std::int32_t previous_level_ = 0;
  double previous_volume_ = 0;
  double previous_area_ = 0;
  int direction_ = 0;  // +1 rising, -1 falling, 0 not known yet
};

}  // namespace lakereport
