// New project and project update: a project folder filled from, or brought
// up to, a VELMORA runtime folder.
#include "project/new_project.h"

#include <algorithm>
#include <string>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folder_lists.h"
#include "platform/forms.h"
#include "platform/processes.h"
#include "platform/profile.h"
#include "platform/scripthost.h"
#include "platform/text.h"
#include "project/copy_dlg.h"
#include "project/folder_guard.h"
#include "project/runtime_file_set.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/settings.h"
#include "startup/versions.h"
#include "startup/waiting.h"

namespace zel {

// Section, key and value triples that UpdateProject writes into mdebdeax.ini and then
// mdebdeax.org, each only where that file already exists. The two files times three rows give six
// steps, numbered 30 to 35.
const MdeSetting kMdeSettings[3] = {
    {"PLC", "ITEM_PLC_STATUS", "/plc/datablock/byte[c59,86,#11]"},
    {"KONFIG", "InaktiveAlarmTypen", "8,255"},
    {"TIMER", "OndaraKeepAlive", "90"},
};

namespace {

// UpdateProject probes conn_1 through conn_20 under the project. A missing number is skipped, and
// nothing above 20 is looked at.
constexpr int kLastConnection = 20;
// Compared literally with TriggerLinkItem1 at step 2500. A match sets AnzahlTrigger to 0.
const char* const kExampleTrigger = "/plc/datablock/byte[c200,0]";

// The backslash goes onto the path as given; whether one is there is seen
// on the path without its blanks.
std::string WithBackslashTrimTest(const std::string& path) {
  std::string t = Trim(path);
  return !t.empty() && t.back() == '\\' ? path : path + "\\";
}

// A folder that already exists is left with the attributes it has.
void CreateHiddenFolder(const std::string& path) {
  if (files::FolderExists(path)) return;
  Check(files::CreateFolder(path));
  // If GetAttributes fails, this default stands, and the later call writes kHidden alone.
  uint32_t attributes = files::kDirectory;
  files::GetAttributes(path, attributes);
  // The directory bit is masked out and hidden is added, so every other attribute read above is
  // kept.
  Check(files::SetAttributes(path, (attributes & ~files::kDirectory) | files::kHidden));
}

// The language codes of a list: split at blanks; "*" (all) for none.
std::vector<std::string> LanguageCodes(const std::string& languages) {
  // "de  en" gives {"de","en"}, because the empty pieces between double blanks are dropped.
  std::vector<std::string> codes;
  for (const std::string& code : Split(languages, ' '))
    if (!code.empty()) codes.push_back(code);
  // An empty or all-blank list still yields one pass, with "*" put in place of the code mark.
  if (codes.empty()) codes.push_back("*");
  return codes;
}

// Every kCodeMark in text becomes code. Text without the mark comes back unchanged, so rows
// without a code can pass "".
std::string WithCode(const char* text, const std::string& code) {
  return ReplaceAll(text, kCodeMark, code);
}

void QueueRow(Procedure& p, int line, const ProjectRuntimeFile& e, const std::string& runtime,
              const std::string& target, const std::string& code, bool overwrite) {
  // The lambda captures by reference. ConfigCopyJob only queues the copy; RunCopyJobs performs it
  // later. runtime must end in a backslash, since e.source is appended directly.
  p.Step(line, [&] {
    ConfigCopyJob(runtime + e.source, target, WithCode(e.name, code), WithCode(e.targetName, code),
                  overwrite);
  });
}

void QueueGroup(Procedure& p, int& line, RuntimeGroup group, const std::string& runtime,
                const std::string& target, bool update, const std::string& code,
                const std::string& profibusMark) {
  // The whole set is scanned for each group. Each row of the group advances line by 10 before its
  // condition is tested, so a row skipped for "P0" still uses up its step number. Each row
  // therefore keeps one step number whatever the mark.
  for (size_t i = 0; i < kProjectRuntimeFileSetSize; ++i) {
    const ProjectRuntimeFile& e = kProjectRuntimeFileSet[i];
    if (e.group != group) continue;
    line += 10;
    switch (e.condition) {
      case RuntimeCondition::NotP0:
        // Only the exact mark "P0" skips the row. An empty mark, as when project languages are
        // off, queues it.
        if (profibusMark == "P0") continue;
        QueueRow(p, line, e, runtime, target, code, e.overwrite);
        break;
      case RuntimeCondition::FixedCodes:
        // The code passed in is ignored here. The row is queued once per fixed code, all under the
        // same step number.
        for (const char* fixed : kFixedLanguageCodes)
          QueueRow(p, line, e, runtime, target, fixed, e.overwrite);
        break;
      case RuntimeCondition::Prefs:
        // e.overwrite is ignored for this condition: a new project overwrites, and an update keeps
        // the project's own copy.
        QueueRow(p, line, e, runtime, target, code, !update);
        break;
      case RuntimeCondition::Always:
        QueueRow(p, line, e, runtime, target, code, e.overwrite);
        break;
    }
  }
}

// Language list and PROFIBUS mark of the project, when its own languages count.
void ProjectLanguages(const std::string& project, std::string& languages, std::string& mark) {
  // Both are cleared first, so with project languages off the caller gets "" and "". LanguageCodes
  // then yields "*" and no row is skipped for "P0".
  languages.clear();
  mark.clear();
  if (!State().UseProjectLanguages) return;
  // project must end in a backslash, since "prefs.ini" is appended directly.
  languages = ReadIni("GLOBAL", "Sprachkennungen", "", project + "prefs.ini");
  mark = ReadIni("GLOBAL", "Profibuskennung", "", project + "prefs.ini");
}

void SetHostCaption(ui::Form& form) {
  // Only when a host window is set. The host then takes this form's Caption.
  if (State().ParentWindow != 0)
    ui::CurrentView().SetHostCaption(State().ParentWindow, form.Get("", "Caption"));
}

std::string FileVersion(const std::string& path) {
  std::string version;
  // A failed read gives "", so the version label shows no number.
  if (!script::GetFileVersion(path, version)) return "";
  return version;
}

// A character that is no text: a control character other than those the
// profile reader takes as blanks (tab to CR, ^Z).
bool NoText(unsigned char c) {
  // Bytes 9 to 13, 0x1A and every byte from 0x80 up count as text. For example, 0x00 and 0x7F are
  // not text, while 0x09 is.
  return (c < 0x20 && !(c >= '\t' && c <= '\r') && c != 0x1A) || c == 0x7F;
}

// The first line (from 1) with a character that is no text; 0 when all are text.
size_t FirstOddLine(const std::vector<std::string>& lines) {
  // The line count starts at 1, so 0 is free to mean "none" and callers can test the result in an
  // if. A bad byte on the third line gives 3.
  for (size_t i = 0; i < lines.size(); ++i)
    for (unsigned char c : lines[i])
      if (NoText(c)) return i + 1;
  return 0;
}

// Lines as the profile reader ends them: at CR, LF or CR LF.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // CR LF is one break, not a break plus an empty line. "a\r\nb\rc\n" gives {"a","b","c"}.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // A last line without an end is kept unless it is empty. "a\r\n\r\n" gives {"a",""}.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Waits for a started project script as ShellAndWait does (polls every
// 500 ms while window messages go on). The dialog's Cancel ends it.
void WaitForScript(uint32_t pid, const std::string& batch) {
  // A failed existence check counts as "ended", so the wait never hangs on it.
  while (OrDefault(false, [&] { return proc::ProcessExists(pid); })) {
    if (Jobs().CancelRequested) {
      // The script is ended with exit code 1, and the wait returns at once without checking that
      // it is gone.
      bool ended = OrDefault(false, [&] { return proc::TerminateProcessById(pid, 1); });
      LogLine("project script ended by the user (Cancel): " + batch +
              (ended ? "" : " (it could not be ended: " + LastErrorText() + ")"));
      return;
    }
    WaitMilliseconds(500);
  }
}

}  // namespace

void CopyFilesToProject(const std::string& runtime, const std::string& target, bool connection,
                        bool update, const std::string& languages,
                        const std::string& profibusMark) {
  // Step runs its lambda on the spot. The icon folders, the queueing and the trigger edits all
  // happen during this call; only the copies themselves wait for RunCopyJobs.
  Procedure p("CopyDlg.CopyFilesToProject");
  const std::string folder = WithBackslash(target);
  int line = 0;
  for (const char* icons : kProjectIconFolders)
    p.Step(line += 10, [&] {
      if (!files::FolderExists(folder + icons)) Check(files::CreateFolder(folder + icons));
    });
  // The codes are worked out once and used for both language groups.
  std::vector<std::string> codes = LanguageCodes(languages);

  // Each group starts at a fixed base (1000, 2000, 3000, 4000, 5000), so the step number tells
  // which group a row belongs to. Within a language group the rows of each further code continue
  // after those of the code before.
  line = 1000;
  for (const std::string& code : codes)
    QueueGroup(p, line, RuntimeGroup::Language1, runtime, target, update, code, profibusMark);
  line = 2000;
  QueueGroup(p, line, RuntimeGroup::Common1, runtime, target, update, "", profibusMark);

  // The example trigger of the runtime means no trigger; without a cyclic
  // script there is no cycle.
  const std::string trigger = target + "/triggerskript.ini";
  // These two steps act on triggerskript.ini as it is in target when the call is made, not on the
  // copy still queued.
  p.Step(2500, [&] {
    if (ReadIni("GLOBAL", "TriggerLinkItem1", "", trigger) == kExampleTrigger)
      Check(WriteIni("GLOBAL", "AnzahlTrigger", "0", trigger));
  });
  p.Step(2510, [&] {
    if (ReadIni("ZYKLUS", "Skript1", "", trigger).empty()) {
      Check(WriteIni("ZYKLUS", "AnzahlSkript", "0", trigger));
      Check(WriteIni("ZYKLUS", "Interval", "0", trigger));
    }
  });

  line = 3000;
  QueueGroup(p, line, RuntimeGroup::Common2, runtime, target, update, "", profibusMark);
  // A connection folder stops after Common2. It gets the icon folders, Language1, Common1, the
  // trigger edits and Common2, but never Language2 or Main.
  if (connection) return;

  line = 4000;
  for (const std::string& code : codes)
    QueueGroup(p, line, RuntimeGroup::Language2, runtime, target, update, code, profibusMark);
  line = 5000;
  QueueGroup(p, line, RuntimeGroup::Main, runtime, target, update, "", profibusMark);
}

void RunProjectScripts(const std::string& runtime, const std::string& projectPath,
                       const std::string& mode) {
  IgnoreErrors([&] {
    // Each script runs in its own folder: a relative project folder would
    // name another one there.
    std::string project = projectPath;
    // If no full form can be made, the path is used as given. Callers pass it with a trailing
    // backslash.
    if (!ProjectFolderFullPath(projectPath, project)) project = projectPath;
    const std::string scripts = runtime + "project";
    // A runtime without a project folder runs no script at all.
    if (!files::FolderExists(scripts)) return;
    std::vector<std::string> folders;
    ProgressDialog().Set("Dir1", "Path", scripts);
    // Check is called on the listing's result, inside the outer IgnoreErrors, before any script
    // runs.
    Check(ListFolders(scripts, folders));
    // Each script changes the working folder. The folder in use now is put back once all
    // subfolders are done.
    const std::string previous = files::CurrentDirectory();
    for (const std::string& d : folders) {
      // Each subfolder has its own IgnoreErrors, so one failure neither stops the others nor skips
      // putting the working folder back.
      IgnoreErrors([&] {
        // "C:\rt\project\plcgen" gives "plcgen", and the batch "C:\rt\project\plcgen\plcgen.bat".
        std::string name = d.substr(d.find_last_of('\\') + 1);
        std::string batch = d + "\\" + name + ".bat";
        // A subfolder without a batch of its own name is passed over.
        if (!files::FileExists(batch)) return;
        files::SetCurrentDirectory(d);
        std::string command =
            "\"" + batch + "\" \"" + project.substr(0, project.size() - 1) + "\" " + mode;
        // Cancel is checked before each start, so every later script is only logged as not run.
        if (Jobs().CancelRequested) {
          LogLine("project script not run, the user cancelled: " + batch);
          return;
        }
        LogLine("project script " + command);
        // A script's own failure is its business: it does not change the
        // method's result. Only a start that fails is told.
        uint32_t pid = 0;
        if (!OrDefault(false, [&] { return proc::StartCommand(command, 1, pid); }))
          LogLine("project script could not be started: " + batch);
        else
          WaitForScript(pid, batch);
      });
    }
    files::SetCurrentDirectory(previous);
  });
}

void AddMissingSoftkeyFiles(const std::string& runtime, const std::string& project,
                            const std::string& languages) {
  IgnoreErrors([&] {
    // Both paths are given a backslash here, and BuildSoftkeyFile receives them in that form.
    const std::string r = WithBackslash(runtime), p = WithBackslash(project);
    std::vector<std::string> names;
    ProgressDialog().Set("File1", "Path", r + "oem\\language");
    Check(ListFiles(r + "oem\\language", "NV_*.txt", true, names));
    for (const std::string& name : names) {
      IgnoreErrors([&] {
        size_t bar = name.find('_');
        // The two characters after the first underscore form the code: "NV_de.txt" gives "de".
        std::string code = name.substr(bar + 1, 2);
        // An empty list takes every code. Otherwise the code must occur anywhere in the list, with
        // case ignored.
        if (!languages.empty() && !ContainsNoCase(languages, code)) return;
        // Only missing softkey files are built; an existing sk file is never touched.
        if (files::FileExists(p + "sk_" + code + ".txt")) return;
        BuildSoftkeyFile(r, p, code);
      });
    }
  });
}

void BuildSoftkeyFile(const std::string& runtime, const std::string& project,
                      const std::string& code) {
  IgnoreErrors([&] {
    // project must end in a backslash.
    const std::string softkeys = project + "sk_" + code + ".txt";
    const std::string texts = runtime + "oem\\language\\hmi_" + code + ".fkt";
    std::vector<std::string> screens, functions, sections;
    // Without all three inputs the labels would be wrong or missing: the
    // file is not made, and the runtime's own copy (if any) comes instead.
    for (const auto& input : {std::make_pair(project + "hmi.mdi", &screens),
                              std::make_pair(texts, &functions),
                              std::make_pair(project + "hmi.zus", &sections)}) {
      // All three files must be read before anything is written, so a failure leaves no partial sk
      // file.
      if (!ReadLines(input.first, *input.second)) {
        LogLine("BuildSoftkeyFile: " + input.first + " cannot be read; " + softkeys +
                " is not made");
        return;
      }
    }
    for (std::string& text : functions) {
      size_t bar = text.find('|');
      // Only the text after the first bar stays: "F12|Alarms" becomes "Alarms". A line without a
      // bar is kept whole.
      if (bar != std::string::npos) text = text.substr(bar + 1);
    }
    for (int i = 1; i <= 8; ++i)
      for (int j = 1; j <= 8; ++j)
        IgnoreErrors([&] {
          // All 64 keys SK_H11 to SK_H88 are first set to one blank, so a key no screen reaches
          // still exists. The digits run from 1 to 8 only.
          WriteIni("GLOBAL", "SK_H" + std::to_string(i) + std::to_string(j), " ", softkeys);
        });
    for (const std::string& line : sections) {
      IgnoreErrors([&] {
        // Lines that do not start with "[" are skipped, and so are those starting "[10]".
        if (!StartsWith(line, "[") || StartsWith(line, "[10]")) return;
        // The number after "[" names the key. "[23] \"Main\"" writes SK_H23.
        long long n = LeadingNumber(line.substr(1));
        size_t open = line.find('"');
        size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) return;  // no screen name
        std::string quoted = "\"" + line.substr(open + 1, close - open - 1) + "\"";
        // The function texts have a header line more than the screen list.
        // A screen that is not listed keeps the blank label.
        for (size_t k = 0; k < screens.size(); ++k) {
          if (screens[k].find(quoted) == std::string::npos) continue;
          // The first screen line holding the quoted name, at index k, takes its label from
          // functions[k+1]. So k=0 reads functions[1], and an index past the end gives a blank.
          std::string label = k + 1 < functions.size() ? functions[k + 1] : "";
          WriteIni("GLOBAL", "SK_H" + std::to_string(n), label.empty() ? " " : label, softkeys);
          // Only the first matching screen line counts.
          return;
        }
      });
    }
  });
}

