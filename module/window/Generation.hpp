// Generation.hpp — what the generate button reads from the window, for the
// code outside the handler that must build the very statement the button
// sends (the generation benchmark's baseline).
#pragma once

#include "RosterStatement.hpp"

namespace redo13 {

class TfrmMain;

// The criteria as the generation reads them, control by control.
RosterCriteria CriteriaOf(const TfrmMain &w);

} // namespace redo13
