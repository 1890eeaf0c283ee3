// Generation.cpp — the generate button.
#include "MainFormUnit.hpp"

namespace redo13 {

void TfrmMain::btDataBringClick() {}

} // namespace redo13
