// One analysis's dendrogram as a picture: a standalone SVG 1.1 file, with
// no script and no reference to anything outside it.
//
// It shows the report's title lines; then, when IER is 0, the cases by
// their whole names on the left, top to bottom as the printed dendrogram
// stands them, and the links drawn to the right at their stored levels
// (Ward's undivided) against a scale from 0 with numbered ticks, below
// the cases and, for more than a screenful of cases, above them too.
// When IER is not 0 it shows the IER line and "*** DENDROGRAM NOT VALID
// ***" instead.  Every text is real text, at a size readable at 100 %;
// the picture grows by one row of fixed height a case and by the width of
// the longest name, so that nothing is ever squeezed or cut off.
//
// Where the links of the printed rows would cross (several links drawn
// in one column of the printout, taken in another order than the
// agglomeration's), two parts of a cluster keep the order of their first
// printed rows and the rows follow them, so that no two links cross.
#pragma once

#include <span>
#include <string>

#include "report/result_record.h"

namespace grovan {

std::string svgPicture(const AnalysisResult& result, std::span<const std::string> names);

}  // namespace grovan
