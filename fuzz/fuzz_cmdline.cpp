// Every command-line form parser on arbitrary text: no crash, and the
// parsed fields never lose their separators' meaning.
#include <cstddef>
#include <cstdint>
#include <string>

#include "main/cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  if (auto net = zel::ParseNetToolForm(line)) {
    if (net->fields.empty()) __builtin_trap();
    for (const std::string& f : net->fields)
      if (f.find('"') != std::string::npos || f.find('|') != std::string::npos) __builtin_trap();
  }
  zel::ParseTaskStopForm(line);
  std::string t = zel::DropOuterQuotes(line);
  if (auto cmd = zel::ParseConfigMode(t)) {
    for (size_t i = 0; i < 8; ++i) cmd->Field(i);
  }
  return 0;
}
