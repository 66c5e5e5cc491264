// The project transfer: stages a project on a panel over its administrative
// shares, with the job file and the boot entries that make the panel
// install it at its next start.
#include <string>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/scripthost.h"
#include "platform/text.h"
#include "project/copy_dlg.h"
#include "project/project_file_set.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/manifest.h"
#include "startup/settings.h"

namespace zel {

namespace {

constexpr int kLastConnection = 20;

// Display texts of the delete jobs that clear a staged connection.
const char* const kClearFrom = "KRT initialisieren";
const char* const kClearTo = "Alte Files l\xF6schen....";

void CreateFolderIfMissing(const std::string& folder) {
  std::string path = folder;
  if (path.size() > 1 && path.back() == '\\') path.pop_back();
  if (!files::FolderExists(path)) Check(files::CreateFolder(path));
}

// Windows' Val: the leading number of a text, with its sign, after any white
// space; 0 when there is none.
long long Val(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  if (i == text.size() || text[i] < '0' || text[i] > '9') return 0;
  long long v = LeadingNumber(text.substr(i));
  return negative ? -v : v;
}

// The text between the first "[" and the first "]" of a line, taken the way
// the screen definitions are written: a line without them (or with "]"
// before "[") has no number and is an error.
std::string BracketText(const std::string& line) {
  size_t open = line.find('['), close = line.find(']');
  long long from = open == std::string::npos ? 0 : static_cast<long long>(open) + 1;
  long long to = close == std::string::npos ? 0 : static_cast<long long>(close) + 1;
  long long length = to - from - 1;
  if (length < 0) throw Failure(ErrorText(kErrInvalidParameter));
  return line.substr(static_cast<size_t>(from), static_cast<size_t>(length));
}

}  // namespace

std::string TransferTimeText(uint64_t fileTime) {
  // "dd.mm.yyyy hh:mm:ss" becomes "hh:mm:ss dd.mm.yyyy".
  std::string local = clock::FormatLocalTime(fileTime);
  size_t blank = local.find(' ');
  if (blank == std::string::npos) return local;
  return local.substr(blank + 1) + " " + local.substr(0, blank);
}

int32_t CopyDlg::TransferProject(const std::string& sProject, const std::string& sDestShare) {
  Procedure p("CopyDlg.TransferProjectEx");
  ProgramState& s = State();
  std::string project = sProject, staging = sDestShare, root, panelName;
  int32_t result = kJobOk;

  p.Step(10, [&] {
    SetBool("PicProject", "Visible", true);
    SetBool("PicRT", "Visible", false);
    ResetCopyJobs();
  });

  p.Step(20, [&] {
    project = WithBackslash(project);
    staging = WithBackslash(staging) + "VELMORA";
    s.CurrentStagingFolder = staging;
  });
  // \\PANEL1\d$\VELMORA: the computer root is \\PANEL1, the panel PANEL1.
  p.Step(21, [&] {
    size_t slash = staging.find('\\', 2);
    if (slash == std::string::npos) throw Failure(ErrorText(kErrBadPathname));
    root = staging.substr(0, slash);
    panelName = staging.substr(2, slash - 2);
  });

  p.Step(30, [&] {
    std::string caption = Txt(987, "Project transfer");
    std::string fromCaption = Txt(984, "Project path:");
    std::string toCaption = Txt(988, "Target hardware:");
    std::string fileCaption = Txt(985, "File:");
    SetProgressForm(this, caption, "", fromCaption, project, toCaption, panelName, fileCaption);
  });

  p.Step(40, [&] {
    if (s.ParentWindow != 0) ui::CurrentView().SetHostCaption(s.ParentWindow, Get("", "Caption"));
  });

  p.Step(50, [&] {
    Set("lblVersion", "Caption",
        Txt(989, "Project version:") + " " + ReadIni("GLOBAL", "Version", "- -", project + "hmi.ver"));
    Refresh();
  });

  p.Step(60, [&] {
    Check(WriteIni("GLOBAL", "Project", TransferTimeText(clock::NowFileTime()),
                   project + "transfer.ver"));
  });

  // A staging folder of an earlier transfer goes as a whole, read-only
  // files included.
  if (OrDefault(false, [&] { return files::FolderExists(staging); })) {
    try {
      Check(script::DeleteFolderForce(staging));
    } catch (const ProgramEnd&) {
      throw;
    } catch (...) {
      ReportError("CopyDlg.CopyProjectFilesToOP ",
                  staging + "  " + CurrentErrorDescription() + " Line=70");
    }
  }
  p.Step(71, [&] {
    if (files::FileExists(staging)) Check(files::DeleteFile(staging));
  });
  p.Step(72, [&] { CreateFolderIfMissing(staging); });
  p.Step(73, [&] {
    staging = WithBackslash(staging);
    s.CurrentStagingFolder = staging;
  });
  const std::string oem = staging + "oem\\";

  int line = 80;
  for (const char* folder : {"oem", "oem\\hmi", "oem\\hmi\\usermask", "oem\\hmi\\NSBMP", "oem\\hlp",
                             "oem\\hmi\\script", "oem\\language"})
    p.Step(line++, [&] { CreateFolderIfMissing(staging + folder); });

  p.Step(90, [&] { CopyProjectFilesToOP(project, oem, false); });

  // Add-on set-ups of the project travel as a whole tree.
  if (OrDefault(false, [&] { return files::FolderExists(project + "Install"); })) {
    p.Step(100, [&] { CreateFolderIfMissing(staging + "Install"); });
    p.Step(101, [&] {
      Set("Dir1", "Path", project + "Install");
      ConfigDirCopyJob(project + "Install", staging + "Install", "*.*", "", true);
    });
  }

  // Connection folders are looked for one by one: gaps are allowed.
  for (int n = 1; n <= kLastConnection; ++n) {
    std::string connection = project + "conn_" + std::to_string(n);
    if (!OrDefault(false, [&] { return files::FolderExists(connection); })) continue;
    std::string staged = oem + "conn_" + std::to_string(n) + "\\";
    p.Step(110, [&] { CreateFolderIfMissing(staged); });
    p.Step(111, [&] { CreateFolderIfMissing(staged + "hmi"); });
    p.Step(112, [&] { CreateFolderIfMissing(staged + "hmi\\script"); });
    p.Step(113, [&] { CreateFolderIfMissing(staged + "hmi\\usermask"); });
    p.Step(114, [&] { CreateFolderIfMissing(staged + "language"); });
    for (const char* sub : {"", "hmi", "hmi\\usermask", "language"})
      IgnoreErrors([&] { ConfigDeleteJob(staged + sub, "*.*", kClearFrom, "", kClearTo, ""); });
    p.Step(115, [&] { CopyProjectFilesToOP(connection + "\\", staged, true); });
  }

  // Boot entries: zelname.exe in the boot sequence, the set-up link on the
  // desktop and the start-up folders of the panel's Windows layout.
  const std::string c = root + "\\c$", e = root + "\\e$";
  p.Step(120, [&] { ConfigDeleteJob(c + "\\RunOEM\\SeqOnce", "zelname.exe"); });
  p.Step(121, [&] { CreateFolderIfMissing(c + "\\RunOEM"); });
  p.Step(122, [&] { CreateFolderIfMissing(c + "\\RunOEM\\Seq"); });
  p.Step(123, [&] { ConfigCopyJob(project, c + "\\RunOEM\\Seq", "zelname.exe", "", true); });

  auto copy = [&](const std::string& to, const char* name, const char* targetName) {
    IgnoreErrors([&] { ConfigCopyJob(project, to, name, targetName, true); });
  };
  auto remove = [&](const std::string& folder) {
    IgnoreErrors([&] { ConfigDeleteJob(folder, "zelname.exe"); });
  };
  if (OrDefault(false, [&] { return files::FolderExists(e + "\\Documents and Settings"); })) {
    const std::string d = e + "\\Documents and Settings";
    copy(d + "\\All Users\\Desktop", "SetupVelmora.lnk", "VELMORA Setup.lnk");
    remove(d + "\\All Users\\start menu\\programs\\startup");
    remove(d + "\\Administrator\\start menu\\programs\\startup");
  } else if (OrDefault(false, [&] { return files::FolderExists(c + "\\Documents and Settings"); })) {
    const std::string d = c + "\\Documents and Settings";
    copy(d + "\\All Users\\Desktop", "SetupVelmora.lnk", "VELMORA Setup.lnk");
    copy(d + "\\All Users\\start menu\\programs\\startup", "zelname.exe", "");
    remove(d + "\\Administrator\\start menu\\programs\\startup");
    copy(d + "\\All Users\\Startmen\xFC\\Programme\\autostart", "zelname.exe", "");
    remove(d + "\\Administrator\\Startmen\xFC\\Programme\\autostart");
  } else {
    const std::string d = e + "\\winnt.40\\profiles\\All Users";
    copy(d + "\\Desktop", "SetupVelmora.lnk", "VELMORA Setup.lnk");
    copy(d + "\\start menu\\programs\\startup", "zelname.exe", "");
  }

  p.Step(130, [&] { result = RunCopyJobs(); });

  // Only a complete transfer leaves a job for the panel, written as its last
  // step in one go. A cancel confirmed after a failed file leaves the run's
  // result at 1: no job either. A panel whose boot sequence has no
  // zelname.exe would never install it: it gets none. An older one (in use,
  // not replaced) does the work.
  bool complete = result != kJobCancelled && result != kJobQuit && !Jobs().CancelRequested;
  p.Step(135, [&] {
    if (complete && !files::FileExists(c + "\\RunOEM\\Seq\\zelname.exe")) {
      complete = false;
      throw Failure("zelname.exe is not in the boot sequence " + c +
                    "\\RunOEM\\Seq; no install job is written");
    }
  });
  // The staged softkey texts are edited before the manifest and the job
  // file: what the panel finds is what the manifest names.
  p.Step(150, [&] { CheckSoftkeyScreens(oem, *this, oem + "language\\", project + "hmi.mdi"); });
  if (complete) {
    p.Step(140, [&] {
      Check(WriteDeliveryManifest(staging));
      Check(WriteJobFile(staging, {{"Typ", "PROJECT"},
                                   {"KeepOEMFiles", s.KeepOemFilesValue},
                                   {"OnlyAddOnJobs", "0"},
                                   {kManifestWrittenKey, "1"}}));
    });
  }

  p.Step(160, [&] {
    if (GetBool("List1", "Visible")) {
      SetBool("CmdEnd", "Visible", true);
      Set("", "ActiveControl", "CmdEnd");
    }
  });
  return result;
}

void CopyDlg::CopyProjectFilesToOP(const std::string& source, const std::string& target,
                                   bool connectionOnly) {
  Procedure p("CopyDlg.CopyProjectFilesToOP");
  for (size_t i = 0; i < kProjectFileSetSize; ++i) {
    const ProjectFileEntry& entry = kProjectFileSet[i];
    if (connectionOnly && entry.group == 'A') continue;
    p.Step(static_cast<int>(10 * (i + 1)), [&] {
      std::string from = source + entry.source;
      std::string to = std::string(entry.target) == kToStagingFolder
                           ? State().CurrentStagingFolder
                           : target + entry.target;
      if (EqualNoCase(entry.name, "fremdexe.ini") && files::FileExists(target + "fremdexe.ini"))
        Check(files::DeleteFile(target + "fremdexe.ini"));
      if (entry.tree) {
        ConfigDirCopyJob(from, to, entry.name, entry.targetName, entry.overwrite);
        return;
      }
      // A connection's folders below the staged connection exist only in
      // part; a folder of the project needs its target.
      if (*entry.source && files::FolderExists(from)) CreateFolderIfMissing(to);
      ConfigCopyJob(from, to, entry.name, entry.targetName, entry.overwrite);
    });
  }
}

void CheckSoftkeyScreens(const std::string& oemFolder, CopyDlg& dialog,
                         const std::string& languageFolder, const std::string& screenListFile) {
  // Any error ends the check without a message.
  IgnoreErrors([&] {
    std::vector<std::string> codes;
    for (const std::string& code :
         SplitBlanks(ReadIni("GLOBAL", "Sprachkennungen", "", oemFolder + "hmi\\prefs.ini"))) {
      // A code names a file in the language folder and nothing else.
      if (IsPlainFileName(code))
        codes.push_back(code);
      else
        LogLine("Language code \"" + code + "\" of prefs.ini ignored: not a file name");
    }
    std::vector<std::string> lines;
    Check(ReadLines(screenListFile, lines));
    for (const std::string& line : lines) {
      if (line.empty() || line[0] != 'S') continue;
      // S"<name>"...: the name runs from the third character to the next quote.
      size_t quote = line.size() > 2 ? line.find('"', 2) : std::string::npos;
      if (quote == std::string::npos) throw Failure(ErrorText(kErrInvalidParameter));
      std::string screen = line.substr(2, quote - 2);
      // An empty name would be found in every line of the definitions.
      if (screen.empty()) continue;
      RemoveSoftkeyEntry(screen, oemFolder, dialog, codes, languageFolder);
    }
  });
}

void RemoveSoftkeyEntry(const std::string& screen, const std::string& oemFolder, CopyDlg& dialog,
                        const std::vector<std::string>& languageCodes,
                        const std::string& languageFolder) {
  const std::string file = oemFolder + "hmi\\hmi.zus";
  try {
    std::vector<std::string> lines;
    Check(ReadLines(file, lines));
    bool skipping = false;
    std::string out;
    for (const std::string& line : lines) {
      if (skipping && line.find('[') != std::string::npos) skipping = false;
      if (ContainsNoCase(line, screen)) {
        std::string n = std::to_string(Val(BracketText(line)));
        dialog.AddListItem("Softkey" + n + " \"" + screen + "\" is not supported in Ferrovan");
        dialog.SetBool("List1", "Visible", true);
        for (const std::string& code : languageCodes)
          Check(profile::WriteString("Global", "SK_H" + n, std::string(),
                                     languageFolder + "Sk_" + code + ".txt"));
        skipping = true;
      }
      if (!skipping) out += line + "\r\n";
    }
    // The definitions are replaced as a whole: a failed write leaves them.
    Check(files::WriteAll(file, out + "\r\n"));
  } catch (const ProgramEnd&) {
    throw;
  } catch (...) {
    IgnoreErrors([&] { dialog.AddListItem("fehler"); });
  }
}

}  // namespace zel