void MergeProfibusFile(const std::string& runtime, const std::string& project) {
  IgnoreErrors([&] {
    const std::string from = runtime + "oem\\hmi\\profibus.txt";
    const std::string to = project + "profibus.txt";
    std::vector<std::string> given, own;
    // If the runtime list is missing or empty, or the project's list cannot be read, nothing
    // changes.
    if (!ReadLines(from, given) || given.empty() || !ReadLines(to, own)) return;
    // A list with a line that is no text is not merged: the project keeps
    // its list as it was.
    for (const auto& file : {std::make_pair(from, &given), std::make_pair(to, &own)}) {
      if (size_t odd = FirstOddLine(*file.second)) {
        ReportError("CopyDlg.MergeProfibusFile",
                    file.first + ": line " + std::to_string(odd) +
                        " is no text; the project's PROFIBUS list is left as it was");
        return;
      }
    }
    std::vector<std::string> collected;
    // An entry is known by its first four characters. A runtime line "0815 Valve" is added only if
    // no project line and no line already collected starts with "0815".
    auto listed = [](const std::vector<std::string>& lines, const std::string& key) {
      for (const std::string& l : lines)
        if (l.substr(0, 4) == key) return true;
      return false;
    };
    for (const std::string& line : given) {
      // An empty line is no entry; an entry the runtime lists twice is added once.
      if (Trim(line).empty()) continue;
      std::string key = line.substr(0, 4);
      if (!listed(own, key) && !listed(collected, key)) collected.push_back(line);
    }
    std::string kept, added;
    for (const std::string& line : own)
      if (!line.empty()) kept += (kept.empty() ? "" : "\r\n") + line;
    for (const std::string& line : collected) added += line + "\r\n";
    // For own {"A","","B"} and collected {"C"}, the file becomes "A\r\nB\r\nC\r\n\r\n". It is
    // rewritten even when nothing is added.
    Check(files::WriteAll(to, kept + "\r\n" + added + "\r\n"));
  });
}

