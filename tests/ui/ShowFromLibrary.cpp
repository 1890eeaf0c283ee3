// ShowFromLibrary.cpp — stands for a library loaded into the process that
// reports a failure through the desktop seams.
#include "hwt/Ui.hpp"

#include <stdexcept>

extern "C" __attribute__((visibility("default"))) void SampleFailingHandler()
{
    hwt::ui::guarded(nullptr, [] { throw std::runtime_error("FindWindow Load Faild!"); });
}
