/*
 * Runs a panel list as one parent process plus one child process of this program per panel, and
 * holds the child's side of that run. RunPanelList checks the whole list, asks the run's question
 * once, writes a member file for each panel and starts a child on it. It keeps at most
 * list.parallel children alive and polls for their end. In a child, PanelMemberOf reads the member
 * file, BeginPanelMember fills g_member and routes every message box to QuietView, and
 * EndPanelMember writes the [Result] section that OutcomeOf reads back in the parent.
 */
#include "main/panel_run.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "main/panel_list.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "platform/processes.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/text.h"
#include "project/copy_dlg.h"
#include "startup/conventions.h"
#include "startup/embed.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/manifest.h"
#include "startup/settings.h"
#include "startup/waiting.h"
#include "systemtransfer/addon.h"
#include "systemtransfer/preflight.h"

namespace zel {

namespace {

const char kTitle[] = "Panel list";

// The job types a job file can hold while its job waits for the panel.
bool IsJobType(const std::string& typ) {
  // Typ values of a job that still waits: RefusalBeforeStart leaves a panel holding one alone, and
  // EndPanelMember takes one in the staging folder as a staged job.
  static const char* const kTypes[] = {"PROJECT",   "SYSTEM_Q6",    "SYSTEM_Q6_QZ", "SYSTEM_NC",
                                       "SYSTEM_NC_QZ", "SYSTEM_VX", "SYSTEM_SLOT",  "UPDATE"};
  for (const char* t : kTypes)
    if (typ == t) return true;
  return false;
}

// Line breaks and tabs become blanks, so a message fits one log line, one INI value and one table
// cell.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return Trim(text);
}

// ---- a panel's process ----

struct Member {
  // Set only by BeginPanelMember; while false, EndPanelMember writes nothing.
  bool active = false;
  PanelMember member;
  // The run's answer to the quit question; BeginPanelMember reads it from Quit, where anything but
  // "0" means yes.
  bool quit = true;
  // Handed to SetAddonChoiceForRun by pointer, so it lives in this global for the whole child run.
  std::map<std::string, bool> packages;
  int errors = 0;
  std::string firstError;
};
Member g_member;

// A panel's process shows nothing: its boxes are answered here.
class QuietView : public ui::View {
 public:
  // No box is shown. A critical box is counted as an error and acknowledged with OK. The quit
  // question is counted too and gets the run's single answer. Any other box gets its default
  // button. All are logged, and the first error text is kept for the summary.
  int MessageBox(const std::string& prompt, int style, const std::string& title) override {
    if ((style & 0x70) == ui::kCritical) {
      ++g_member.errors;
      if (g_member.firstError.empty()) g_member.firstError = OneLine(title + ": " + prompt);
      LogLine("Panel list: error " + OneLine(title + ": " + prompt));
      return ui::kIdOk;
    }
    if (ContainsNoCase(prompt, "Do you want to quit?")) {
      if (g_member.firstError.empty()) g_member.firstError = OneLine(title + ": " + prompt);
      ++g_member.errors;
      LogLine("Panel list: " + OneLine(prompt) + " answered " + (g_member.quit ? "Yes" : "No") +
              " (the run's answer)");
      return g_member.quit ? ui::kIdYes : ui::kIdNo;
    }
    int answer = ui::DefaultAnswer(style);
    LogLine("Panel list: \"" + OneLine(prompt) + "\" answered with its default button " +
            std::to_string(answer));
    return answer;
  }
};
QuietView g_quietView;

// ---- the run of the list ----

struct Slot {
  // A slot leaves kPending when start runs for it: it goes to kRunning, or straight to kDone when
  // the panel is refused or its process cannot be started.
  enum State { kPending, kRunning, kDone } state = kPending;
  uint32_t pid = 0;
  std::chrono::steady_clock::time_point started;
  std::string memberFile, log;
};

CopyDlg& ShowListDialog(const ConfigCommand& cmd, const std::string& caption, bool system) {
  ProgramState& s = State();
  CopyDlg& dialog = ProgressDialog();
  IgnoreErrors([&] { dialog.Load(); });
  if (s.ParentWindow != 0)
    EmbedForm(dialog, s.ParentWindow);
  else
    IgnoreErrors([&] { dialog.SetTopmost(true); });
  IgnoreErrors([&] { dialog.Show(); });
  IgnoreErrors([&] {
    dialog.SetBool("PicRT", "Visible", system);
    dialog.SetBool("PicProject", "Visible", !system);
    dialog.Set("", "Caption", caption);
    dialog.Set("lblFrom", "Caption", "Panel list:");
    // The list path without its leading @.
    dialog.Set("txtLabel12", "Text", cmd.Field(2).substr(1));
    dialog.Set("lblTo", "Caption", "Panels:");
  });
  return dialog;
}

// The child's command is the run's own fields with this panel in field 2 and its values in place
// of the run's. Example: \\PANEL2 with address=9 in a system run whose fields 3 to 6 are 2,
// de.lng, 7 and 0 gives "TransferSystem|0|\\PANEL2|2|de.lng|9|0".
std::string PanelCommand(const ConfigCommand& cmd, const ListedPanel& p, bool system) {
  if (system)
    return "TransferSystem|0|" + p.Prefix() + "|" + cmd.Field(3) + "|" + cmd.Field(4) + "|" +
           (p.hasAddress ? p.address : cmd.Field(5)) + "|" + (p.hasKeep ? p.keep : cmd.Field(6));
  return "TransferProject|0|" + p.Prefix() + "|" + cmd.Field(3) + "|" +
         (p.hasKeep ? p.keep : cmd.Field(4));
}

// Why a panel is not served, found without touching it: it does not
// answer, or a job waits on it that its next boot would install.
std::string RefusalBeforeStart(const ListedPanel& p) {
  // Both checks only read: a share that cannot be reached and a job file with a waiting Typ are
  // refusals. The staging time is added only when the file time can be read.
  const std::string share = p.Prefix() + "\\d$";
  if (!OrDefault(false, [&] { return files::FolderExists(share); }))
    return "the panel cannot be reached at " + share + "; nothing was transferred";
  const std::string job = share + "\\VELMORA\\hmi_inst.ini";
  std::string typ = ReadIni("GLOBAL", "Typ", "", job);
  if (IsJobType(typ)) {
    files::FileTime t = 0;
    std::string when = OrDefault(false, [&] { return files::GetModifiedTime(job, t); })
                           ? ", staged " + clock::FormatLocalTime(t)
                           : "";
    return "the panel already holds a staged job (Typ=" + typ + when +
           ") that its next boot installs; it was left as it is";
  }
  return "";
}

PanelOutcome OutcomeOf(const Slot& slot) {
  PanelOutcome o;
  const std::string& f = slot.memberFile;
  std::string code = ReadIni("Result", "Code", "", f);
  o.firstError = ReadIni("Result", "FirstError", "", f);
  // EndPanelMember writes Code last, so an empty Code means the child ended before finishing,
  // whatever else the file holds.
  if (code.empty()) {
    o.result = kPanelFailed;
    o.firstError = "the panel's run ended without a result (see " + slot.log + ")";
    return o;
  }
  const bool staged = ReadIni("Result", "JobStaged", "0", f) == "1";
  const long long result = LeadingNumber(code);
  if (staged) {
    o.files = LeadingNumber(ReadIni("Result", "Files", "-1", f));
    o.bytes = LeadingNumber(ReadIni("Result", "Bytes", "-1", f));
  }
  // The order decides: a staged job counts only with kJobOk, and a cancelled code wins over the
  // rest. An unstaged run whose first error says nothing was transferred or changed was refused.
  // All else failed; JobStaged=1 with any other code ends as failed with "a job was staged with
  // errors: " before its error.
  if (staged && result == kJobOk)
    o.result = kJobStaged;
  else if (result == kJobCancelled)
    o.result = kPanelCancelled;
  else if (!staged && (ContainsNoCase(o.firstError, "nothing was transferred") ||
                       ContainsNoCase(o.firstError, "nothing was changed")))
    o.result = kPanelRefused;
  else
    o.result = kPanelFailed;
  if (o.result == kPanelFailed && staged)
    o.firstError = "a job was staged with errors: " + o.firstError;
  return o;
}

// Counts are taken afresh from the slots on each call, and the bar's Max is the number of panels.
void ShowProgress(CopyDlg& dialog, const std::vector<Slot>& slots) {
  int done = 0, running = 0;
  for (const Slot& s : slots) {
    done += s.state == Slot::kDone;
    running += s.state == Slot::kRunning;
  }
  IgnoreErrors([&] {
    dialog.Set("txtLabel22", "Text",
               std::to_string(done) + " of " + std::to_string(slots.size()) + " done, " +
                   std::to_string(running) + " running");
    dialog.SetNumber("ProgressBar1", "Max", static_cast<double>(slots.size()));
    dialog.SetNumber("ProgressBar1", "Value", done);
    dialog.Refresh();
  });
}

}  // namespace