std::string IniFileProblem(const std::string& path) {
  // A missing file is not this check's concern; its callers test existence where it matters.
  if (!files::PathExists(path)) return "";
  std::string data;
  if (!profile::ReadText(path, data)) return path + " cannot be read (" + LastErrorText() + ")";
  // An empty file counts as usable.
  if (data.empty()) return "";
  std::vector<std::string> lines = SplitLines(data);
  if (size_t odd = FirstOddLine(lines))
    return path + " is damaged: line " + std::to_string(odd) + " is no text";
  for (const std::string& line : lines)
    if (StartsWith(TrimWhite(line), "[")) return "";
  return path + " is damaged: it has no section";
}

std::string ProjectInputProblem(const std::string& runtime, const std::string& project,
                                bool update) {
  // The folder guard comes first, so a refused path is never created or probed.
  std::string folderProblem = ProjectFolderProblem(project, runtime, update);
  if (!folderProblem.empty()) return folderProblem;
  if (!files::FolderExists(WithoutBackslash(runtime)))
    return "the runtime folder " + runtime + " does not exist";
  std::string missing;
  // Every missing file is named, comma-separated, in one message.
  for (size_t i = 0; i < kRequiredRuntimeFilesSize; ++i)
    if (!files::FileExists(runtime + kRequiredRuntimeFiles[i]))
      missing += (missing.empty() ? "" : ", ") + std::string(kRequiredRuntimeFiles[i]);
  if (!missing.empty()) return "the runtime folder " + runtime + " lacks " + missing;
  for (const char* file : {"oem\\hmi\\hmi.ver", "oem\\hmi\\prefs.ini"}) {
    std::string problem = IniFileProblem(runtime + file);
    if (!problem.empty()) return problem;
  }
  const std::string folder = WithoutBackslash(project);
  if (update) {
    if (!files::FolderExists(folder)) return "the project folder " + project + " does not exist";
    // A missing file here passes, because IniFileProblem returns "" for it.
    for (const char* file : {"hmi.ver", "prefs.ini", "transfer.ini"}) {
      std::string problem = IniFileProblem(project + file);
      if (!problem.empty()) return problem;
    }
  } else if (!files::FolderExists(folder) && !files::CreateFolder(folder)) {
    return "the project folder " + project + " cannot be made (" + LastErrorText() + ")";
  }
  // One probe tells a folder that cannot be written before any file is.
  const std::string probe = project + "~zelname.probe";
  // WriteAll leaves an empty probe file, which is deleted at once. The delete's result is not
  // checked.
  if (!files::WriteAll(probe, "")) {
    std::string why = LastErrorText();
    return "the project folder " + project + " cannot be written (" + why + ")";
  }
  files::DeleteFile(probe);
  return "";
}

