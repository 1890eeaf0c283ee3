// Criteria.cpp — picker buttons, range checks and the personnel-attribute switch.
#include "MainFormUnit.hpp"

namespace redo13 {

void TfrmMain::cmbProperChange() {}
void TfrmMain::GroupBox2Exit() {}
void TfrmMain::GroupBox3Exit() {}
void TfrmMain::GroupBox4Exit() {}
void TfrmMain::SpeedButton1Click() {}
void TfrmMain::SpeedButton2Click() {}
void TfrmMain::SpeedButton3Click() {}
void TfrmMain::SpeedButton4Click() {}
void TfrmMain::SpeedButton5Click() {}
void TfrmMain::SpeedButton6Click() {}
void TfrmMain::SpeedButton7Click() {}
void TfrmMain::SpeedButton8Click() {}
void TfrmMain::SpeedButton9Click() {}
void TfrmMain::SpeedButton10Click() {}
void TfrmMain::SpeedButton11Click() {}

} // namespace redo13