// A panel field that begins with @ names a list file; the rest is its path.
bool NamesPanelList(const std::string& panelField) {
  return !panelField.empty() && panelField[0] == '@';
}

// Returns the number of panels without their job, or 1 when the list is refused before any panel
// is touched.
int RunPanelList(const ConfigCommand& cmd) {
  const bool system = cmd.mode == ConfigMode::TransferSystem;
  const std::string word = system ? "TransferSystem" : "TransferProject";
  const std::string listPath = cmd.Field(2).substr(1);
  CopyDlg& dialog = ShowListDialog(
      cmd, std::string(kTitle) + ": " + (system ? "System transfer" : "Project transfer"), system);
  // Every check that uses refuse comes before the first panel is started; it reports in the log,
  // an error report and stderr, ends the run's log and closes the dialog.
  auto refuse = [&](const std::string& problem) {
    LogLine(word + " " + cmd.Field(2) + ": " + problem + "; no panel was touched");
    ReportError(kTitle, "The panel list " + listPath + ": " + problem + "; no panel was touched");
    std::fprintf(stderr, "%s\n", ("The panel list " + listPath + ": " + problem + "; no panel was touched").c_str());
    LogRunEnd("ZELNAME END (" + word + " panel list refused)");
    IgnoreErrors([&] { dialog.Unload(); });
    return 1;
  };

  // The whole list before any panel.
  PanelListUse use;
  use.systemTransfer = system;
  if (system) {
    int32_t type = 0;
    if (!InstallTypeFromField(cmd.Field(3), type))
      return refuse("the install type \"" + cmd.Field(3) + "\" is not one of 0 to 6");
    // Install types 5 and 6 let a control address be an IPv4 address; the command line's own
    // address is checked by the same rule as the list's.
    use.qz = type == 5 || type == 6;
    if (!cmd.Field(5).empty() && !ControlAddressFits(cmd.Field(5), use.qz))
      return refuse("the control address \"" + cmd.Field(5) + "\" of the command line is not a number" +
                    (use.qz ? " nor an IPv4 address" : ""));
  }
  std::string text;
  if (listPath.empty() || !OrDefault(false, [&] { return files::ReadAll(listPath, text); }))
    return refuse("cannot be read (" + LastErrorText() + ")");
  PanelList list;
  std::string error;
  if (!ParsePanelList(text, use, list, error)) return refuse(error);
  const std::string logs = PanelListLogFolder(listPath);
  if (!OrDefault(false, [&] { return files::FolderExists(logs) || files::CreateFolder(logs); }))
    return refuse("the folder of the panels' logs " + logs + " cannot be made (" + LastErrorText() + ")");
  LogLine(word + " " + cmd.Field(2) + ": " + std::to_string(list.panels.size()) +
          " panel(s), " + std::to_string(list.parallel) + " at a time, logs in " + logs);

  // The run's questions, once.
  ++State().QuestionsShown;
  // Asked once for the whole run and passed to every child as Quit. If the box cannot be shown,
  // OrDefault gives Yes, so a failed copy then stops that panel's transfer.
  const bool quit =
      OrDefault<int>(ui::kIdYes, [] {
        return ui::MessageBox(
            "When a file cannot be copied to a panel, stop that panel's transfer?\r\n\r\n"
            "Yes: that panel gets no job. No: its transfer goes on without the file.",
            ui::kYesNo | ui::kQuestion, kTitle);
      }) == ui::kIdYes;
  LogLine(word + ": a failed copy " + (quit ? "stops" : "does not stop") + " a panel's transfer");
  std::map<std::string, bool> packages;
  const std::string runtime = WithBackslash(files::ProgramDir());
  // Only a system run whose install.ini has Addon=1 asks for packages. The first panel whose share
  // answers supplies what the form shows, and that one choice goes to every member file; with no
  // panel answering, packages stays empty.
  if (system && LeadingNumber(ReadIni("GLOBAL", "Addon", "0", runtime + "install\\install.ini")) == 1) {
    // The versions on the panel come from the first panel that answers.
    for (const ListedPanel& p : list.panels) {
      if (!OrDefault(false, [&] { return files::FolderExists(p.Prefix() + "\\d$"); })) continue;
      IgnoreErrors([&] {
        Addon form;
        form.CollectChoice(&packages);
        form.ShowTab(runtime, p.Prefix() + "\\d$\\VELMORA\\");
        form.Unload();
      });
      IgnoreErrors([&] { dialog.SetTopmost(true); });
      break;
    }
    std::string chosen;
    for (const auto& [name, on] : packages)
      if (on) chosen += (chosen.empty() ? "" : ", ") + name;
    LogLine(word + ": add-on packages for every panel: " + (chosen.empty() ? "none" : chosen));
  }

  // The panels, side by side.
  const std::string program = files::ProgramPath();
  std::vector<Slot> slots(list.panels.size());
  std::vector<PanelOutcome> outcomes(list.panels.size());
  size_t next = 0;
  int running = 0;
  bool cancelled = false;
  // Cleared first, so only a cancel given during this run stops new starts.
  Jobs().CancelRequested = false;
  auto finish = [&](size_t i, const PanelOutcome& o) {
    outcomes[i] = o;
    slots[i].state = Slot::kDone;
    LogLine(word + ": " + list.panels[i].Prefix() + " " + o.result +
            (o.firstError.empty() ? "" : ": " + o.firstError));
  };
  auto start = [&](size_t i) {
    const ListedPanel& p = list.panels[i];
    Slot& slot = slots[i];
    slot.memberFile = logs + "\\" + p.name + ".run";
    slot.log = logs + "\\" + p.name + ".log";
    slot.started = std::chrono::steady_clock::now();
    PanelOutcome o;
    // A refused panel gets no process and does not raise running, so the start loop goes straight
    // on to the next panel.
    o.firstError = RefusalBeforeStart(p);
    if (!o.firstError.empty()) {
      o.result = kPanelRefused;
      finish(i, o);
      return;
    }
    bool ready = OrDefault(false, [&] {
      // A member file left from an earlier run is deleted first, so its [Result] cannot pass for
      // this run's; if it cannot be deleted, the panel is not started.
      if (files::FileExists(slot.memberFile) && !files::DeleteFile(slot.memberFile)) return false;
      // Parent lets the child check that this run still exists; Command, Log, Quit and the
      // packages are all the child gets from it.
      bool ok = WriteIni("Run", "Parent", std::to_string(sys::CurrentProcessId()), slot.memberFile) &&
                WriteIni("Run", "Command", PanelCommand(cmd, p, system), slot.memberFile) &&
                WriteIni("Run", "Log", slot.log, slot.memberFile) &&
                WriteIni("Run", "Quit", quit ? "1" : "0", slot.memberFile);
      for (const auto& [name, on] : packages)
        ok = ok && WriteIni("Package", name, on ? "1" : "0", slot.memberFile);
      return ok;
    });
    uint32_t pid = 0;
    if (!ready || !OrDefault(false, [&] {
          // The program and kPanelRunWord plus the member file, each quoted, so the whole path
          // reaches PanelMemberOf as one argument.
          return proc::StartCommand("\"" + program + "\" \"" + kPanelRunWord + slot.memberFile + "\"", 0, pid);
        })) {
      o.result = kPanelFailed;
      o.firstError = std::string(ready ? "the panel's run could not be started" : slot.memberFile + " cannot be written") +
                     " (" + LastErrorText() + "); nothing was transferred";
      finish(i, o);
      return;
    }
    slot.pid = pid;
    slot.state = Slot::kRunning;
    ++running;
    LogLine(word + ": " + p.Prefix() + " started (process " + std::to_string(pid) + ", log " + slot.log + ")");
  };
  // Each pass notes a cancel, starts panels up to list.parallel, shows progress, stops when
  // nothing runs and nothing more will start, then waits 100 ms and collects the ended children.
  // Example: 10 panels at parallel=4 start 4, and each ended child frees a place for the next
  // pass.
  for (;;) {
    if (!cancelled && Jobs().CancelRequested) {
      cancelled = true;
      LogLine(word + ": cancelled; no further panel is started, the running ones end");
    }
    while (!cancelled && running < list.parallel && next < slots.size()) start(next++);
    ShowProgress(dialog, slots);
    if (running == 0 && (cancelled || next >= slots.size())) break;
    IgnoreErrors([] { WaitMilliseconds(100); });
    for (size_t i = 0; i < slots.size(); ++i) {
      Slot& slot = slots[i];
      // A process check that fails counts as still running, so a panel is judged only once its
      // process is surely gone.
      if (slot.state != Slot::kRunning || OrDefault(true, [&] { return proc::ProcessExists(slot.pid); }))
        continue;
      --running;
      PanelOutcome o = OutcomeOf(slot);
      o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - slot.started).count();
      finish(i, o);
    }
  }
  // After a cancel, the panels never started are recorded as cancelled, so every panel has an
  // outcome.
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].state == Slot::kPending) {
      PanelOutcome o;
      o.result = kPanelCancelled;
      o.firstError = "not started: the run was cancelled";
      finish(i, o);
    }

  // The summary: printed, logged, listed and written beside the list.
  int staged = 0, without = 0, failed = 0;
  for (const PanelOutcome& o : outcomes) {
    // without counts every panel lacking its job, refused and cancelled ones included; failed
    // counts only kPanelFailed.
    staged += o.GotJob();
    without += !o.GotJob();
    failed += o.result == kPanelFailed;
  }
  const std::string heading = "ZelName " + word + " of " + listPath + ", " + sys::LocalTimeStamp() +
                              ": " + std::to_string(staged) + " of " +
                              std::to_string(outcomes.size()) + " panel(s) got their job, " +
                              std::to_string(failed) + " failed";
  const std::string table = PanelSummaryTable(list.panels, outcomes);
  std::fprintf(stdout, "%s\n%s", heading.c_str(), table.c_str());
  std::fflush(stdout);
  for (const std::string& row : Split(table, '\n'))
    if (!row.empty()) LogLine(word + ": " + row);
  const std::string resultFile = PanelListResultFile(listPath);
  // A failed write is reported but leaves the exit code as it is.
  if (!OrDefault(false, [&] {
        return files::WriteAll(resultFile, PanelResultFileText(heading, list, outcomes));
      }))
    ReportError(kTitle, "The result " + resultFile + " could not be written (" + LastErrorText() + ")");
  LogRunEnd("ZELNAME END (" + word + " panel list: " + std::to_string(staged) + " of " +
            std::to_string(outcomes.size()) + " staged, " + std::to_string(failed) + " failed, " +
            std::to_string(without) + " without their job)");
  // The rows stay in the dialog while the user reads the outcome.
  IgnoreErrors([&] {
    dialog.ListItems().clear();
    for (const std::string& row : Split(table, '\n'))
      if (!row.empty()) dialog.AddListItem(row);
    dialog.SetBool("List1", "Visible", true);
    dialog.SetBool("cmdCancel", "Visible", false);
    dialog.Refresh();
  });
  IgnoreErrors([&] {
    ui::MessageBox(heading + "\r\n\r\nThe summary is in " + resultFile +
                       (without ? "; a run with it as its list serves the panels that did not get their job." : "."),
                   ui::kOkOnly | (without ? ui::kExclamation : ui::kInformation), kTitle);
  });
  IgnoreErrors([&] { dialog.Unload(); });
  return without;
}

