// DMUnit.hpp — the data module: the connection to the application server,
// the user information sent with every call, and the client data sets that
// hold what the server answered.
//
// One instance, DM, exists while the window is up: the window start-up
// creates it and CallProgram frees it. Nothing here holds a database
// connection: GetLevel and GetMyDataSet each connect, invoke one server
// method and disconnect.
#pragma once

#include "hwt/Variant.hpp"
#include "hwt/remote/ClientDataSet.hpp"
#include "hwt/remote/SocketConnection.hpp"

#include <QString>
#include <cstdint>

namespace redo13 {

// Points a reader (the report's data set) at a client data set.
struct TDataSource {
    hwt::remote::ClientDataSet *DataSet = nullptr;
};

class TDM {
public:
    // Creates the components and runs DataModuleCreate. A failure inside it
    // (an invalid server GUID) is shown in an error box and does not stop
    // the creation; vUserInformation then stays empty.
    TDM();
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    hwt::remote::ClientDataSet cdsTmp{"cdsTmp"};
    hwt::remote::SocketConnection sc1;
    TDataSource dsResu1;
    hwt::remote::ClientDataSet cdsResu1{"cdsResu1"};
    hwt::remote::ClientDataSet cdsQEVTD{"cdsQEVTD"};

    hwt::Variant vUserInformation;
    int32_t iTypeSql = 0;

    void DataModuleCreate();
    // Rights of the user on this module; sets bCanDesign.
    void GetLevel();
    // Runs sSql + " " + sWhere + " " + sOrder on the server; returns the packet.
    hwt::Variant GetMyDataSet(const QString &sSql, const QString &sWhere, const QString &sOrder);
};

extern TDM *DM;

} // namespace redo13
