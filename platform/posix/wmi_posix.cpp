// WMI of a world: the network adapters of adapters.ini, seen through the
// classes Win32_NetworkAdapter and Win32_NetworkAdapterConfiguration.
//
// adapters.ini has one section per adapter, in the order WMI lists them:
//   Name                  hardware description (also Description)
//   NetConnectionID       connection name ("Local Area Connection")
//   Index                 adapter index (default: position in the file)
//   MACAddress, NetConnectionStatus
//   DHCPEnabled           1/0 (True/False)
//   IPAddress, IPSubnet, DefaultIPGateway, GatewayCostMetric,
//   DNSServerSearchOrder  lists, blank-separated
//   LeaseIPAddress, LeaseIPSubnet, LeaseDefaultIPGateway
//                         what a DHCP server hands out (EnableDHCP takes it)
//   FailMethods           test hook: "Method:<code>" entries, each used up
//                         by the next call of that method; a code below
//                         0x80000000 is the method's return value (nothing
//                         changes), a larger one fails the call itself
// A key that is missing or empty reads as null, as WMI gives empty lists.
// Method calls change the adapter and are recorded in log/commands.log.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/errors.h"
#include "platform/posix/internal.h"
#include "platform/system.h"
#include "platform/wmi.h"

namespace zel::wmi {

using namespace zel::posix;

namespace {

// Class names that queries accept, compared without case; they also begin each object's path.
const char kAdapterClass[] = "Win32_NetworkAdapter";
const char kConfigClass[] = "Win32_NetworkAdapterConfiguration";

// Keys of adapters.ini that hold lists.
bool IsListKey(const std::string& key) {
  // Only these five keys read as arrays from adapters.ini, and every other key is a scalar;
  // MakeObject reads the same five names into each configuration object.
  for (const char* k :
       {"IPAddress", "IPSubnet", "DefaultIPGateway", "GatewayCostMetric", "DNSServerSearchOrder"})
    if (EqualNoCase(key, k)) return true;
  return false;
}

// A missing world folder or an unreadable file gives an empty document, so a query then lists no
// adapters instead of failing. Callers hold the "adapters" WorldLock around this read.
IniDoc ReadAdapters() {
  IniDoc doc;
  std::string text;
  std::string file = WorldFile("adapters.ini");
  if (!file.empty() && ReadHostFile(file, text)) doc.Parse(text);
  return doc;
}

// The whole document replaces the file through a temporary file and a rename, so a reader sees
// either the old text or the new one. A failure sets the Windows last error and returns false.
bool WriteAdapters(const IniDoc& doc) {
  std::string file = WorldFile("adapters.ini");
  if (file.empty()) return Fail(kErrPathNotFound);
  if (!WriteHostFileAtomic(file, doc.Text())) return FailErrno();
  CountChange("wmi", file);
  return true;
}

// One adapter: its section in adapters.ini and the index that serves as DeviceID and appears in
// both kinds of object path.
struct Adapter {
  std::string section;
  std::string index;
};

// Sections come in file order, and one without Index gets the count of adapters listed before it,
// e.g. a third section without Index gets "2". Two sections can end up with the same index;
// CallMethod then takes the last of them.
std::vector<Adapter> ListAdapters(const IniDoc& doc) {
  std::vector<Adapter> list;
  for (const std::string& s : doc.Sections()) {
    std::string index = doc.Get(s, "Index");
    if (index.empty()) index = std::to_string(list.size());
    list.push_back({s, index});
  }
  return list;
}

Value Read(const IniDoc& doc, const std::string& section, const std::string& key) {
  std::string v = Utf8ToAnsi(doc.Get(section, key));
  if (TrimWhite(v).empty()) return Value::Null();
  if (IsListKey(key)) return Value::Array(SplitBlanks(v));
  return Value::Scalar(v);
}

// "1", "-1" and "true" in any case give "True"; every other text, "yes" included, gives "False".
std::string Boolean(const std::string& v) {
  return v == "1" || v == "-1" || EqualNoCase(v, "true") ? "True" : "False";
}

// Builds an object of either class from the same section. Both share Index, Description (taken
// from Name) and MACAddress. With config false the path keys a Win32_NetworkAdapter by a quoted
// DeviceID; otherwise it keys the configuration by an unquoted Index, the only form CallMethod
// accepts.
Object MakeObject(const IniDoc& doc, const Adapter& a, bool config) {
  Object o;
  Value name = Read(doc, a.section, "Name");
  o.props["Index"] = Value::Scalar(a.index);
  o.props["Description"] = name;
  o.props["MACAddress"] = Read(doc, a.section, "MACAddress");
  if (!config) {
    o.path = std::string(kAdapterClass) + ".DeviceID=\"" + a.index + "\"";
    o.props["DeviceID"] = Value::Scalar(a.index);
    o.props["Name"] = name;
    o.props["NetConnectionID"] = Read(doc, a.section, "NetConnectionID");
    o.props["NetConnectionStatus"] = Read(doc, a.section, "NetConnectionStatus");
    return o;
  }
  o.path = std::string(kConfigClass) + ".Index=" + a.index;
  Value dhcp = Read(doc, a.section, "DHCPEnabled");
  // DHCPEnabled is not a list key, so a non-null value holds exactly one item, which becomes
  // "True" or "False".
  if (!dhcp.null) dhcp.items[0] = Boolean(dhcp.items[0]);
  o.props["DHCPEnabled"] = dhcp;
  // IPEnabled is reported as "True" for every adapter, whatever the file holds.
  o.props["IPEnabled"] = Value::Scalar("True");
  for (const char* k :
       {"IPAddress", "IPSubnet", "DefaultIPGateway", "GatewayCostMetric", "DNSServerSearchOrder"})
    o.props[k] = Read(doc, a.section, k);
  std::string host;
  sys::GetComputerName(host);
  // DNSHostName is the world's computer name, not a key of adapters.ini.
  o.props["DNSHostName"] = Value::Scalar(host);
  return o;
}

// ---- WQL: SELECT * FROM <class> [WHERE <p> IS [NOT] NULL | <p> = <literal> [AND ...]]

struct Token {
  enum Kind { Word, Number, String, Symbol } kind;
  std::string text;
};

// Splits a WQL string into tokens and returns false on an unterminated quote or on any character
// other than blanks, letters, digits, '_', '-', quotes, '*' and '='. A quoted string may use
// either quote kind, ends at the next quote of the same kind, has no escapes, and keeps only its
// inside.
bool Tokenize(const std::string& q, std::vector<Token>& tokens) {
  size_t i = 0;
  while (i < q.size()) {
    char c = q[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t s = i;
      while (i < q.size() && (std::isalnum(static_cast<unsigned char>(q[i])) || q[i] == '_')) ++i;
      tokens.push_back({Token::Word, q.substr(s, i - s)});
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
      size_t s = i++;
      while (i < q.size() && std::isdigit(static_cast<unsigned char>(q[i]))) ++i;
      tokens.push_back({Token::Number, q.substr(s, i - s)});
    } else if (c == '\'' || c == '"') {
      size_t close = q.find(c, i + 1);
      if (close == std::string::npos) return false;
      tokens.push_back({Token::String, q.substr(i + 1, close - i - 1)});
      i = close + 1;
    } else if (c == '*' || c == '=') {
      tokens.push_back({Token::Symbol, std::string(1, c)});
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

// One WHERE test; literal is used only by Equals.
struct Condition {
  std::string prop;
  enum { IsNull, IsNotNull, Equals } test;
  std::string literal;
};

struct Select {
  std::string className;
  std::vector<Condition> where;
};

// Accepts only "SELECT * FROM class", optionally followed by WHERE and conditions joined by AND.
// OR, parentheses, property lists and any comparison but '=' return false. Keywords match without
// case, while class and property names are kept as written.
bool ParseSelect(const std::string& wql, Select& sel) {
  std::vector<Token> t;
  if (!Tokenize(wql, t)) return false;
  auto word = [&](size_t i, const char* w) {
    return i < t.size() && t[i].kind == Token::Word && EqualNoCase(t[i].text, w);
  };
  if (t.size() < 4 || !word(0, "SELECT") || t[1].text != "*" || !word(2, "FROM") ||
      t[3].kind != Token::Word)
    return false;
  sel.className = t[3].text;
  size_t i = 4;
  if (i == t.size()) return true;
  if (!word(i++, "WHERE")) return false;
  for (;;) {
    if (i >= t.size() || t[i].kind != Token::Word) return false;
    // Each condition starts as Equals and turns into IsNull or IsNotNull when IS follows the
    // property.
    Condition c{t[i++].text, Condition::Equals, ""};
    if (word(i, "IS")) {
      ++i;
      c.test = Condition::IsNull;
      if (word(i, "NOT")) {
        ++i;
        c.test = Condition::IsNotNull;
      }
      if (!word(i++, "NULL")) return false;
    } else {
      if (i >= t.size() || t[i].text != "=" || t[i].kind != Token::Symbol) return false;
      ++i;
      // The literal has to be a String or Number token, so "Index = 3" and "Index = '3'" both give
      // "3", while "Name = Foo" fails.
      if (i >= t.size() || t[i].kind == Token::Symbol || t[i].kind == Token::Word) return false;
      c.literal = t[i++].text;
    }
    sel.where.push_back(c);
    if (i == t.size()) return true;
    if (!word(i++, "AND")) return false;
  }
}

// -1 when the condition names a property the class lacks.
int Matches(const Object& o, const Condition& c) {
  auto it = o.props.find(c.prop);
  // A property the object lacks gives -1, which Query turns into a failure of the whole query, not
  // a mere non-match.
  if (it == o.props.end()) return -1;
  const Value& v = it->second;
  switch (c.test) {
    case Condition::IsNull:
      return v.null;
    case Condition::IsNotNull:
      return !v.null;
    case Condition::Equals:
      // Equals never matches null or array values, so list properties such as IPAddress can only
      // be tested with IS [NOT] NULL. Scalars compare without case.
      return !v.null && !v.array && EqualNoCase(v.items[0], c.literal);
  }
  return 0;
}

// ---- methods

std::string Show(const Value& v) {
  if (v.null) return "null";
  std::string s;
  for (const std::string& i : v.items) s += (s.empty() ? "" : ",") + i;
  return v.array ? "{" + s + "}" : s;
}

std::vector<std::string> Items(const Values& args, const char* name) {
  auto it = args.find(name);
  // A missing or null argument gives an empty list, which each method takes as "no entries".
  return it == args.end() || it->second.null ? std::vector<std::string>() : it->second.items;
}

// An empty list passes, which lets SetDNS clear the server list.
bool AllIPv4(const std::vector<std::string>& list) {
  uint32_t a;
  for (const std::string& s : list)
    if (!ParseIPv4(s, a)) return false;
  return true;
}

bool ValidMask(const std::string& s) {
  uint32_t m;
  if (!ParseIPv4(s, m) || m == 0) return false;
  // ~m & (~m + 1) is zero only when ~m is a run of low one bits: ~m = 0xFF gives 0xFF & 0x100 = 0,
  // while ~m = 0x00FF00FF gives 0x00FF00FF & 0x00FF0100 = 0x00FF0000. A zero mask is turned away
  // just before this.
  return (~m & (~m + 1)) == 0;  // ones, then only zeros
}

std::string Join(const std::vector<std::string>& list) {
  std::string s;
  for (const std::string& i : list) s += (s.empty() ? "" : " ") + i;
  return s;
}

void SetList(IniDoc& doc, const std::string& section, const char* key,
             const std::vector<std::string>& list) {
  // An empty list removes the key rather than writing "key=", so Read later gives null for it,
  // just as for a blank value.
  if (list.empty())
    doc.Remove(section, key);
  else
    doc.Set(section, key, Join(list));
}

// The next FailMethods entry for method, used up; nullopt when none.
std::optional<uint32_t> TakeFailure(IniDoc& doc, const std::string& section,
                                    const std::string& method) {
  // Entries are blank-separated "Method:code" texts. The first entry for this method, compared
  // without case, is taken out and the rest written back into the document, so "SetGateways:71
  // SetGateways:0x80000001" governs the next two SetGateways calls in that order.
  std::vector<std::string> entries = SplitBlanks(doc.Get(section, "FailMethods"));
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t colon = entries[i].find(':');
    if (colon == std::string::npos || !EqualNoCase(entries[i].substr(0, colon), method)) continue;
    // Base 0 takes decimal, 0x hex and leading-0 octal; a code that is not a number reads as 0, a
    // successful return value.
    uint32_t code = static_cast<uint32_t>(std::strtoul(entries[i].c_str() + colon + 1, nullptr, 0));
    entries.erase(entries.begin() + static_cast<long>(i));
    SetList(doc, section, "FailMethods", entries);
    return code;
  }
  return std::nullopt;
}

// Return values of Win32_NetworkAdapterConfiguration's methods.
enum : long {
  kOk = 0,
  kInvalidSubnetMask = 66,
  kInvalidInput = 68,
  kTooManyGateways = 69,
  kInvalidAddress = 70,
  kInvalidGateway = 71,
};

long EnableDHCP(IniDoc& doc, const std::string& s) {
  doc.Set(s, "DHCPEnabled", "1");
  std::string ip = doc.Get(s, "LeaseIPAddress"), mask = doc.Get(s, "LeaseIPSubnet");
  doc.Set(s, "IPAddress", ip.empty() ? "0.0.0.0" : ip);
  doc.Set(s, "IPSubnet", mask.empty() ? "0.0.0.0" : mask);
  SetList(doc, s, "DefaultIPGateway", SplitBlanks(doc.Get(s, "LeaseDefaultIPGateway")));
  doc.Remove(s, "GatewayCostMetric");
  return kOk;
}

long SetDNS(IniDoc& doc, const std::string& s, const Values& args) {
  std::vector<std::string> servers = Items(args, "DNSServerSearchOrder");
  // Any entry that is not IPv4 refuses the whole call with nothing changed.
  if (!AllIPv4(servers)) return kInvalidAddress;
  SetList(doc, s, "DNSServerSearchOrder", servers);
  return kOk;
}

// Checks run in this order, so an empty address list reports kInvalidAddress before a missing mask
// is noticed. Each address needs a valid mask at the same position: two addresses with one mask
// give kInvalidInput. On success DHCP is off, while gateways and DNS stay as they were.
long EnableStatic(IniDoc& doc, const std::string& s, const Values& args) {
  std::vector<std::string> ips = Items(args, "IPAddress"), masks = Items(args, "SubnetMask");
  if (ips.empty() || !AllIPv4(ips)) return kInvalidAddress;
  if (masks.empty()) return kInvalidSubnetMask;
  if (masks.size() != ips.size()) return kInvalidInput;
  for (const std::string& m : masks)
    if (!ValidMask(m)) return kInvalidSubnetMask;
  doc.Set(s, "DHCPEnabled", "0");
  SetList(doc, s, "IPAddress", ips);
  SetList(doc, s, "IPSubnet", masks);
  return kOk;
}

long SetGateways(IniDoc& doc, const std::string& s, const Values& args) {
  std::vector<std::string> gateways = Items(args, "DefaultIPGateway");
  std::vector<std::string> metrics = Items(args, "GatewayCostMetric");
  // More than five gateways is refused before any address is checked.
  if (gateways.size() > 5) return kTooManyGateways;
  if (!AllIPv4(gateways)) return kInvalidGateway;
  std::vector<std::string> cost;
  for (size_t i = 0; i < gateways.size(); ++i) {
    // Metrics pair with gateways by position, and missing ones repeat the last metric given, or 1
    // when none is given: gateways a, b, c with metrics {5} get 5, 5, 5.
    std::string m = i < metrics.size() ? metrics[i] : metrics.empty() ? "1" : metrics.back();
    long long n = LeadingNumber(m);
    // A metric outside 1..9999 refuses the whole call before anything is stored.
    if (n < 1 || n > 9999) return kInvalidInput;
    cost.push_back(std::to_string(n));
  }
  // An empty gateway list removes both keys.
  SetList(doc, s, "DefaultIPGateway", gateways);
  SetList(doc, s, "GatewayCostMetric", cost);
  return kOk;
}

// One log line per call: local time, process id, object path, method, the arguments as name=value
// in the order the Values container yields them, and the outcome, either a return value or "error
// 0x...".
void Record(const std::string& path, const std::string& method, const Values& args,
            const std::string& outcome) {
  std::string list;
  for (const auto& [name, value] : args)
    list += (list.empty() ? "" : ", ") + name + "=" + Show(value);
  AppendWorldLog("commands.log", sys::LocalTimeStamp() + " [pid " + std::to_string(::getpid()) +
                                     "] wmi " + path + " " + method + "(" + AnsiToUtf8(list) +
                                     ") -> " + outcome);
}

std::string Hex(uint32_t code) {
  char buffer[16];
  // Always eight hex digits, e.g. 66 becomes "0x00000042".
  std::snprintf(buffer, sizeof buffer, "0x%08x", code);
  return buffer;
}

}  // namespace

// The result is emptied first and stays empty on every failure. On success the last error is set
// to 0, even when nothing matched.
bool Query(const std::string& wql, std::vector<Object>& objects) {
  objects.clear();
  Select sel;
  if (!ParseSelect(wql, sel)) return Fail(kWbemInvalidQuery);
  bool config = EqualNoCase(sel.className, kConfigClass);
  if (!config && !EqualNoCase(sel.className, kAdapterClass)) return Fail(kWbemInvalidClass);
  IniDoc doc;
  {
    // The lock covers only the read; the objects are built and filtered from this snapshot after
    // it is released.
    WorldLock lock("adapters");
    doc = ReadAdapters();
  }
  for (const Adapter& a : ListAdapters(doc)) {
    Object o = MakeObject(doc, a, config);
    bool take = true;
    // Every condition has to hold. A condition on a missing property fails the query even after an
    // earlier condition already rejected this object.
    for (const Condition& c : sel.where) {
      int m = Matches(o, c);
      if (m < 0) {
        objects.clear();
        return Fail(kWbemInvalidQuery);
      }
      take = take && m == 1;
    }
    if (take) objects.push_back(std::move(o));
  }
  SetLastErrorCode(0);
  return true;
}

bool CallMethod(const std::string& objectPath, const std::string& method, const Values& args,
                long& result) {
  // The result stays 0 for every call that fails before a method runs.
  result = 0;
  // The object path must begin with this text in any case, and the rest is compared exactly with
  // each adapter's index, so "Index=03" does not find index 3.
  std::string prefix = std::string(kConfigClass) + ".Index=";
  if (!StartsWithNoCase(objectPath, prefix)) {
    Record(objectPath, method, args, "error " + Hex(kWbemNotFound));
    return Fail(kWbemNotFound);
  }
  std::string index = objectPath.substr(prefix.size());
  // The lock lasts until return, so the read, the change, the write and the log line of this call
  // do not interleave with another holder of "adapters".
  WorldLock lock("adapters");
  IniDoc doc = ReadAdapters();
  std::string section;
  for (const Adapter& a : ListAdapters(doc))
    if (a.index == index) section = a.section;
  uint32_t error = 0;
  if (section.empty()) {
    error = kWbemNotFound;
  } else if (std::optional<uint32_t> fail = TakeFailure(doc, section, method)) {
    if (!WriteAdapters(doc)) return false;
    // Codes from 0x80000000 up fail the call and become the last error. Smaller ones are returned
    // as the method's result with the adapter untouched, e.g. "EnableStatic:66" makes the call
    // return 66.
    if (*fail >= 0x80000000u)
      error = *fail;
    else
      result = static_cast<long>(*fail);
  } else if (EqualNoCase(method, "EnableDHCP")) {
    result = EnableDHCP(doc, section);
  } else if (EqualNoCase(method, "SetDNSServerSearchOrder")) {
    result = SetDNS(doc, section, args);
  } else if (EqualNoCase(method, "EnableStatic")) {
    result = EnableStatic(doc, section, args);
  } else if (EqualNoCase(method, "SetGateways")) {
    result = SetGateways(doc, section, args);
  } else {
    error = kWbemInvalidMethod;
  }
  if (error != 0) {
    // Failed calls are logged with their code as well.
    Record(objectPath, method, args, "error " + Hex(error));
    return Fail(error);
  }
  // A refused call leaves the adapter as it was.
  if (result == kOk && !WriteAdapters(doc)) return false;
  // Refused calls and injected non-zero results still succeed as calls and are logged with their
  // return value; only a zero result writes the document.
  Record(objectPath, method, args, std::to_string(result));
  SetLastErrorCode(0);
  return true;
}

}  // namespace zel::wmi