FolderListing RootFiles(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  std::vector<files::Entry> entries;
  const std::string path = WithoutBackslash(folder);
  if (!files::ListFolder(path, entries)) {
    // PathExists may change the last error. The listing's own error is saved here and put back, so
    // the caller's LastErrorText reports it.
    uint32_t error = LastErrorCode();
    // Only a not-found error on a path that really is absent counts as missing. Access denied, for
    // example, gives kUnlistable.
    bool missing = (error == kErrPathNotFound || error == kErrFileNotFound) &&
                   !files::PathExists(path);
    SetLastErrorCode(error);
    return missing ? FolderListing::kMissing : FolderListing::kUnlistable;
  }
  for (const files::Entry& e : entries)
    if (!(e.attributes & files::kDirectory)) names.push_back(e.name);
  return FolderListing::kListed;
}

void CleanUpNewProject(const std::string& project, const std::vector<std::string>& before) {
  const std::string folder = WithBackslash(project);
  std::vector<std::string> now;
  if (RootFiles(folder, now) != FolderListing::kListed) {
    // Unlisted files cannot be told from the user's own: none goes.
    LogLine("CleanUpNewProject: " + folder + " cannot be listed (" + LastErrorText() +
            "); no file is deleted");
    return;
  }
  for (const std::string& name : now) {
    bool old = false;
    // Names are compared without case, so a file in before stays whatever its spelling now.
    for (const std::string& b : before) old = old || EqualNoCase(b, name);
    if (old) continue;
    IgnoreErrors([&] {
      uint32_t attributes = 0;
      // What the file set's "*.*" of the plain delete sees: no hidden or system files.
      if (!files::GetAttributes(folder + name, attributes) ||
          (attributes & (files::kHidden | files::kSystem)))
        return;
      files::DeleteFile(folder + name);
    });
  }
}

