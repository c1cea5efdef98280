// The report file: a title line, a column header and twenty fixed-width
// data lines, CR LF after every line.
#pragma once

namespace lakereport {}  // namespace lakereport
