// CopyRTFilesToOP: which files of a runtime delivery a system transfer puts
// where on the panel, queued as copy and delete jobs.
#include <string>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folder_lists.h"
#include "platform/forms.h"
#include "platform/processes.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/settings.h"
#include "startup/versions.h"
#include "startup/waiting.h"
#include "systemtransfer/runtime_file_set.h"
#include "systemtransfer/transfer_system.h"

namespace zel {

namespace {

// Package folders with this name are skipped by the Package choice and handled by their own branch
// of step 9.
const char kAddonSetup[] = "hmi-addon-setup";

// Replaces each kLanguageMark in the name pattern with the code; the code "" removes the mark, and
// "*" makes it a wildcard.
std::string WithLanguage(const char* name, const std::string& code) {
  std::string out;
  for (const char* c = name; *c; ++c)
    if (*c == kLanguageMark)
      out += code;
    else
      out += *c;
  return out;
}

// An empty types list fits every install type. Otherwise it lists digits, so "13" fits types 1 and
// 3, and a type outside 0 to 9 never fits a non-empty list.
bool ForType(const RuntimeFileEntry& e, int32_t installType) {
  if (!*e.types) return true;
  if (installType < 0 || installType > 9) return false;
  return std::string(e.types).find(static_cast<char>('0' + installType)) != std::string::npos;
}

// One trailing backslash is dropped before the existence check. A creation that does not succeed
// goes through Check.
void CreateFolderIfMissing(const std::string& folder) {
  std::string path = folder;
  if (path.size() > 1 && path.back() == '\\') path.pop_back();
  if (!files::FolderExists(path)) Check(files::CreateFolder(path));
}

// Key names of a section; empty when the file or section is missing.
std::vector<std::string> SectionKeys(const std::string& section, const std::string& file) {
  // With no key name, GetString fills out with the section's key names separated by NUL
  // characters. Empty pieces are skipped, so "a\0b\0\0" gives a and b.
  std::string out;
  profile::GetString(section, std::nullopt, "", out, 32767, file);
  std::vector<std::string> keys;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\0', start);
    if (end == std::string::npos) end = out.size();
    if (end > start) keys.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return keys;
}

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Jobs are only queued here, in the order of the numbered steps. The function returns true only
// when p counts no failures at the end.
bool CopyRTFilesToOP(const std::string& runtimeFolder, const std::string& stagingFolder,
                     int32_t installType) {
  Procedure p("CopyJobs.CopyRTFilesToOP");
  ProgramState& s = State();
  const std::string& R = runtimeFolder;
  const std::string& S = stagingFolder;
  const bool remote = s.Interactive;

  std::string root;
  // When remote, root is the server part of S without a trailing backslash: "\\op1\d$\stage\"
  // gives "\\op1". Locally it is "\\" plus this computer's name.
  p.Step(5, [&] {
    if (remote) {
      size_t slash = S.find('\\', 2);
      root = slash == std::string::npos ? S : S.substr(0, slash);
    } else {
      std::string name;
      Check(sys::GetComputerName(name));
      root = "\\\\" + name;
    }
  });
  // Paths on the panel's drives: over its shares, or the local drive.
  auto panel = [&](char drive, const std::string& rest) {
    if (remote) return root + "\\" + std::string(1, drive) + "$" + rest;
    return std::string(1, drive) + ":" + rest;
  };

  // 1. The language and Profibus selections.
  std::vector<std::string> languages;
  std::string profibus;
  // When remote, prefs.ini is looked up through the project path in the delivery's
  // TransferSystem.ini. The space-separated codes "de en" give two languages. A Profibus
  // identifier of "P0" later drops every entry flagged profibus.
  p.Step(10, [&] {
    std::string selection;
    if (remote) {
      std::string project = ReadIni("GLOBAL", "ProjectPath", "", R + "TransferSystem.ini");
      if (!project.empty()) selection = project + "\\prefs.ini";
    } else {
      selection = GetBrevantPath() + "oem\\hmi\\prefs.ini";
    }
    std::string codes;
    if (!selection.empty()) {
      codes = ReadIni("GLOBAL", "Sprachkennungen", "", selection);
      profibus = ReadIni("GLOBAL", "Profibuskennung", "", selection);
    }
    if (!codes.empty()) languages = Split(codes, ' ');
  });
  // With no codes the per-language groups still run once, and the mark becomes "*".
  if (languages.empty()) languages.push_back("*");

  // Tree entries are queued as folder copies and all others as file copies; source and target are
  // relative to R and S.
  auto queue = [&](const RuntimeFileEntry& e, const std::string& code) {
    std::string from = R + e.source, to = S + e.target;
    std::string name = WithLanguage(e.name, code);
    if (e.kind == RuntimeEntryKind::Tree)
      ConfigDirCopyJob(from, to, name, e.targetName, true);
    else
      ConfigCopyJob(from, to, name, e.targetName, true);
  };
  // The language loop is outside the table loop, so all entries for the first language are queued
  // before any for the second. Every entry is queued under the group's step number.
  auto group = [&](int g, int line, bool perLanguage) {
    for (const std::string& code : perLanguage ? languages : std::vector<std::string>{""})
      for (size_t i = 0; i < kRuntimeFileSetSize; ++i) {
        const RuntimeFileEntry& e = kRuntimeFileSet[i];
        if (e.group != g || !ForType(e, installType)) continue;
        if (e.profibus && profibus == "P0") continue;
        p.Step(line, [&] { queue(e, code); });
      }
  };

  group(kLanguageFiles, 20, true);
  group(kCommonFiles, 30, false);
  group(kLanguageScreens, 40, true);
  // An update keeps the panel's configuration and connection files.
  if (installType != kTypeUpdate) {
    group(kConfigStem, 60, false);
    group(kLanguageMessages, 70, true);
    group(kConfigFiles, 80, false);
    group(kConnectionFiles, 90, false);
  }

  // 8. Machine data acquisition.
  if (OrDefault(false, [&] { return files::FolderExists(R + "mdebde"); })) {
    p.Step(100, [&] { CreateFolderIfMissing(S + "MDEBDE"); });
    p.Step(101, [&] { ConfigCopyJob(R + "mdebde", S + "MDEBDE", "*.*", "", true); });
    p.Step(102, [&] { ConfigCopyJob(R + "mdebde\\installation", S + "MDEBDE", "*.exe", "", true); });
  }

  // 9. Add-on packages.
  if (OrDefault(false, [&] { return files::FolderExists(R + "Install"); })) {
    p.Step(110, [&] { CreateFolderIfMissing(S + "Install"); });
    p.Step(111, [&] { ConfigCopyJob(R + "Install", S + "Install", "*.*", "", true); });
    std::vector<std::string> packages;
    p.Step(112, [&] { Check(ListFolders(R + "Install", packages)); });
    const std::string choice = S + "install\\install.ini";
    for (const std::string& path : packages) {
      std::string name = NameOf(path);
      if (EqualNoCase(name, kAddonSetup)) continue;
      p.Step(113, [&] {
        if (ReadIni("Package", name, "1", choice) == "1")
          ConfigDirCopyJob(R + "Install\\" + name, S + "Install\\" + name, "*.*", "", true);
      });
    }
    // A choice of a package the delivery does not have cannot be installed
    // (the delivery's own choice is checked before the panel is touched).
    p.Step(114, [&] {
      // Every key set to "1" must have a folder in R\Install: "pkgB=1" without R\Install\pkgB
      // fails this step with a Failure naming it.
      for (const std::string& key : SectionKeys("Package", choice)) {
        if (ReadIni("Package", key, "", choice) != "1") continue;
        if (files::FolderExists(R + "Install\\" + key)) continue;
        throw Failure("The add-on package \"" + key + "\" is chosen in " + choice +
                      " but the runtime folder has no Install\\" + key);
      }
    });

    const std::string tool = R + "Install\\" + kAddonSetup;
    if (OrDefault(false, [&] { return files::FolderExists(tool); })) {
      const std::string staged = S + "Install\\" + kAddonSetup;
      std::vector<std::string> setups;
      std::string dirs;
      p.Step(120, [&] { CreateFolderIfMissing(staged); });
      p.Step(121, [&] { ConfigCopyJob(tool, staged, "*.*", "", true); });
      p.Step(122, [&] { Check(ListFolders(tool, setups)); });
      p.Step(123, [&] {
        // By the two-digit group scheme, 3000000 is version 03.00.00.00. An older tool is not run,
        // dirs stays empty, and every set-up folder is copied.
        int32_t version = GetFileVersionNumber(tool + "\\hmi-addon-setup.exe");
        if (version < 3000000) return;
        std::string cfg;
        // For a UNC staging path the tool gets the staged cfg path and root joined by "|" in one
        // quoted argument; otherwise it gets a fixed local cfg path. Dirs is read only after the
        // tool has ended.
        if (StartsWith(S, "\\\\")) {
          cfg = staged + "\\hmi-addon-setup.cfg";
          ShellAndWait(tool + "\\hmi-addon-setup.exe \"" + cfg + "|" + root + "\"", 1);
        } else {
          cfg = "d:\\VELMORA\\Install\\hmi-addon-setup\\hmi-addon-setup.cfg";
          ShellAndWait(tool + "\\hmi-addon-setup.exe " + cfg, 1);
        }
        dirs = ReadIni("HMI-ADDON-SETUP", "Dirs", "", cfg);
      });
      for (const std::string& path : setups) {
        std::string name = NameOf(path);
        p.Step(124, [&] {
          // With empty dirs every set-up folder is copied. Otherwise only names enclosed in pipes
          // are copied, ignoring case: "|a|b|" copies a and b.
          if (dirs.empty() || ContainsNoCase(dirs, "|" + name + "|"))
            ConfigDirCopyJob(path, staged + "\\" + name, "*.*", "", true);
        });
      }
    }
  }

  // 10. Components of the delivery's root.
  group(kRootComponents, 130, false);

  // 11. The panel's start file, into the folder its F: stands for.
  p.Step(140, [&] {
    // Defaults to the f$ share of root. When root is this computer, the subst listing is written
    // to subst.txt in R and read after 300 ms; if the file is not there yet, the default stays.
    // The 8 skips "F:\: => ", so the line "F:\: => D:\data" gives "D:\data\oem\".
    std::string target = root + "\\f$\\oem\\";
    std::string name;
    if (sys::GetComputerName(name) && EqualNoCase(root, "\\\\" + name)) {
      const std::string list = R + "subst.txt";
      uint32_t pid = 0;
      proc::StartCommand("cmd /c subst > \"" + list + "\"", 0, pid);
      WaitMilliseconds(300);
      ui::DoEvents();
      if (files::FileExists(list)) {
        std::string text;
        Check(files::ReadAll(list, text));
        Check(files::DeleteFile(list));
        size_t at = text.find("F:\\: => ");
        if (at != std::string::npos) {
          size_t from = at + 8, end = text.find("\r\n", from);
          if (end == std::string::npos) end = text.find('\n', from);
          target = text.substr(from, end == std::string::npos ? std::string::npos : end - from) +
                   "\\oem\\";
        }
      }
    }
    CreateFolderIfMissing(target);
    ConfigCopyJob(R + "oem", target, "hmistart.*", "", true);
  });

  // 12. The boot sequence starts the new zelname.exe.
  p.Step(150, [&] { ConfigDeleteJob(panel('c', "\\RunOEM\\SeqOnce"), "zelname.exe"); });
  p.Step(151, [&] { ConfigCopyJob(R, panel('c', "\\RunOEM\\Seq"), "zelname.exe", "", true); });

  // 13. The database set, unless the panel has it already.
  p.Step(160, [&] {
    // The SQL folder on e: is preferred, with c: as the fallback. For the set with sp3readme, it
    // is copied unless both binaries exist. For the sp4 set, it is copied unless winnt.40 exists
    // on e: or the panel already has both binaries and that readme. A set with neither readme is
    // not copied.
    std::string sql = panel('e', "\\Program Files\\Microsoft SQL Server\\MSSQL");
    if (!files::FolderExists(sql)) sql = panel('c', "\\Program Files\\Microsoft SQL Server\\MSSQL");
    std::string nt4 = panel('e', "\\winnt.40");
    bool installed = OrDefault(false, [&] { return files::FileExists(sql + "\\Binn\\sqlservr.exe"); });
    bool maint = files::FileExists(sql + "\\Binn\\sqlmaint.exe");
    const std::string set = R + "mdebde\\Installation\\MSDE";
    if (files::FileExists(set + "\\sp3readme.htm")) {
      if (!(installed && maint)) ConfigDirCopyJob(set, S + "MSDE", "*.*", "", true);
    } else if (files::FileExists(set + "\\ReadmeSql2k32desksp4.htm")) {
      bool current = installed && maint && files::FileExists(sql + "\\ReadmeSql2k32desksp4.htm");
      if (!files::FolderExists(nt4) && !current) ConfigDirCopyJob(set, S + "MSDE", "*.*", "", true);
    }
  });
  group(kDatabaseTools, 163, false);

  // 14. The set-up link on the desktop; no zelname.exe in the start-up
  // folders of the profiles (the boot sequence starts it). These are
  // conveniences: a failure is reported but does not keep the job back.
  const size_t firstLink = Jobs().JobList.size();
  IgnoreErrors([&] {
    std::string profiles = panel('e', "\\Documents and Settings");
    if (!files::FolderExists(profiles)) profiles = panel('c', "\\Documents and Settings");
    // Used only when Documents and Settings exists on neither e: nor c:; the remote form goes
    // through the admin$ share.
    std::string old = remote ? root + "\\admin$\\profiles\\All Users"
                             : std::string("e:\\WINNT.40\\profiles\\All Users");
    // Wraps each job on its own, so one failing job does not keep the remaining ones from being
    // queued.
    auto quiet = [](auto&& body) { IgnoreErrors(body); };
    if (files::FolderExists(profiles)) {
      quiet([&] { ConfigCopyJob(R, profiles + "\\All Users\\Desktop", "SetupVelmora.lnk", "VELMORA Setup.lnk", true); });
      // Start-up folders are listed under both naming forms, for all users and for Administrator.
      for (const char* startup :
           {"\\All Users\\start menu\\programs\\startup", "\\All Users\\startmen\xFC\\programme\\autostart",
            "\\Administrator\\start menu\\programs\\startup",
            "\\Administrator\\startmen\xFC\\programme\\autostart"})
        quiet([&] { ConfigDeleteJob(profiles + startup, "zelname.exe"); });
    } else if (files::FolderExists(old)) {
      quiet([&] { ConfigCopyJob(R, old + "\\Desktop", "SetupVelmora.lnk", "VELMORA Setup.lnk", true); });
      quiet([&] { ConfigCopyJob(R, old + "\\start menu\\programs\\startup", "zelname.exe", "", true); });
    }
  });
  // Marks each job queued since firstLink, including those from the fallback branch.
  for (size_t i = firstLink; i < Jobs().JobList.size(); ++i) Jobs().JobList[i].BestEffort = true;
  // Failures of best-effort jobs are reported, but only failed steps decide this result.
  return p.Failures() == 0;
}

}  // namespace zel
