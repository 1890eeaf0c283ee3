// CandidateSource.cpp — the lookup list from the application server.
#include "CandidateSource.hpp"

#include "hwt/Profile.hpp"
#include "hwt/Variant.hpp"
#include "hwt/remote/SocketConnection.hpp"

#include <QDir>
#include <stdexcept>

namespace hwt::pickers {
namespace {

// The statement kind the module sends with its own queries; the server
// gives the picker's statement the same treatment.
constexpr int32_t kStatementKind = 1;

// QString::toStdString gives the text as UTF-8.
std::string utf8(const QString &text) { return text.toStdString(); }

} // namespace

ServerSettings readServerSettings(const QString &installRoot)
{
    const QString path = QDir(installRoot).filePath(QStringLiteral("c_dsbin/HWTClient.Ini"));
    const auto ini = hwt::profile::ProfileFile::open(path.toStdString());
    // Each key that is missing keeps the struct's default, passed as that read's fallback.
    ServerSettings settings;
    settings.address = ini.readString("ServerInformation", "ComputerName", settings.address);
    settings.guid = ini.readString("ServerInformation", "ServerGUID", settings.guid);
    settings.port = ini.readInteger("ServerInformation", "ServerPort", settings.port);
    return settings;
}

std::vector<Candidate> candidatesFromDataSet(hwt::remote::ClientDataSet &rows, const QString &codeColumn)
{
    const auto &fields = rows.fieldDefs();
    if (fields.empty()) throw std::runtime_error("The lookup statement returned no columns.");

    // An empty codeColumn picks the first column; otherwise the search below matches names letter
    // case aside, and no match throws.
    int codeAt = codeColumn.isEmpty() ? 0 : -1;
    for (int i = 0; codeAt < 0 && i < int(fields.size()); ++i) {
        if (QString::fromStdString(fields[i].name).compare(codeColumn, Qt::CaseInsensitive) == 0) codeAt = i;
    }
    if (codeAt < 0)
        throw std::runtime_error("The lookup statement returned no column named " + utf8(codeColumn) + ".");
    // The name is the first column other than the code: for columns (NAME, CODE) and codeColumn
    // "code", codeAt is 1 and nameAt 0; a single column leaves nameAt at -1 and every name empty.
    int nameAt = -1;
    for (int i = 0; nameAt < 0 && i < int(fields.size()); ++i) {
        if (i != codeAt) nameAt = i;
    }

    std::vector<Candidate> candidates;
    candidates.reserve(size_t(rows.recordCount()));
    // Walks the rows from the first, one candidate per row, in the order the server sent them.
    for (rows.first(); !rows.eof(); rows.next()) {
        Candidate c;
        c.code = QString::fromStdString(rows.field(codeAt).asString());
        if (nameAt >= 0) c.name = QString::fromStdString(rows.field(nameAt).asString());
        candidates.push_back(std::move(c));
    }
    return candidates;
}

std::vector<Candidate> fetchCandidates(const ServerSettings &server, const CandidateQuery &query)
{
    hwt::remote::SocketConnection connection;
    connection.setAddress(server.address);
    connection.setPort(server.port);
    connection.setServerGUID(server.guid);

    // The user information carries the ID, the name and an empty third element; the parameters
    // carry the ID, the statement kind and the SQL text, followed by two empty elements.
    hwt::Variant userInformation = hwt::Variant::arrayOf({utf8(query.userID), utf8(query.userName), ""});
    hwt::Variant parameters =
        hwt::Variant::arrayOf({utf8(query.userID), kStatementKind, utf8(query.sql), "", ""});
    hwt::Variant data;
    hwt::Variant further;
    connection.setConnected(true);
    // data and further are passed by address for the call to fill; the connection is open only
    // around this one call.
    connection.appServer().invoke("GetDataSet", {&userInformation, &parameters, &data, &further});
    connection.setConnected(false);

    // Anything other than a byte packet in data means no rows can be read, which is reported
    // rather than shown as an empty list.
    if (!data.isBytes()) throw std::runtime_error("The application server returned no rows for the lookup list.");
    hwt::remote::ClientDataSet rows("FindWindow");
    rows.appendData(data);
    return candidatesFromDataSet(rows, query.codeColumn);
}

} // namespace hwt::pickers