std::optional<PanelMember> PanelMemberOf(const std::string& t, std::string& problem) {
  // No result with an empty problem: the line is no panel run. No result with a problem: it is one
  // that cannot go on.
  if (!StartsWithNoCase(t, kPanelRunWord)) return std::nullopt;
  PanelMember m;
  m.file = t.substr(std::string(kPanelRunWord).size());
  long long parent = LeadingNumber(ReadIni("Run", "Parent", "0", m.file));
  m.command = ReadIni("Run", "Command", "", m.file);
  m.log = ReadIni("Run", "Log", "", m.file);
  if (m.command.empty() || m.log.empty() || parent <= 0) {
    problem = "the member file " + m.file + " names no panel's run";
    return std::nullopt;
  }
  // Only a run of a list starts a panel's process: it bypasses the test
  // for a second instance.
  if (!OrDefault(false, [&] { return proc::ProcessExists(static_cast<uint32_t>(parent)); })) {
    problem = "the run of the panel list that wrote " + m.file + " (process " +
              std::to_string(parent) + ") is gone";
    return std::nullopt;
  }
  return m;
}

void BeginPanelMember(const PanelMember& member) {
  // Reset whole, so errors and the first error start empty for this panel.
  g_member = Member();
  g_member.active = true;
  g_member.member = member;
  g_member.quit = ReadIni("Run", "Quit", "1", member.file) != "0";
  std::string keys;
  // Read without a key, [Package] gives its key names separated by NUL characters; each key is
  // then read, and only "1" turns it on.
  IgnoreErrors([&] { profile::GetString("Package", std::nullopt, "", keys, 32767, member.file); });
  for (const std::string& key : Split(keys, '\0'))
    if (!key.empty()) g_member.packages[key] = ReadIni("Package", key, "0", member.file) == "1";
  // The choice is passed by pointer into g_member, which lasts until the process ends; every later
  // box then goes to QuietView.
  SetAddonChoiceForRun(&g_member.packages);
  ui::SetView(&g_quietView);
}