int32_t CopyDlg::MakeNewProject(const std::string& sRuntimePath, std::string& sProjectPath) {
  Procedure p("CopyDlg.MakeNewProjectEx");
  std::string runtime = sRuntimePath;
  std::string languages, mark;
  // A failure anywhere before step 90 leaves the result as kJobFailed.
  int32_t result = kJobFailed;

  // Jobs queued by an earlier run are dropped before new ones are queued.
  p.Step(10, [&] { ResetCopyJobs(); });
  p.Step(20, [&] {
    SetProgressForm(this, Txt(982, "New project"), "", Txt(983, "Runtime-path:"), runtime,
                    Txt(984, "Project-path:"), sProjectPath, Txt(985, "File:"));
  });
  p.Step(30, [&] { SetHostCaption(*this); });
  p.Step(40, [&] {
    sProjectPath = WithBackslashTrimTest(sProjectPath);
    runtime = WithBackslash(runtime);
  });
  // The check runs on the normalized paths and before anything is written. A refusal is reported
  // as step 45.
  std::string problem = ProjectInputProblem(runtime, sProjectPath, false);
  if (!problem.empty()) {
    LogLine("MakeNewProject: " + problem + "; nothing was changed");
    p.Fail(45, problem + "; nothing was changed");
    return kJobFailed;
  }
  // The languages come from whatever prefs.ini already lies in the chosen folder.
  p.Step(50, [&] { ProjectLanguages(sProjectPath, languages, mark); });
  // This is the full set: not a connection, and Prefs rows are overwritten.
  p.Step(60, [&] { CopyFilesToProject(runtime, sProjectPath, false, false, languages, mark); });
  p.Step(70, [&] {
    CreateHiddenFolder(sProjectPath + "usermask");
    CreateHiddenFolder(sProjectPath + "usermask\\hlp");
  });
  IgnoreErrors([&] {
    // The version of panmain.exe is preferred. Without it, the runtime's dialog library gives the
    // version, and any failure only leaves the label as it was.
    std::string version = files::FileExists(runtime + "oem\\panmain.exe")
                              ? FileVersion(runtime + "oem\\panmain.exe")
                              : FileVersion(runtime + "qz\\qz_rt\\wingen\\hmi\\appl\\vantrixdialog.dll");
    Set("lblVersion", "Caption", Txt(989, "Project version:") + " " + version);
  });
  // The queued copy and delete jobs are carried out only here.
  p.Step(90, [&] { result = RunCopyJobs(); });
  // The project scripts run only when every copy succeeded.
  if (result == kJobOk) p.Step(100, [&] { RunProjectScripts(runtime, sProjectPath, kNewProjectMode); });
  return result;
}

