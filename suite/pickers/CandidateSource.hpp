// CandidateSource.hpp — where the lookup picker's list comes from.
//
// The caller hands the picker a SQL text whose first column is the code and
// whose second is the name. The picker does not reach a database itself: it
// sends the text to the suite's application server, as the user the caller
// names, exactly as the module sends its own statements (GetDataSet with the
// user information and the parameter array), and reads the rows of the data
// packet that comes back. The server is the one the installation's client
// settings file names, so a picker always asks the same server as the module
// that called it.
//
// Failures (no server, a refused statement, a packet without the code
// column) throw with a sentence for the error box.
#pragma once

#include "hwt/remote/ClientDataSet.hpp"

#include <QString>
#include <string>
#include <vector>

namespace hwt::pickers {

struct ServerSettings {
    std::string address = "127.0.0.1";
    std::string guid;
    int port = 211;
};

// [ServerInformation] of c_dsbin/HWTClient.Ini below `installRoot`, with the
// defaults of the module's own data module for what is missing.
ServerSettings readServerSettings(const QString &installRoot);

struct CandidateQuery {
    QString userID;
    QString userName;
    QString sql;
    QString codeColumn;
};

struct Candidate {
    QString code;
    QString name;
};

// The rows of an opened data set as candidates. The code is the column
// named `codeColumn` (letter case aside: a PostgreSQL backend folds
// unquoted names), or the first column when the name is empty; the name is
// the first other column, or empty when there is none.
std::vector<Candidate> candidatesFromDataSet(hwt::remote::ClientDataSet &rows, const QString &codeColumn);

// Runs the query on the server and returns its candidates.
std::vector<Candidate> fetchCandidates(const ServerSettings &server, const CandidateQuery &query);

} // namespace hwt::pickers
