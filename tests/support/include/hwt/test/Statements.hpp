// Statements.hpp — the roster statement as the module builds it (item 0 of
// the personnel attribute), for the tests and benchmarks that send it to a
// real application server. One text, so a change to the module's select
// list is made once for every fixture that imitates it.
#pragma once

#include <string>

namespace hwt::test {

// The select list and joins over database `db`; `tail` follows the last
// join as it is (the WHERE and ORDER BY clauses, with their spacing).
inline std::string rosterSql(const std::string &db, const std::string &tail)
{
    return "SELECT MH001 AS SI0,MH002 AS SI1,CASE WHEN MH003='M' THEN '男' ELSE '女' END AS SI2"
           ",MH004 AS SI8,MH005 AS SI9,MH006 AS SI5,MH007 AS SI11"
           ",A.MA002 AS SI3,MD002 AS SI4,MB002 AS SI7,MH015 AS SI10"
           ",MH011 AS SI6,MH018 AS SI19,MH022 AS SI12,MG002 AS SI13"
           ",case MH032 WHEN 'N' then '否' else '是' end as SI14"
           ",case MH033 WHEN 'T' then '试用' when 'D' then '正式' else '其他' end as SI15"
           ",case MH032 WHEN 'N' then '无' else '有' end as SI16"
           ",MH001 as SI17,MH028 AS SI20"
           ",case MJ005 when '1' then '甲' when '2' then '乙' when '4' then '丁' WHEN '5' THEN '戊' ELSE ''  end AS SI21,MJ006 AS SI22"
           ",B.MA002 AS SI18,C.MA002 AS SI23"
           ",ISNULL((SELECT MJ005 FROM " + db + ".dbo.PALMJ WHERE MJ001=MH001 AND MJ007<>'V'),0) AS II"
           ",MH035 as SI24"
           " FROM " + db + ".dbo.PALMH "
           " LEFT JOIN " + db + ".dbo.ADMMA A ON A.MA001=MH013 "
           " LEFT JOIN " + db + ".dbo.ADMMA B ON B.MA001=A.MA010 "
           " LEFT JOIN " + db + ".dbo.ADMMA C ON C.MA001=B.MA006 "
           " LEFT JOIN " + db + ".dbo.PALMD ON MD001=MH014 "
           " LEFT JOIN " + db + ".dbo.PALMB ON MB001=MH009 "
           " LEFT JOIN " + db + ".dbo.PALMG ON MG001=MH029 "
           " left join " + db + ".dbo.PALMJ ON MJ001=MH001 " + tail;
}

} // namespace hwt::test
