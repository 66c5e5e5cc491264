// Statements written for SQL Server, adapted to the database system that
// actually answers.
#pragma once
#include <string>

namespace zel::db {

// For PostgreSQL (a dbms name containing "PostgreSQL"), each
// CONVERT(varchar(20),<column>,20) (the ODBC canonical date and time text
// "yyyy-mm-dd hh:mi:ss") becomes to_char(<column>,'YYYY-MM-DD HH24:MI:SS').
// Any other statement, and every statement for any other system, is
// returned unchanged.
std::string AdaptStatement(const std::string& statement, const std::string& dbmsName);

}  // namespace zel::db
