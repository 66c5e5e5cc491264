// The data object of a world: plc.ini beside world.ini, section ReadData,
// one key per address text. Without the file there is no object; a missing
// address is a failed read.
#include "platform/plc.h"

#include "platform/posix/internal.h"

namespace zel::plc {

bool ReadData(const std::string& address, int32_t& value) {
  std::string file = posix::WorldFile("plc.ini"), text;
  if (file.empty() || !posix::ReadHostFile(file, text)) return false;
  posix::IniDoc doc;
  doc.Parse(text);
  std::string raw;
  if (!doc.Get("ReadData", address, raw)) return false;
  raw = TrimWhite(raw);
  if (raw.empty()) return false;
  size_t i = raw[0] == '-' ? 1 : 0;
  if (i >= raw.size() || raw[i] < '0' || raw[i] > '9') return false;
  long long v = LeadingNumber(raw.substr(i));
  value = static_cast<int32_t>(i ? -v : v);
  return true;
}

}  // namespace zel::plc
