// SpreadsheetServer.cpp — the built-in "Excel.Application".
#include "hwt/automation/Spreadsheet.hpp"

namespace hwt::automation {

namespace {

class Application : public Dispatch {
public:
    Result invoke(std::string_view member, Invoke, std::span<const Variant>, const Variant *) override {
        throw AutomationError("Member not found (Application." + std::string(member) + ")");
    }
};

} // namespace

std::shared_ptr<Dispatch> createSpreadsheetApplication() { return std::make_shared<Application>(); }

} // namespace hwt::automation
