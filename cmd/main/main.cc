#include <utility>

#include "probe/probe.h"
#include "version_check.h"

// The program takes no options: whatever arguments it gets change nothing.
int main(int /*argc*/, char** /*argv*/) {
  const mvc::VersionReport report =
      mvc::make_report(mvc::detect_moon_version());
  mvc::println(mvc::report_to_json(report));
  // A report that did not reach its reader must not pass for one that did,
  // whatever the version.
  if (!mvc::close_stdout()) {
    mvc::exit_process(2);
  }
  if (report.meets_all) {
    return 0;
  }
  mvc::exit_process(1);
}
