/*
 * Rewrites SQL Server statements for PostgreSQL with a case-insensitive text scan. SessionSetUp
 * and AdaptStatement both first test whether the dbms name contains "PostgreSQL", and otherwise
 * leave things as they are. AdaptStatement tries the isolation-level prefix once, at the very
 * start. Failing that, it walks from one "convert" to the next, rewriting each one that
 * MatchConvert accepts and copying everything else through.
 */
#include "database/dialect.h"

#include <cctype>

#include "platform/text.h"

namespace zel::db {

namespace {

// These are the characters a plain, qualified or quoted column name may hold. Before a "convert",
// they also mark it as the tail of a longer identifier.
bool IsNamePart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '[' ||
         c == ']' || c == '"';
}

void SkipBlanks(const std::string& s, size_t& i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
}

bool Expect(const std::string& s, size_t& i, const std::string& word) {
  SkipBlanks(s, i);
  // After SkipBlanks, i is at most s.size(), so the subtraction cannot wrap. A word running past
  // the end fails. On failure, i has still moved past the blanks.
  if (s.size() - i < word.size() || !EqualNoCase(s.substr(i, word.size()), word)) return false;
  i += word.size();
  return true;
}

// At s[at] a CONVERT(varchar(20),<column>,20)? Its column and end.
bool MatchConvert(const std::string& s, size_t at, std::string& column, size_t& end) {
  // In "myconvert(", the "convert" belongs to another name and is not rewritten.
  if (at > 0 && IsNamePart(s[at - 1])) return false;
  size_t i = at;
  if (!Expect(s, i, "convert") || !Expect(s, i, "(") || !Expect(s, i, "varchar") ||
      !Expect(s, i, "(") || !Expect(s, i, "20") || !Expect(s, i, ")") || !Expect(s, i, ","))
    return false;
  SkipBlanks(s, i);
  size_t begin = i;
  while (i < s.size() && IsNamePart(s[i])) ++i;
  if (i == begin) return false;
  column = s.substr(begin, i - begin);
  if (!Expect(s, i, ",") || !Expect(s, i, "20")) return false;
  if (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) return false;  // 200, 201...
  if (!Expect(s, i, ")")) return false;
  end = i;
  return true;
}

bool IsPostgreSql(const std::string& dbmsName) {
  return FindNoCase(dbmsName, "PostgreSQL") != std::string::npos;
}

}  // namespace

// The code page plays no part in the statement; only the dbms name decides it.
std::string SessionSetUp(const std::string& dbmsName, uint32_t) {
  if (!IsPostgreSql(dbmsName)) return "";
  return "set client_encoding to 'UTF8'";
}

std::string AdaptStatement(const std::string& statement, const std::string& dbmsName) {
  if (!IsPostgreSql(dbmsName)) return statement;
  {
    size_t i = 0;
    // The rest keeps its leading blank: "SET TRANSACTION ISOLATION LEVEL read committed" gives
    // "...isolation level read committed". No CONVERT rewriting is done on such a statement.
    if (Expect(statement, i, "set") && Expect(statement, i, "transaction") &&
        Expect(statement, i, "isolation") && Expect(statement, i, "level"))
      return "set session characteristics as transaction isolation level" + statement.substr(i);
  }
  std::string out;
  size_t i = 0;
  while (i < statement.size()) {
    size_t at = FindNoCase(statement, "convert", i);
    std::string column;
    size_t end = 0;
    if (at == std::string::npos) {
      out += statement.substr(i);
      break;
    }
    // "CONVERT(varchar(20), t.Zeit ,20)" gives "cast(to_char(t.Zeit,'YYYY-MM-DD HH24:MI:SS') as
    // varchar(20))". Blanks around the column are dropped.
    if (MatchConvert(statement, at, column, end)) {
      out += statement.substr(i, at - i) + "cast(to_char(" + column +
             ",'YYYY-MM-DD HH24:MI:SS') as varchar(20))";
      i = end;
    } else {
      // An unmatched "convert" is copied as is, and the search resumes after its 7 letters so the
      // same place is not found again.
      out += statement.substr(i, at + 7 - i);
      i = at + 7;
    }
  }
  return out;
}

}  // namespace zel::db