int32_t CopyDlg::UpdateProject(std::string& sRuntimePath, std::string& sProjectPath) {
  Procedure p("CopyDlg.UpdateProjectEx");
  std::string languages, mark;
  int32_t result = kJobFailed;

  p.Step(10, [&] { ResetCopyJobs(); });
  p.Step(20, [&] {
    // Both paths are normalized through the references, so the caller sees the backslashed forms.
    sProjectPath = WithBackslashTrimTest(sProjectPath);
    sRuntimePath = WithBackslashTrimTest(sRuntimePath);
  });
  const std::string& runtime = sRuntimePath;
  const std::string& project = sProjectPath;
  std::string problem = ProjectInputProblem(runtime, project, true);
  if (!problem.empty()) {
    LogLine("UpdateProject: " + problem + "; nothing was changed");
    p.Fail(25, problem + "; nothing was changed");
    return kJobFailed;
  }
  int line = 30;
  for (const char* file : {"mdebdeax.ini", "mdebdeax.org"})
    for (const MdeSetting& s : kMdeSettings)
      p.Step(line++, [&] {
        if (files::FileExists(project + file)) Check(WriteIni(s.section, s.key, s.value, project + file));
      });
  p.Step(40, [&] {
    SetProgressForm(this, Txt(986, "Project Update"), "", Txt(983, "Runtime-path:"), runtime,
                    Txt(984, "Project-path:"), project, Txt(985, "File:"));
  });
  p.Step(50, [&] { SetHostCaption(*this); });
  p.Step(60, [&] {
    std::string oldVersion, newVersion;
    // A nonzero leading number in Quarzo compares VersionQZ values. Otherwise the project's
    // Version is compared with panmain.exe's file version, and "- -" stands in any missing entry.
    if (LeadingNumber(ReadIni("GLOBAL", "Quarzo", "0", project + "transfer.ini")) != 0) {
      oldVersion = ReadIni("GLOBAL", "VersionQZ", "- -", project + "hmi.ver");
      newVersion = ReadIni("GLOBAL", "VersionQZ", "- -",
                           runtime + "qz\\qz_rt\\wingen\\hmi\\cfg\\vantrixver.ini");
    } else {
      oldVersion = ReadIni("GLOBAL", "Version", "- -", project + "hmi.ver");
      newVersion = FileVersion(runtime + "oem\\panmain.exe");
    }
    Set("lblVersion", "Caption",
        Txt(986, "Project Update") + ": " + NormalizeVersion(oldVersion) + " --> " +
            NormalizeVersion(newVersion));
    Refresh();
  });
  p.Step(70, [&] {
    if (!files::FolderExists(project + "usermask")) CreateHiddenFolder(project + "usermask");
    if (!files::FolderExists(project + "usermask\\hlp")) CreateHiddenFolder(project + "usermask\\hlp");
  });
  p.Step(80, [&] { ProjectLanguages(project, languages, mark); });
  // Softkey files are built before the runtime set is queued, so they reflect the project's
  // screens as they stand.
  p.Step(90, [&] { AddMissingSoftkeyFiles(runtime, project, languages); });
  p.Step(100, [&] { CopyFilesToProject(runtime, project, false, true, languages, mark); });
  p.Step(110, [&] {
    // A delete job for still*.txt in the project root is queued behind the copies and runs with
    // them.
    ConfigDeleteJob(project, "still*.txt", "KRT initialisieren", "", "Alte Files l\xF6schen....", "");
  });
  for (int n = 1; n <= kLastConnection; ++n) {
    std::string c = project + "conn_" + std::to_string(n);
    // A failed existence check skips that connection, as does a missing folder.
    if (!OrDefault(false, [&] { return files::FolderExists(c); })) continue;
    // Every connection reuses steps 120 to 122. Each receives the reduced connection set, in
    // update form.
    p.Step(120, [&] { CopyFilesToProject(runtime, c, true, true, languages, mark); });
    p.Step(121, [&] {
      if (!files::FolderExists(c + "\\usermask")) {
        CreateHiddenFolder(c + "\\usermask");
        CreateHiddenFolder(c + "\\usermask\\hlp");
      }
    });
    p.Step(122, [&] {
      if (!files::FolderExists(c + "\\script")) Check(files::CreateFolder(c + "\\script"));
    });
  }
  p.Step(130, [&] { result = RunCopyJobs(); });
  if (result == kJobOk) {
    // The PROFIBUS merge runs only after all queued jobs succeeded. The project scripts follow it.
    p.Step(140, [&] { MergeProfibusFile(runtime, project); });
    p.Step(141, [&] { RunProjectScripts(runtime, project, kUpdateProjectMode); });
  }
  return result;
}

}  // namespace zel
