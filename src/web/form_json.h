// The form's table (app/form_table.h) as JSON, from which the page builds
// its controls: one object for the form, one for each component in the
// table's order.
#pragma once

#include <string>

namespace lakereport::web {

std::string form_table_json();

}  // namespace lakereport::web
