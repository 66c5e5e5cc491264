// Statements written for SQL Server, adapted to the database system that
// actually answers.
#pragma once
#include <cstdint>
#include <string>

namespace zel::db {

// For PostgreSQL (a dbms name containing "PostgreSQL"), each
// CONVERT(varchar(20),<column>,20) (the ODBC canonical date and time text
// "yyyy-mm-dd hh:mi:ss") becomes
// cast(to_char(<column>,'YYYY-MM-DD HH24:MI:SS') as varchar(20)): a text of
// a known width, as SQL Server's, which the driver can hand out in blocks.
// Any other statement, and every statement for any other system, is
// returned unchanged.
//
// "set transaction isolation level <level>", which holds for the session on
// SQL Server, becomes "set session characteristics as transaction isolation
// level <level>" for PostgreSQL, whose SET TRANSACTION holds for one
// transaction only.
std::string AdaptStatement(const std::string& statement, const std::string& dbmsName);

// The statement that makes a new session hand out and take texts in UTF-8,
// which the component converts to and from the ANSI code page codePage;
// "" when the system's driver converts to the client's code page by itself
// (SQL Server's).
std::string SessionSetUp(const std::string& dbmsName, uint32_t codePage);

}  // namespace zel::db
