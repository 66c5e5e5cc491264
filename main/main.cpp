#include "main/main.h"

#include <cmath>

#include "copyjobs/copy_jobs.h"
#include "main/cmdline.h"
#include "main/panel_run.h"
#include "main/panel_status.h"
#include "network/adapter_config.h"
#include "network/addresses.h"
#include "network/computer_name.h"
#include "panel/ermzeldir.h"
#include "platform/clock.h"
#include "platform/com_calls.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "process/process_info.h"
#include "project/copy_dlg.h"
#include "project/folder_guard.h"
#include "project/new_project.h"
#include "project/question_dlg.h"
#include "registry/key_config.h"
#include "startup/conventions.h"
#include "startup/embed.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/settings.h"
#include "startup/waiting.h"
#include "systemtransfer/preflight.h"
#include "systemtransfer/transfer_system.h"

namespace zel {

namespace {

// The program's exit code: the panels of a panel list without their job.
int g_exitCode = 0;

// Environment value as a fixed buffer of `buffer` characters gives it: a
// value that does not fit is unusable.
std::string ReadEnvFixed(const std::string& name, size_t buffer) {
  std::string value;
  if (!sys::GetEnv(name, value) || value.size() >= buffer) return "";
  return value;
}

std::string ProgramNameWithoutExtension() {
  std::string name = ExecutableName(files::ProgramPath());
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void RunNetToolForm(const std::string& raw, const NetToolCommand& cmd) {
  const std::string& log = State().LogFile;
  LogCommon("ZELNAME START (CmdLine:'" + raw + "')", log);
  const std::vector<std::string>& f = cmd.fields;
  auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
  std::string refused = f.size() >= 8 ? RefusedNewComputerName(f[7]) : "";
  // The metric as it was typed: a 16-bit number would make 0 of an empty
  // field and wrap a large one.
  if (refused.empty() && f.size() >= 7 && LeadingInt32(f[1]) != 1)
    refused = CheckGatewayMetric(f[5], f[4]);
  // Any command word with seven fields sets the adapter.
  if (!refused.empty())
    LogCommon("ZELNAME: " + refused + "; nothing was changed", log);
  else if (f.size() >= 7)
    IgnoreErrors([&] {
      SetNetConfigXP(LeadingInt32(f[1]), f[2], f[3], f[4], LeadingInt16(f[5]), f[6]);
    });
  else if (EqualNoCase(field(0), "SetNetConfigXP"))
    LogCommon("ZELNAME: SetNetConfigXP needs the fields dhcp|ip|mask|gateway|metric|network "
              "name; nothing was changed",
              log);
  if (refused.empty() && f.size() >= 8 &&
      OrDefault(false, [&] { return SetMyComputerName(f[7], true); }))
    WriteRebootIni();
  if (cmd.getNetConfig && f.size() >= 2)
    IgnoreErrors([&] { getNetConfigToFile(field(1), field(2)); });
  else if (EqualNoCase(field(0), "SetNetConfig"))
    IgnoreErrors([&] { setNetConfigFromFile(field(1), field(2)); });
  LogCommon("ZELNAME END", log);
}

// The progress dialog of the configuration-side modes: inside the host
// window when the command line names one, else on top of all windows.
CopyDlg& ShowProgressDialog(bool runtimePicture) {
  ProgramState& s = State();
  CopyDlg& dialog = ProgressDialog();
  IgnoreErrors([&] { dialog.Load(); });
  if (s.ParentWindow != 0)
    EmbedForm(dialog, s.ParentWindow);
  else
    IgnoreErrors([&] { dialog.SetTopmost(true); });
  IgnoreErrors([&] { dialog.Show(); });
  IgnoreErrors([&] {
    dialog.SetBool("PicRT", "Visible", runtimePicture);
    dialog.SetBool("PicProject", "Visible", !runtimePicture);
  });
  return dialog;
}

// What the user was shown during the run, for its end line.
std::string ShownCounts() {
  const ProgramState& s = State();
  return std::to_string(s.ErrorBoxesShown) + " error message(s) shown, " +
         std::to_string(s.QuestionsShown) + " question(s) shown";
}

// A project operation refused before it touched anything: the reason in
// the log and in an error report, and the dialog goes.
void RefuseProjectRun(CopyDlg& dialog, const std::string& word, const std::string& label,
                      const std::string& problem) {
  LogLine(word + ": " + problem + "; nothing was changed");
  ReportError(label, problem + "; nothing was changed");
  LogRunEnd("ZELNAME END (" + word + " refused)");
  IgnoreErrors([&] { dialog.Unload(); });
}

void RunMakeNewProject(const ConfigCommand& cmd) {
  ProgramState& s = State();
  // With a host window the program runs from the runtime delivery; without
  // one it runs from the project folder and names the runtime in quotes.
  // A field in quotes loses them (its first and last characters); one
  // without is the folder as it stands.
  std::string runtime, project;
  if (s.ParentWindow != 0) {
    runtime = files::ProgramDir();
    project = cmd.Field(2);
  } else {
    runtime = cmd.Field(2);
    if (runtime.size() >= 2 && runtime.front() == '"' && runtime.back() == '"')
      runtime = runtime.substr(1, runtime.size() - 2);
    project = files::ProgramDir();
  }
  CopyDlg& dialog = ShowProgressDialog(false);
  // A failed run deletes root files of the project folder: a folder that
  // is no project's is refused first, and only files of this run go, so
  // the files there before must be known.
  std::string problem = ProjectFolderProblem(project, runtime, false);
  std::vector<std::string> before;
  if (problem.empty() && RootFiles(project, before) == FolderListing::kUnlistable)
    problem = "the project folder " + project + " cannot be listed (" + LastErrorText() + ")";
  if (!problem.empty()) {
    RefuseProjectRun(dialog, "MakeNewProject", "CopyDlg.MakeNewProjectEx", problem);
    return;
  }
  // The run and the project scripts get the checked folder in full.
  std::string full;
  if (ProjectFolderFullPath(project, full)) project = full;
  int32_t result = -1;
  IgnoreErrors([&] { result = dialog.MakeNewProject(runtime, project); });
  if (result != 0) IgnoreErrors([&] { CleanUpNewProject(WithBackslash(project), before); });
  LogRunEnd("ZELNAME END (MakeNewProject result=" + std::to_string(result) + ", " +
            ShownCounts() + ")");
  IgnoreErrors([&] { dialog.Unload(); });
}

void RunUpdateProject(const ConfigCommand& cmd) {
  ProgramState& s = State();
  // Without a host window the project may come in quotes, as the runtime
  // does for a new project.
  std::string field = cmd.Field(2);
  if (s.ParentWindow == 0 && field.size() >= 2 && field.front() == '"' && field.back() == '"')
    field = field.substr(1, field.size() - 2);
  std::string project = WithBackslash(field);
  std::string runtime = WithBackslash(files::ProgramDir());
  // A folder that is no project's, damaged settings or a folder that cannot
  // be written stop the run before the question writes its answer into it.
  std::string problem = ProjectInputProblem(runtime, project, true);
  if (!problem.empty()) {
    RefuseProjectRun(ShowProgressDialog(false), "UpdateProject", "CopyDlg.UpdateProjectEx",
                     problem);
    return;
  }
  std::string full;
  if (ProjectFolderFullPath(project, full)) project = full;
  std::string keep = ReadIni("GLOBAL", "KeepOEMFiles", "", project + "prefs.ini");
  if (keep.empty()) {
    int32_t answer = 2;
    IgnoreErrors([&] {
      QuestionDlg question;
      question.Load();
      EmbedForm(question, s.ParentWindow);
      question.Show();
      answer = question.Question("");
      question.Unload();
    });
    if (answer == 6)
      WriteIni("GLOBAL", "KeepOEMFiles", "1", project + "prefs.ini");
    else if (answer == 7)
      WriteIni("GLOBAL", "KeepOEMFiles", "0", project + "prefs.ini");
    else {
      LogRunEnd("ZELNAME END (UpdateProject: the KeepOEMFiles question was not answered)");
      return;
    }
  }
  CopyDlg& dialog = ShowProgressDialog(false);
  int32_t result = -1;
  IgnoreErrors([&] { result = dialog.UpdateProject(runtime, project); });
  LogRunEnd("ZELNAME END (UpdateProject result=" + std::to_string(result) + ", " +
            ShownCounts() + ")");
  IgnoreErrors([&] { dialog.Unload(); });
}

// The local version update on a panel: the runtime of the program's folder
// goes to the panel's own d:\VELMORA as an update, and the result goes into
// the job file.
void RunSystemVersionUpdate(bool newForm) {
  ProgramState& s = State();
  const std::string job = "d:\\Velmora\\hmi_inst.ini";
  if (newForm) WriteIni("GLOBAL", "Typ", " ", job);
  CopyDlg& dialog = ProgressDialog();
  IgnoreErrors([&] { dialog.Load(); });
  IgnoreErrors([&] { dialog.Show(); });
  IgnoreErrors([&] {
    ui::View& view = ui::CurrentView();
    int x = static_cast<int>(std::lround(view.ScreenWidth() / 2.0 - dialog.GetNumber("", "Width") / 30.0));
    int y = static_cast<int>(std::lround(view.ScreenHeight() / 2.0 - dialog.GetNumber("", "Height") / 30.0));
    dialog.SetNumber("", "Left", x * 15.0);
    dialog.SetNumber("", "Top", y * 15.0);
    if (newForm) {
      dialog.SetTopmost(true);
      if (s.ParentWindow != 0) dialog.SetParentWindow(s.ParentWindow);
    } else {
      dialog.BringToTop();
    }
  });
  IgnoreErrors([&] {
    dialog.SetBool("PicRT", "Visible", true);
    dialog.SetBool("PicProject", "Visible", false);
    dialog.SetBool("cmdCancel", "Visible", false);
  });
  s.Interactive = false;
  int32_t installType = kTypeUpdate;
  int32_t result = 0;
  if (!IgnoreErrors([&] {
        result = TransferSystemEx(dialog, WithBackslash(files::ProgramDir()), "d:", installType, true, "");
      }))
    result = 0;
  WriteIni("GLOBAL", "VersionUpdate", std::to_string(result), job);
  IgnoreErrors([&] { dialog.Unload(); });
  if (!newForm) {
    IgnoreErrors([&] {
      if (!files::FolderExists("c:\\VELMORA")) files::CreateFolder("c:\\VELMORA");
    });
    WriteIni("GLOBAL", "Path", files::CurrentDirectory(), "c:\\VELMORA\\start.bat");
  }
  LogRunEnd(std::string("ZELNAME END (") + (newForm ? "TransferSystemVersionNew" : "TransferSystemVersionOLD") +
            " result=" + std::to_string(result) + ")");
}

void RunConfigMode(const ConfigCommand& cmd) {
  ProgramState& s = State();
  s.ParentWindow = cmd.parentWindow;
  switch (cmd.mode) {
    case ConfigMode::TransferSystem:
      s.LanguageFile = cmd.Field(4);
      s.KeepOemFilesValue = cmd.Field(6);
      break;
    case ConfigMode::MakeNewProject:
      s.LanguageFile = cmd.Field(3);
      s.UseProjectLanguages = cmd.Field(4) == "L";
      break;
    case ConfigMode::TransferProject:
      s.LanguageFile = cmd.Field(3);
      s.KeepOemFilesValue = cmd.Field(4);
      break;
    case ConfigMode::UpdateProject:
      s.LanguageFile = cmd.Field(3);
      s.UseProjectLanguages = cmd.Field(4) == "L";
      break;
    case ConfigMode::TransferSystemVersionNew:
    case ConfigMode::TransferSystemVersionOLD:
      s.LanguageFile.clear();
      break;
  }
  std::string word = ConfigModeWord(cmd.mode);
  if (!word.empty() && word.back() == '|') word.pop_back();
  auto notAvailable = [&] {
    LogLine("ZELNAME: the run mode '" + word +
            "' is not available in this build; nothing was changed");
    LogRunEnd("ZELNAME END (" + word + " not available)");
  };

  // A line of panels: one process of this program per panel.
  if ((cmd.mode == ConfigMode::TransferProject || cmd.mode == ConfigMode::TransferSystem) &&
      NamesPanelList(cmd.Field(2)) && !InPanelMember()) {
    g_exitCode = RunPanelList(cmd);
    return;
  }

  if (cmd.mode == ConfigMode::TransferProject) {
    CopyDlg& dialog = ShowProgressDialog(false);
    int32_t result = -1;
    IgnoreErrors(
        [&] { result = dialog.TransferProject(files::ProgramDir(), cmd.Field(2) + "\\d$"); });
    EndPanelMember(result);
    LogRunEnd("ZELNAME END (TransferProject result=" + std::to_string(result) + ", " +
              ShownCounts() + ")");
    // Screens the panel cannot offer stay listed until the user ends the
    // program (a panel of a list has its log for them).
    if (InPanelMember() || !OrDefault(false, [&] { return dialog.GetBool("List1", "Visible"); }))
      IgnoreErrors([&] { dialog.Unload(); });
    return;
  }

  if (cmd.mode == ConfigMode::MakeNewProject) {
    RunMakeNewProject(cmd);
    return;
  }

  if (cmd.mode == ConfigMode::UpdateProject) {
    RunUpdateProject(cmd);
    return;
  }

  if (cmd.mode == ConfigMode::TransferSystem) {
    CopyDlg& dialog = ShowProgressDialog(true);
    int32_t installType = 0;
    int32_t result = -1;
    // A type that is no number of 0 to 6 would set the panel up as another
    // type than meant.
    if (!InstallTypeFromField(cmd.Field(3), installType)) {
      const std::string refusal =
          "The install type \"" + cmd.Field(3) + "\" is not one of 0 to 6; nothing was transferred";
      LogLine("TransferSystemEx: " + refusal);
      ReportError("CopyJobs.TransferSystemEx", refusal);
      result = kJobFailed;
    } else {
      IgnoreErrors([&] {
        result = TransferSystemEx(dialog, WithBackslash(files::ProgramDir()), cmd.Field(2) + "\\d$",
                                  installType, false, cmd.Field(5));
      });
    }
    EndPanelMember(result);
    LogRunEnd("ZELNAME END (TransferSystem result=" + std::to_string(result) + ", " +
              ShownCounts() + ")");
    IgnoreErrors([&] { dialog.Unload(); });
    return;
  }

  if (cmd.mode == ConfigMode::TransferSystemVersionNew ||
      cmd.mode == ConfigMode::TransferSystemVersionOLD) {
    RunSystemVersionUpdate(cmd.mode == ConfigMode::TransferSystemVersionNew);
    return;
  }

  notAvailable();
}


}  // namespace

int ExitCode() { return g_exitCode; }

std::string MakeLogFilePath() {
  std::string tmp = ReadEnvFixed("TMP", 200);
  std::string longPath;
  if (tmp.empty() || !files::LongPathName(tmp, longPath) || longPath.size() >= 200)
    longPath.clear();
  return longPath + "\\zelname.log";
}

std::string MakeWindowsDir() {
  std::string root = ReadEnvFixed("SystemRoot", 100);
  return root.empty() ? "e:\\winnt.40" : root;
}

void RunTaskStop(const std::string& sectionPrefix, const std::string& bootMode,
                 const std::string& endLine) {
  std::string section = sectionPrefix + bootMode;
  int16_t count = LeadingInt16(ReadLayeredIni(section, "AnzahlProcess", "hmi.ini"));
  if (count > 0) {
    int32_t sleep = LeadingInt32(ReadLayeredIni(section, "SleepTime", "hmi.ini"));
    if (sleep > 0) clock::SleepMs(static_cast<uint32_t>(sleep));
    for (int i = 1; i <= count; ++i)
      TerminateProcessByName(ReadLayeredIni(section, "Process" + std::to_string(i), "hmi.ini"));
  }
  LogRunEnd(endLine);
}

bool SetUpComCalls() {
  com::CallFilter filter;
  filter.requestPendingText = "Request Problem with COM-Connection !!!!";
  filter.serverBusyText = "Server Problem with COM-Connection !!!!";
  filter.title = "VELMORA";
  filter.requestPendingTimeoutMs = 600000;
  filter.serverBusyTimeoutMs = 600000;
  return com::SetUpOutgoingCalls(filter);
}

void Main(const std::string& raw) {
  ProgramState& s = State();
  s.CommandLine = raw;

  // 1. The log lives in the user's temporary folder.
  IgnoreErrors([&] { s.LogFile = MakeLogFilePath(); });
  // 2.
  IgnoreErrors([&] { WaitMilliseconds(1000); });
  // 3. Network tool forms.
  if (auto net = ParseNetToolForm(raw)) {
    RunNetToolForm(raw, *net);
    return;
  }
  // A panel of a panel list: started by the list's run, with its own log.
  std::string memberProblem;
  std::optional<PanelMember> member = PanelMemberOf(DropOuterQuotes(Trim(raw)), memberProblem);
  if (member) s.LogFile = member->log;
  // 4.
  LogRunStart("ZELNAME START (CmdLine:'" + raw + "')");
  if (!memberProblem.empty()) {
    LogRunEnd("ZELNAME END (PanelRun: " + memberProblem + ")");
    return;
  }
  if (member) LogLine("PanelRun: a panel of a panel list: " + member->command);
  // 5. and 6. One instance at a time; the panels of a list are the run's.
  if (!member && SearchProcessCountNT(ProgramNameWithoutExtension()) > 1) {
    LogRunEnd("ZELNAME END (SearchProcessCountNT(zelname)>1)");
    return;
  }
  if (!member && OrDefault(false, [] { return sys::PreviousInstanceRunning(); })) {
    LogRunEnd("ZELNAME END (App.PrevInstance = True)");
    return;
  }
  // 7.
  IgnoreErrors([] { SetUpComCalls(); });
  // 8.
  std::string t = member ? member->command : Trim(raw);
  s.KeepOemFilesValue.clear();
  s.UseProjectLanguages = false;
  // 9. to 12.
  IgnoreErrors([&] { s.WindowsDir = MakeWindowsDir(); });
  IgnoreErrors([&] { s.BrevantPath = GetBrevantPath(); });
  IgnoreErrors([&] { SetDisableKeyHigh("taskdock"); });
  std::string bootMode = ReadIni("ZEL103", "BootMode", "1", s.WindowsDir + "\\system.ini", 0);
  // 13. Task-stop forms.
  if (auto stop = ParseTaskStopForm(t)) {
    RunTaskStop(stop->sectionPrefix, bootMode, stop->endLine);
    return;
  }
  // 14. and 15.
  t = DropOuterQuotes(t);
  s.DebugMode = StartsWith(t, "DEBUG ");
  // 16. Configuration-side modes.
  if (member) BeginPanelMember(*member);
  // What panels hold, read over their shares.
  if (!member && StartsWithNoCase(t, kStatusWord)) {
    g_exitCode = RunPanelStatus(t);
    return;
  }
  if (auto config = ParseConfigMode(t)) {
    RunConfigMode(*config);
    return;
  }
  // 17. Never for a panel of a list: the engineering PC has no job.
  if (member) {
    LogRunEnd("ZELNAME END (PanelRun: \"" + t + "\" is no transfer)");
    return;
  }
  TerminateProcessByName("PANMAIN.exe");
  Installer().Load();
}

}  // namespace zel
