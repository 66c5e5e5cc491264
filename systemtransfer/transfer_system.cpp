// TransferSystemEx and SetControlAddress: the runtime system of one install
// type staged on a panel, the control address patched into its connection
// files, and the job file written last.
#include "systemtransfer/transfer_system.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "platform/profile.h"
#include "platform/scripthost.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/manifest.h"
#include "startup/settings.h"
#include "systemtransfer/addon.h"
#include "systemtransfer/preflight.h"

namespace zel {

namespace {

// Names the procedure in step logging and heads every error report that TransferSystemEx makes.
const char kLabel[] = "CopyJobs.TransferSystemEx";

// Ties an install type code to the text id and fallback title that Txt uses for the progress form
// heading.
struct InstallTypeRow {
  int32_t code;
  int textId;
  const char* title;
};

// The table holds the QZ codes as well as the base codes, because step 50 looks up the title
// before a QZ code is mapped to Q6 or NC.
const InstallTypeRow kInstallTypes[] = {
    {kTypeQ6, 991, "System transfer Q6"},       {kTypeNC, 992, "System transfer NC"},
    {kTypeUpdate, 990, "System transfer UPDATE"}, {kTypeVX, 1013, "System transfer VX"},
    {kTypeSlot, 1014, "System transfer Slot"},  {kTypeQ6QZ, 1201, "System transfer Q6 QZ"},
    {kTypeNCQZ, 1202, "System transfer NC QZ"},
};

// The leading number of the address, rounded to a whole number as the
// conversion of the forms' language rounds (halves to even).
long long AddressNumber(const std::string& address) {
  std::string t = TrimWhite(address);
  size_t end = 0;
  while (end < t.size() && ((t[end] >= '0' && t[end] <= '9') || t[end] == '.')) ++end;
  if (end == 0) return 0;
  return static_cast<long long>(std::nearbyint(std::strtod(t.substr(0, end).c_str(), nullptr)));
}

// The result always has at least two upper-case digits: 12 gives "0C", 255 gives "FF" and 300
// gives "12C".
std::string HexUpper(long long value) {
  static const char kDigits[] = "0123456789ABCDEF";
  unsigned long long v = static_cast<unsigned long long>(value);
  std::string out;
  do {
    out.insert(out.begin(), kDigits[v % 16]);
    v /= 16;
  } while (v);
  if (out.size() == 1) out.insert(out.begin(), '0');
  return out;
}

// The address followed by the old value from its first comma on; without a
// comma, the old value or (keepWithoutComma false) the address alone.
std::string WithAddress(const std::string& address, const std::string& old, bool keepWithoutComma) {
  // With address "7", old "3,LINE=2" gives "7,LINE=2". Old "3" gives "3" when keepWithoutComma is
  // set, and "7" otherwise.
  size_t comma = old.find(',');
  if (comma == std::string::npos) return keepWithoutComma ? old : address;
  return address + old.substr(comma);
}

void CreateFolderIfMissing(const std::string& folder) {
  std::string path = folder;
  // A trailing backslash is dropped before the folder test, except on a one-character path.
  if (path.size() > 1 && path.back() == '\\') path.pop_back();
  if (!files::FolderExists(path)) Check(files::CreateFolder(path));
}

}  // namespace

// Gives the Typ value for the job file. QZ applies only to NC and Q6, and an unknown code gives
// "", which step 170 then leaves out of the job file.
std::string SystemTypValue(int32_t installType, bool qz) {
  if (qz && installType == kTypeNC) return "SYSTEM_NC_QZ";
  if (qz && installType == kTypeQ6) return "SYSTEM_Q6_QZ";
  switch (installType) {
    case kTypeUpdate:
      return "UPDATE";
    case kTypeNC:
      return "SYSTEM_NC";
    case kTypeQ6:
      return "SYSTEM_Q6";
    case kTypeVX:
      return "SYSTEM_VX";
    case kTypeSlot:
      return "SYSTEM_SLOT";
    default:
      return "";
  }
}

// installType is in-out: step 50 replaces a QZ code with its base code, and the caller sees the
// base code afterwards. Every step runs through Procedure p, whose failure count later decides
// whether the job file is written and whether the result becomes kJobFailed.
int32_t TransferSystemEx(ui::Form& progressForm, std::string runtimeFolder, std::string targetRoot,
                         int32_t& installType, bool localRun, const std::string& controlAddress) {
  Procedure p(kLabel);
  ProgramState& s = State();
  ui::Form& f = progressForm;
  std::string staging, title, fromLabel, toLabelLocal, fileLabel, toLabelPanel;
  int32_t result = kJobOk;

  p.Step(10, [&] {
    // Both folders get a trailing backslash, so every later path is formed by plain concatenation.
    runtimeFolder = WithBackslash(runtimeFolder);
    targetRoot = WithBackslash(targetRoot);
  });
  p.Step(20, [&] { ResetCopyJobs(); });
  p.Step(30, [&] {
    // Kept in shared state because SetControlAddress finds the staged connection files through it;
    // the path gains its backslash only in step 102.
    staging = targetRoot + "VELMORA";
    s.CurrentStagingFolder = staging;
  });
  p.Step(40, [&] {
    std::string version;
    script::GetFileVersion(runtimeFolder + "oem\\panmain.exe", version);
    f.Set("lblVersion", "Caption", Txt(994, "Version VELMORA RT:") + " " + version);
  });
  p.Step(50, [&] {
    for (const InstallTypeRow& row : kInstallTypes)
      if (row.code == installType) title = Txt(row.textId, row.title);
    // The QZ flag goes to shared state for PreflightRefusal, SetControlAddress and SystemTypValue,
    // while installType, and code below it, carry the base type.
    if (installType == kTypeQ6QZ || installType == kTypeNCQZ) {
      s.QzInstallation = true;
      installType = installType == kTypeQ6QZ ? kTypeQ6 : kTypeNC;
    }
  });
  const int32_t code = installType;
  p.Step(60, [&] {
    fromLabel = Txt(983, "Runtime-path:");
    toLabelLocal = Txt(993, "Target-path:");
    fileLabel = Txt(985, "File:");
    toLabelPanel = Txt(988, "Target hardware:");
  });
  p.Step(70, [&] {
    if (localRun && !StartsWith(runtimeFolder, "\\\\")) {
      std::string remote;
      if (!sys::DriveRemoteName(runtimeFolder.substr(0, 2), remote)) remote.clear();
      std::string from = remote + (runtimeFolder.size() > 2 ? runtimeFolder.substr(2) : "");
      SetProgressForm(&f, title, "", fromLabel, from, toLabelLocal, staging, fileLabel);
    } else {
      size_t slash = staging.find('\\', 2);
      std::string panel = staging.size() > 2 ? staging.substr(2, slash == std::string::npos
                                                                     ? std::string::npos
                                                                     : slash - 2)
                                             : "";
      SetProgressForm(&f, title, "", fromLabel, runtimeFolder, toLabelPanel, panel, fileLabel);
    }
  });
  p.Step(80, [&] {
    if (s.ParentWindow != 0) ui::CurrentView().SetHostCaption(s.ParentWindow, f.Get("", "Caption"));
    f.Refresh();
  });

  // Input that would stage a system the panel cannot use stops the transfer
  // before the panel is touched: its staged job and boot entries stay.
  std::string refusal = OrDefault(std::string("the delivery cannot be checked"), [&] {
    // Runs once the progress form is up but before anything on the panel changes. If the check
    // itself fails, the fallback text refuses the transfer.
    return PreflightRefusal(runtimeFolder, targetRoot, code, s.QzInstallation, localRun, controlAddress);
  });
  if (!refusal.empty()) {
    LogLine("TransferSystemEx: " + refusal + "; nothing was transferred");
    ReportError(kLabel, refusal + "; nothing was transferred");
    return kJobFailed;
  }

  // An old staging folder goes as a whole, its job file first of all.
  if (OrDefault(false, [&] { return files::FolderExists(staging); })) {
    try {
      // ProgramEnd is rethrown so that an ending program is not turned into a step failure. Any
      // other error counts as failure 90, which later keeps the job file from being written.
      Check(script::DeleteFolderForce(staging));
    } catch (const ProgramEnd&) {
      throw;
    } catch (...) {
      p.Fail(90, "Could not delete folder \"" + staging + "\"  " + CurrentErrorDescription());
    }
  }
  p.Step(100, [&] {
    // A plain file with the staging folder's name would block the folder from being made.
    if (files::FileExists(staging)) Check(files::DeleteFile(staging));
  });
  p.Step(101, [&] { CreateFolderIfMissing(staging); });
  p.Step(102, [&] {
    staging = WithBackslash(staging);
    s.CurrentStagingFolder = staging;
  });
  // Checked without the trailing backslash. If the folder is still absent, nothing can be staged
  // and the transfer ends failed.
  if (!OrDefault(false, [&] { return files::FolderExists(staging.substr(0, staging.size() - 1)); })) {
    ReportError(kLabel, "The staging folder " + staging +
                            " cannot be made on the panel; nothing was transferred");
    return kJobFailed;
  }

  bool icoMade = false;
  int line = 110;
  for (const char* folder : {"oem", "oem\\hmi", "oem\\hmi\\diagbmp", "oem\\hmi\\tolvra",
                             "oem\\language", "MSDE", "brevant", "install",
                             "oem\\hmi\\script_intern", "oem\\hmi\\ico"}) {
    p.Step(line++, [&] {
      std::string path = staging + folder;
      if (files::FolderExists(path)) return;
      Check(files::CreateFolder(path));
      if (EqualNoCase(folder, "oem\\hmi\\ico")) icoMade = true;
    });
  }
  // The size folders below oem\hmi\ico are made only when this run created oem\hmi\ico itself.
  if (icoMade)
    for (const char* size : {"ico640", "ico800", "ico1024", "ico1280", "ico1600"})
      p.Step(line++, [&] { CreateFolderIfMissing(staging + "oem\\hmi\\ico\\" + size); });

  p.Step(120, [&] {
    std::string addon = ReadIni("GLOBAL", "Addon", "0", runtimeFolder + "install\\install.ini");
    // The add-on form opens only when install\install.ini holds a leading 1 for Addon. The
    // progress form is set topmost again once the add-on form is unloaded.
    if (LeadingNumber(TrimWhite(addon)) != 1) return;
    Addon form;
    form.ShowTab(runtimeFolder, staging);
    form.Unload();
    f.SetTopmost(true);
  });

  bool queued = true;
  // Queued by the base type code. A false result from the queueing makes the run end failed even
  // if every copy job succeeded.
  p.Step(130, [&] { queued = CopyRTFilesToOP(runtimeFolder, staging, code); });
  p.Step(140, [&] { result = RunCopyJobs(); });
  // A cancel that came after the last file was looked at stops the transfer
  // all the same.
  if (result == kJobOk && Jobs().CancelRequested) result = kJobCancelled;
  // Cancel and quit return at once, so neither the control address nor the job file is written.
  if (result == kJobCancelled || result == kJobQuit) return result;

  p.Step(160, [&] {
    // Patched after the copy jobs run, so the staged netnames and zel.plc files exist to be
    // written.
    if (!controlAddress.empty()) SetControlAddress(controlAddress, code);
  });

  // The job file comes last and only after a clean run: a panel must not
  // install a runtime system of which some files are missing.
  if (result == kJobOk && queued && p.Failures() == 0 && !Jobs().CancelRequested) {
    p.Step(170, [&] {
      std::vector<std::pair<std::string, std::string>> values;
      // The manifest is written before the job file. The Typ key is present only when
      // SystemTypValue knows the code.
      std::string typ = SystemTypValue(code, s.QzInstallation);
      if (!typ.empty()) values.push_back({"Typ", typ});
      values.push_back({"KeepOEMFiles", s.KeepOemFilesValue});
      values.push_back({"OnlyAddOnJobs", "0"});
      values.push_back({kManifestWrittenKey, "1"});
      Check(WriteDeliveryManifest(staging));
      Check(WriteJobFile(staging, values));
    });
  } else {
    LogLine("TransferSystemEx: the transfer did not run cleanly; no install job is written");
  }

  // A run whose copy jobs all returned OK still ends failed when any step failed or the queueing
  // returned false.
  if (result == kJobOk && (p.Failures() > 0 || !queued)) result = kJobFailed;
  return result;
}

// Works on the staged copies below CurrentStagingFolder, so it must run after TransferSystemEx has
// set that folder and copied the files. The param section to patch is found by following [own]
// owner to that connection's conn_1 value; reads that fail give "", and writes skip absent files.
void SetControlAddress(const std::string& controlAddress, int32_t installType) {
  const std::string oem = State().CurrentStagingFolder + "oem\\";
  const std::string ini = oem + "netnames.ini", org = oem + "netnames.org", plc = oem + "zel.plc";
  auto read = [](const std::string& section, const std::string& key, const std::string& file) {
    return OrDefault(std::string(), [&] { return ReadIni(section, key, "", file); });
  };
  // Only what was staged is patched: a connection file the delivery lacked
  // is not made up from the address alone.
  auto write = [](const std::string& section, const std::string& key, const std::string& value,
                  const std::string& file) {
    IgnoreErrors([&] {
      if (files::FileExists(file)) profile::WriteString(section, key, value, file);
    });
  };

  std::string owner = read("own", "owner", ini);
  std::string control = TrimWhite(read("conn " + owner, "conn_1", ini));
  // An update returns here, having only read the files.
  if (installType == kTypeUpdate) return;
  const std::string param = "param " + control;

  // With keepWithoutComma true, an old plc_address that has no comma is kept; with false it
  // becomes the address alone. The same value goes to netnames.ini, netnames.org and ADDRESS1 of
  // zel.plc.
  auto plcPass = [&](bool keepWithoutComma) {
    std::string value = WithAddress(controlAddress, read(param, "plc_address", ini), keepWithoutComma);
    write(param, "plc_address", value, ini);
    write(param, "plc_address", value, org);
    write("TORVEX", "ADDRESS1", value, plc);
  };
  plcPass(true);

  // For QZ, ADDRESS0, 1, 2 and 10 are rewritten as fixed lines around the address and ADDRESS4 is
  // emptied. This replaces the ADDRESS1 the first pass wrote.
  if (State().QzInstallation) {
    write("TORVEX", "ADDRESS0", controlAddress + ",LINE=10,NAME=/NC,SAP=040d,PROFILE=CLT2__CP_L4_INT", plc);
    write("TORVEX", "ADDRESS1", controlAddress + ",LINE=10,NAME=/PLC,SAP=0202,PROFILE=CLT2__CP_L4_INT", plc);
    write("TORVEX", "ADDRESS2", controlAddress + ",LINE=10,NAME=/CP,SAP=0501,PROFILE=CLT2__CP_L4_INT", plc);
    write("TORVEX", "ADDRESS10",
          controlAddress +
              ",LINE=10,NAME=/DRIVE_00_000,SAP=0201,SUBNET=0046-00000000:000,PROFILE=CLT2__CP_L4_INT",
          plc);
    write("TORVEX", "ADDRESS4", "", plc);
    return;
  }
  // Q6 and Slot keep only the first plc pass.
  if (installType != kTypeNC && installType != kTypeVX) return;

  // nck_address becomes the address alone when its old value has no comma.
  std::string nc = WithAddress(controlAddress, read(param, "nck_address", ini), false);
  write(param, "nck_address", nc, ini);
  write(param, "nck_address", nc, org);

  std::string address0 = read("TORVEX", "ADDRESS0", plc);
  // The two characters four from the end of ADDRESS0 become the leading two hex digits of the
  // address number. Address "12" turns "xxxx0200" into "xxxx0C00"; a value shorter than four
  // characters is written back unchanged.
  if (address0.size() >= 4) {
    std::string hex = HexUpper(AddressNumber(controlAddress));
    address0.replace(address0.size() - 4, 2, hex.substr(0, 2));
  }
  write("TORVEX", "ADDRESS0", address0, plc);

  // This second pass does not keep a comma-free old value. On NC and VX, plc_address and ADDRESS1
  // therefore end as the bare address unless the old value had a comma tail.
  plcPass(false);
}

}  // namespace zel
