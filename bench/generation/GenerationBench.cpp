// GenerationBench.cpp — the roster generation on a company of 100,000
// employees, each with a schedule record for the month.
//
// Two measurements, each printed with its baseline from the same run:
//
//   steps  the schedule step and the status step in process, fed with
//          packets made here: their time against the bare loading of the
//          same packets into client data sets (what the steps add on top
//          of decoding);
//   click  btDataBringClick of a real window against a real application
//          server over a SQLite company file, against the sqlite3 command
//          line running the same three statements (rewritten for SQLite)
//          into /dev/null. Built only when the window and the server are.
//
// Usage: bench_generation [employees [steps|click]]   (default 100000, both)
#include "ScheduleFlags.hpp"

#include "hwt/remote/DataPacket.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

#ifdef HWT_BENCH_CLICK
int RunClickBench(int employees);
#endif

using namespace redo13;
using hwt::remote::ClientDataSet;
using hwt::remote::ColumnSpec;
using hwt::remote::DataPacketWriter;
using hwt::remote::FieldType;

namespace {

double Seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of three: the machine is shared, the minimum is the steadiest figure.
double Best(const std::function<void()> &work)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, Seconds(work));
    return best;
}

long PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

std::string Code(const char *prefix, int n, int width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%0*d", prefix, width, n);
    return text;
}

hwt::Variant Packet(const std::vector<std::string> &names, int rows,
                    const std::function<void(int row, std::vector<std::string> &cells)> &fill)
{
    std::vector<ColumnSpec> columns;
    for (const std::string &name : names)
        columns.push_back({name, FieldType::String, 0, 0});
    DataPacketWriter writer(std::move(columns));
    std::vector<std::string> cells(names.size());
    for (int r = 0; r < rows; ++r) {
        for (auto &c : cells)
            c.clear();
        fill(r, cells);
        for (const std::string &c : cells)
            writer.addText(c);
        writer.endRow();
    }
    return hwt::Variant::bytes(writer.finish());
}

void StepsBench(int employees)
{
    const QDate today(2026, 12, 8);
    std::vector<std::string> tdNames{"TD001", "TD002"};
    for (int i = 34; i <= 40; ++i)
        tdNames.push_back(Code("TD", i, 3));
    for (int day = 1; day <= 31; ++day)
        tdNames.push_back(DayColumnName(day).toStdString());
    // Employee numbers padded with a blank, as fixed-width columns deliver
    // them, so the trim has work to do.
    const hwt::Variant schedule = Packet(tdNames, employees, [](int r, std::vector<std::string> &c) {
        c[0] = Code("", r + 1, 6);
        c[0].push_back(' ');
        c[1] = "202612";
        for (int d = 0; d < 31; ++d)
            c[9 + d] = Code("S", (r + d) % 20 + 1, 2);
    });
    const hwt::Variant shifts = Packet({"MK001", "MK002", "MK027"}, 20, [](int r, std::vector<std::string> &c) {
        c[0] = Code("S", r + 1, 2);
        c[1] = "shift";
        c[2].assign(1, (r + 1) % 3 ? 'Y' : 'N');
    });
    std::vector<std::string> rosterNames;
    for (int i = 0; i <= 24; ++i)
        rosterNames.push_back("SI" + std::to_string(i));
    rosterNames.push_back("II");
    const hwt::Variant roster = Packet(rosterNames, employees, [](int r, std::vector<std::string> &c) {
        for (size_t i = 0; i < c.size(); ++i)
            c[i].assign("value").append(std::to_string(i));
        c[0] = Code("", r + 1, 6);
        c[18] = c[0];
    });

    ClientDataSet qevtd("cdsQEVTD"), tmp("cdsTmp"), resu("cdsResu1");
    const double load = Best([&] {
        qevtd.close();
        qevtd.appendData(schedule);
        tmp.close();
        tmp.appendData(shifts);
        resu.close();
        resu.appendData(roster);
        resu.setIndexFieldNames("SI0");
    });

    DataSetQuery query = [&](const QString &sql) { return sql.contains("QEVTD") ? schedule : shifts; };
    const double steps = Best([&] {
        LoadScheduleMonth(qevtd, tmp, "HWT01", today, query);
        resu.close();
        resu.appendData(roster);
        resu.setIndexFieldNames("SI0");
        resu.first();
        WriteScheduleStatus(resu, qevtd, today, {"上班", "休息"});
    });
    const double status = Best([&] { WriteScheduleStatus(resu, qevtd, today, {"上班", "休息"}); });

    std::printf("steps  employees %d\n", employees);
    std::printf("steps  load packets only (baseline)   %8.3f s\n", load);
    std::printf("steps  schedule + roster + status     %8.3f s   ratio %.2f\n", steps, steps / load);
    std::printf("steps  of which the status step       %8.3f s\n", status);
    std::printf("steps  peak memory                    %8ld MiB\n", PeakMiB());
}

} // namespace

int main(int argc, char **argv)
{
    const int employees = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (employees <= 0) {
        std::fprintf(stderr, "usage: %s [employees]\n", argv[0]);
        return 2;
    }
    const std::string only = argc > 2 ? argv[2] : "";
    if (only != "click")
        StepsBench(employees);
    if (only == "steps")
        return 0;
#ifdef HWT_BENCH_CLICK
    return RunClickBench(employees);
#else
    std::printf("click  not built (needs the window and the application server)\n");
    return 0;
#endif
}
