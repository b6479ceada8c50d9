// Read only by the benchmarks (bench/compare): when TESSARY_REPORT_PAINTS is set, the program
// writes one line to the standard output each time the Find box or the card list has been
// painted, with the time of the steady clock (CLOCK_MONOTONIC) in nanoseconds:
//   find painted NS TEXT      TEXT: the Find box's text
//   list painted NS FILTER    FILTER: the search's filter whose result the list shows, if any
// so that a key sent from outside can be timed to the paint that shows its answer. Nothing else
// changes.
#pragma once

namespace tessary::app {

class TfrmMain;

inline constexpr const char *kReportPaints = "TESSARY_REPORT_PAINTS";

// Installs the report on the application when the variable is set; it lives as long as `window`.
void InstallPaintReport(TfrmMain &window);

}  // namespace tessary::app
