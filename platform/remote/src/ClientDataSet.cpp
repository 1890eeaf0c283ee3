#include "hwt/remote/ClientDataSet.hpp"

namespace hwt::remote {

namespace {
[[noreturn]] void notYet() { throw DataSetError("client data set: not implemented yet"); }
} // namespace

struct ClientDataSet::Impl {
    std::vector<FieldDef> defs;
    std::string index;
};

const std::string &Field::fieldName() const { notYet(); }
FieldType Field::dataType() const { notYet(); }
bool Field::isNull() const { notYet(); }
std::string Field::asString() const { notYet(); }
void Field::setAsString(std::string_view) { notYet(); }
bool Field::readOnly() const { notYet(); }
void Field::setReadOnly(bool) { notYet(); }

ClientDataSet::ClientDataSet(std::string name) : name_(std::move(name)), d_(std::make_unique<Impl>()) {}
ClientDataSet::~ClientDataSet() = default;
bool ClientDataSet::active() const noexcept { return false; }
void ClientDataSet::close() {}
void ClientDataSet::appendData(const Variant &, bool) { notYet(); }
int ClientDataSet::recordCount() const { notYet(); }
int ClientDataSet::fieldCount() const { notYet(); }
const std::vector<FieldDef> &ClientDataSet::fieldDefs() const { return d_->defs; }
Field ClientDataSet::fieldByName(std::string_view) { notYet(); }
Field *ClientDataSet::findField(std::string_view) { notYet(); }
Field ClientDataSet::field(int) { notYet(); }
void ClientDataSet::setIndexFieldNames(const std::string &names) { d_->index = names; }
const std::string &ClientDataSet::indexFieldNames() const noexcept { return d_->index; }
bool ClientDataSet::findKey(const std::vector<std::string> &) { notYet(); }
void ClientDataSet::first() { notYet(); }
void ClientDataSet::next() { notYet(); }
bool ClientDataSet::eof() const { notYet(); }
bool ClientDataSet::bof() const { notYet(); }
int ClientDataSet::recNo() const { notYet(); }
void ClientDataSet::edit() { notYet(); }
void ClientDataSet::post() { notYet(); }
void ClientDataSet::cancel() { notYet(); }
bool ClientDataSet::editing() const { notYet(); }
bool ClientDataSet::readOnly() const noexcept { return false; }
void ClientDataSet::setReadOnly(bool) {}
void ClientDataSet::disableControls() {}
void ClientDataSet::enableControls() {}
bool ClientDataSet::controlsDisabled() const noexcept { return false; }
std::string_view ClientDataSet::cellText(int, int) const { notYet(); }

} // namespace hwt::remote
