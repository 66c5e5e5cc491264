/*
 * Decides whether a system transfer may start and, if not, why. PreflightRefusal checks these in
 * turn: the install type range, the form of the control address, forbidden characters in the panel
 * path, whether the panel can be reached and whether the delivery holds TransferSystem.ini (both
 * skipped for a local run), and last the delivery's contents. It returns the first reason as text,
 * or "" to go on. The contents check gathers every missing relative path rather than stopping at
 * the first, so one refusal names all the gaps at once.
 */
#include "systemtransfer/preflight.h"

#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folder_lists.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/settings.h"
#include "systemtransfer/runtime_file_set.h"
#include "systemtransfer/transfer_system.h"

namespace zel {

namespace {

// A bus address: digits, with at most one decimal point.
bool IsNumber(const std::string& text) {
  bool digit = false, point = false;
  for (char c : TrimWhite(text)) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c == '.' && !point)
      point = true;
    else
      return false;
  }
  // At least one digit is needed: "." alone is refused, "12.5" passes, and "1.2.3" fails on its
  // second point.
  return digit;
}

bool IsIpv4(const std::string& text) {
  std::vector<std::string> parts = Split(TrimWhite(text), '.');
  if (parts.size() != 4) return false;
  for (const std::string& p : parts) {
    if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    // stoi only sees one to three plain digits here, because the line above has already refused
    // anything else.
    if (std::stoi(p) > 255) return false;
  }
  return true;
}

// What the type needs from the delivery and the delivery lacks.
std::vector<std::string> MissingFromDelivery(const std::string& R, int32_t installType) {
  // R must end with a backslash, since every check appends a relative path to it directly. Each
  // result entry is such a relative path, sometimes followed by a note in parentheses.
  std::vector<std::string> missing;
  auto need = [&](const std::string& rel) {
    if (!files::FileExists(R + rel)) missing.push_back(rel);
  };
  need("oem\\panmain.exe");
  // The connection files of the panel type: what the control address is
  // written into on the panel.
  if (installType != kTypeUpdate)
    for (size_t i = 0; i < kRuntimeFileSetSize; ++i) {
      const RuntimeFileEntry& e = kRuntimeFileSet[i];
      if (e.group != kConnectionFiles || e.kind != RuntimeEntryKind::File) continue;
      // An entry's types string lists install type codes as digit characters, so type 1 matches
      // "13" and type 4 matches "04". Pattern rows such as *.nsk were skipped above, because only
      // plain files are tested for existence.
      if (std::string(e.types).find(static_cast<char>('0' + installType)) == std::string::npos) continue;
      std::string rel = std::string(e.source) + "\\" + e.name;
      // Connection sources such as netnames.nc appear twice in the table, once for each staged
      // name. A source already reported missing is therefore not reported again.
      bool listed = false;
      for (const std::string& m : missing) listed = listed || EqualNoCase(m, rel);
      if (!listed) need(rel);
    }
  if (!files::FolderExists(R + "brevant") || !HoldsAFile(R + "brevant")) missing.push_back("brevant\\ (the tree)");
  // The packages the delivery's own choice names.
  const std::string choice = R + "Install\\install.ini";
  std::vector<std::string> keys;
  std::string out;
  // The section is read with no key and the result is split on NUL characters, so out is taken as
  // the section's key names. A package counts as chosen only when its value is exactly "1".
  profile::GetString("Package", std::nullopt, "", out, 32767, choice);
  for (const std::string& key : Split(out, '\0')) {
    if (key.empty() || ReadIni("Package", key, "", choice) != "1") continue;
    if (!files::FolderExists(R + "Install\\" + key))
      missing.push_back("Install\\" + key + " (a package that Install\\install.ini chooses)");
  }
  return missing;
}

}  // namespace

bool InstallTypeFromField(const std::string& field, int32_t& code) {
  std::string t = field;
  size_t start = t.find_first_not_of(' ');
  // The first non-blank character must be a digit, so "-1", "x" and a blank field are refused
  // before LeadingNumber runs. The number is then kept only if it lies in 0 to 6.
  if (start == std::string::npos || t[start] < '0' || t[start] > '9') return false;
  long long n = LeadingNumber(t);
  if (n < 0 || n > 6) return false;
  code = static_cast<int32_t>(n);
  return true;
}

bool ControlAddressFits(const std::string& address, bool qz) {
  return IsNumber(address) || (qz && IsIpv4(address));
}

std::string PreflightRefusal(const std::string& R, const std::string& targetRoot, int32_t installType,
                             bool qz, bool localRun, const std::string& controlAddress) {
  if (installType < 0 || installType > 4)
    return "The install type " + std::to_string(installType) + " is not one of 0 to 6";
  // An empty address passes: the caller then leaves the connection files unpatched.
  if (!controlAddress.empty() && !ControlAddressFits(controlAddress, qz))
    return "The control address \"" + controlAddress + "\" is not a number" +
           (qz ? " nor an IPv4 address" : "");
  // The panel's path goes into the add-on set-up tool's command line.
  if (targetRoot.find_first_of("\"<>*?") != std::string::npos)
    return "The panel name in " + targetRoot + " is not valid";
  // targetRoot ends with a backslash, so the folder is tried first without it and then as given.
  // OrDefault supplies false as the fallback for the probe.
  if (!localRun && !OrDefault(false, [&] {
        return files::FolderExists(targetRoot.substr(0, targetRoot.size() - 1)) ||
               files::FolderExists(targetRoot);
      }))
    return "The panel cannot be reached at " + targetRoot.substr(0, targetRoot.size() - 1);
  if (!localRun && !files::FileExists(R + "TransferSystem.ini"))
    return "TransferSystem.ini is missing in the runtime folder " + R +
           ": the project of the transfer is unknown";
  // If the contents check cannot run, OrDefault's fallback reports the delivery as one placeholder
  // entry instead of an empty list.
  std::vector<std::string> missing = OrDefault(std::vector<std::string>{"(the folder cannot be read)"},
                                               [&] { return MissingFromDelivery(R, installType); });
  if (missing.empty()) return "";
  std::string text = "The runtime folder " + R + " lacks what the transfer stages: ";
  for (size_t i = 0; i < missing.size(); ++i) text += (i ? ", " : "") + missing[i];
  return text;
}

}  // namespace zel
