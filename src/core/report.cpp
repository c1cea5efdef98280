#include "report.h"

#include "lakereport.h"

namespace lakereport {

// Placeholder until the report writer lands.
void WriteReport(WorkingData& data, Window& window) {
  (void)data;
  (void)window.execute_save_dialog();
}

}  // namespace lakereport
