// Bringing a block to exactly twenty rows: random thinning that keeps the
// first and the last row, or padding with copies of the last row.
#pragma once

#include <cstdint>

namespace lakereport {

struct Environment;
struct WorkingData;
class Window;

/// The generator's draw: advances `state` to state * 134775813 + 1
/// (mod 2^32) and returns floor(state * n / 2^32), a number from 0 to n - 1.
std::uint32_t draw(std::uint32_t& state, std::uint32_t n);

/// The second stage of the create command. Seeds the generator once from
/// `environment.seed_clock`, then brings RowTable rows 1 to RowCount to exactly
/// twenty rows:
///
/// - More than twenty rows: pass after pass, a draw r from 0 to RowCount
///   is clamped to 2 .. RowCount - 1 and row r is removed, keeping the
///   order of the others, until twenty remain; the first and the last row
///   always survive. Label7 would show R - 1, R - 2, ..., 20 for a block of
///   R rows, but nothing repaints before the save dialog: it is set once,
///   to 20.
/// - Twenty rows or fewer: Label7 shows RowCount - 1 once; rows RowCount + 1
///   to 20 become copies of row RowCount and RepeatNote is set when any row
///   was added. A block without data rows gives twenty all-zero rows.
///
/// On return RowTable holds slot 0 (unused) and rows 1 to 20, RowCount is 20
/// and generator_state is the state after the last draw. Rows are copied
/// whole, bit for bit. The cost is linear in the number of rows: the draws
/// are played back from the last pass to the first to find the twenty
/// survivors, and only those are moved, or read again from the database
/// that `data.kept_block` holds open (raising an I/O error when the file
/// changed since).
void FitRowsToTwenty(WorkingData& data, const Environment& environment, Window& window);

}  // namespace lakereport