void EndPanelMember(int result) {
  if (!g_member.active) return;
  const std::string& f = g_member.member.file;
  // A job counts as staged only when the staging folder's hmi_inst.ini holds a job Typ. Files and
  // bytes come from the manifest only when it reads and parses with result 0; else both stay 0.
  std::string staging = State().CurrentStagingFolder;
  bool staged = false;
  long long files = 0, bytes = 0;
  IgnoreErrors([&] {
    if (staging.empty()) return;
    staging = WithBackslash(staging);
    staged = IsJobType(ReadIni("GLOBAL", "Typ", "", staging + "hmi_inst.ini"));
    std::string manifest;
    std::vector<ManifestEntry> entries;
    if (staged && files::ReadAll(staging + kManifestFile, manifest) && ParseManifest(manifest, entries) == 0) {
      files = static_cast<long long>(entries.size());
      for (const ManifestEntry& e : entries) bytes += static_cast<long long>(e.size);
    }
  });
  WriteIni("Result", "JobStaged", staged ? "1" : "0", f);
  WriteIni("Result", "Files", std::to_string(files), f);
  WriteIni("Result", "Bytes", std::to_string(bytes), f);
  WriteIni("Result", "Errors", std::to_string(g_member.errors), f);
  WriteIni("Result", "FirstError", g_member.firstError, f);
  // The code last: the run reads a result only when it is whole.
  WriteIni("Result", "Code", std::to_string(result), f);
}

bool InPanelMember() { return g_member.active; }

}  // namespace zel
