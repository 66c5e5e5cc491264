/*
 * Runs the panel's full-screen installer window. At load it counts down a start delay; then Init
 * reads the staged job file, picks the install type, checks the staged delivery, runs the project
 * or system installation, applies registry and add-on steps and marks the job DONE. Errors collect
 * in the lblError box and keep the window up for seven seconds through Timer2 before the program
 * ends or Windows restarts. A job that is missing or left staged hides the window and ends through
 * Timer3. Installer() builds the one window on demand; Init shares brevant_, rebootAfterErrors_
 * and the notDropped_ pair with LeaveJobStaged, Timer2Tick and DropKeptAtTheEnd.
 */
#include "panel/ermzeldir.h"

#include <cstdio>
#include <memory>

#include "copyjobs/copy_jobs.h"
#include "copyjobs/keep.h"
#include "network/network_setup.h"
#include "panel/delivery_check.h"
#include "panel/protected_run.h"
#include "panel/question_dlg_install.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/scripthost.h"
#include "platform/system.h"
#include "platform/text.h"
#include "registry/key_config.h"
#include "registry/registration_entries.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/install_history.h"
#include "startup/logging.h"
#include "startup/run_errors.h"
#include "startup/settings.h"
#include "startup/versions.h"

namespace zel {

const char* const kStagingFolder = "d:\\VELMORA";
const char* const kJobFile = "d:\\VELMORA\\hmi_inst.ini";

namespace {

// Read only for captions: PC_NAME for Label6 and, for a project, the project name for Label5.
const char* const kTransferIni = "d:\\VELMORA\\oem\\hmi\\transfer.ini";
const char* const kWhite = "&HFFFFFF";

// One row per Typ value of the job file. code is the runtime type code passed to the delivery
// check and to InstallSystem, and -1 marks the project. captionQz, where present, replaces caption
// for a QZ job.
struct InstallType {
  const char* typ;
  int code;  // -1 for the project
  const char* caption;
  const char* captionQz;
  const char* startText;
  const char* endText;
};

// The QZ variants SYSTEM_NC_QZ and SYSTEM_Q6_QZ have no rows of their own; Init maps them to
// SYSTEM_NC and SYSTEM_Q6 before the lookup.
const InstallType kInstallTypes[] = {
    {"PROJECT", -1, "Installation of VELMORA project", nullptr,
     "Start installation of VELMORA projekt", "End of VELMORA projekt installation"},
    {"SYSTEM_Q6", 0, "Installation of VELMORA RT (Q6)", "Installation of VELMORA RT (Q6 Ethernet)",
     "Start installation of VELMORA RT Q6", "End of VELMORA RT Q6 installation"},
    {"SYSTEM_NC", 1, "Installation of VELMORA RT (NC)", "Installation of VELMORA RT (NC Ethernet)",
     "Start installation of VELMORA RT NC", "End of VELMORA RT NC installation"},
    {"UPDATE", 2, "Installation of VELMORA RT (UPDATE)", nullptr,
     "Start installation of VELMORA RT UPDATE", "End of VELMORA RT UPDATE installation"},
    {"SYSTEM_VX", 3, "Installation of VELMORA RT (VX)", nullptr,
     "Start installation of VELMORA RT VX", "End of VELMORA RT VX installation"},
    {"SYSTEM_SLOT", 4, "Installation of VELMORA RT (SLOT)", nullptr,
     "Start installation of VELMORA RT SLOT", "End of VELMORA RT SLOT installation"},
};

// An unknown or empty Typ, or the DONE that Init writes when a job finishes, finds no row, and
// Init then ends as NoJob.
const InstallType* FindInstallType(const std::string& typ) {
  for (const InstallType& t : kInstallTypes)
    if (typ == t.typ) return &t;  // compared exactly
  return nullptr;
}

}  // namespace

namespace {
std::unique_ptr<ErmZelDir> g_installer;
}

// The window is created on the first call; after ResetInstaller the next call builds a fresh one.
ErmZelDir& Installer() {
  if (!g_installer) g_installer = std::make_unique<ErmZelDir>();
  return *g_installer;
}

void ResetInstaller() { g_installer.reset(); }

ErmZelDir::ErmZelDir() : ui::Form("ErmZelDir") {
  // Grey, fixed single border, maximised, no buttons, not in the task bar.
  AddFormProps({{"Caption", "VELMORA"},
                {"BackColor", "&HC0C0C0"},
                {"BorderStyle", "1"},
                {"WindowState", "2"},
                {"ControlBox", "False"},
                {"MinButton", "False"},
                {"MaxButton", "False"},
                {"Moveable", "False"},
                {"ShowInTaskbar", "False"},
                {"Width", std::to_string(ui::CurrentView().ScreenWidth() * 15)},
                {"Height", std::to_string(ui::CurrentView().ScreenHeight() * 15)}});

  // Base props shared by the labels above the picture box; ui::With layers each label's font,
  // placement and own props on top of them.
  ui::Props label = {{"Caption", ""}, {"ForeColor", kWhite}, {"BackStyle", "0"}};
  Add("Label1", "Label",
      ui::With(ui::With(ui::With(label, ui::Font("Arial", "24", true)),
                        ui::Place(480, 360, 10095, 855, true)),
               {{"Caption", "Installation of VELMORA is running"}}))
      .DblClick = [this] { Label1DblClick(); };
  Add("lblVersion", "Label",
      ui::With(ui::With(ui::With(label, ui::Font("Arial", "14.25", true)),
                        ui::Place(1200, 1200, 0, 0, true)),
               {{"AutoSize", "True"}}));
  Add("Label6", "Label",
      ui::With(ui::With(ui::With(label, ui::Font("Arial", "14.25", true)),
                        ui::Place(1200, 1800, 0, 0, true)),
               {{"AutoSize", "True"}, {"Caption", "***"}}));
  Add("Label5", "Label",
      ui::With(ui::With(ui::With(label, ui::Font("Arial", "14.25", true)),
                        ui::Place(1200, 2280, 11205, 810, false)),
               {{"WordWrap", "True"}, {"Caption", "*****"}}));
  Add("ImgProj", "Image",
      ui::With(ui::Place(480, 1080, 480, 480, false), {{"Picture", "project"}}));
  Add("ImgRT", "Image", ui::With(ui::Place(480, 1080, 480, 480, false), {{"Picture", "runtime"}}));
  Add("Picture2", "PictureBox",
      ui::With(ui::Place(0, 0, 6330, 2565, false), {{"BorderStyle", "0"}}));
  ui::Props inPicture = {{"Container", "Picture2"}, {"Caption", ""}};
  Add("lblInfo1", "Label",
      ui::With(ui::With(inPicture, ui::Font("MS Sans Serif", "12", true)),
               ui::Place(240, 240, 5895, 735, false)));
  Add("lblInfo2", "Label",
      ui::With(ui::With(inPicture, ui::Font("MS Sans Serif", "12", false)),
               ui::Place(240, 960, 5775, 855, false)));
  Add("Label4", "Label",
      ui::With(ui::With(inPicture, ui::Place(240, 1800, 5835, 375, false)),
               {{"BackColor", "&HC0C0C0"}, {"BorderStyle", "1"}}));
  // FullWidth keeps the bar's full width; Init copies the Width into ProgressFullWidth and then
  // sets the width to 0.
  Add("lblProgress", "Label",
      ui::With(ui::With(inPicture, ui::Place(285, 1845, 5730, 285, false)),
               {{"BackColor", "&HFF0000"}, {"FullWidth", "5730"}}));
  Add("Frame1", "Frame", ui::With(ui::Place(0, 0, 0, 0, false), {{"Caption", ""}}));
  ui::Props inFrame = {{"Container", "Frame1"}};
  Add("lblFrom", "Label", ui::With(inFrame, {{"Caption", ""}}));
  Add("txtLabel12", "TextBox",
      ui::With(inFrame, {{"Text", ""}, {"MultiLine", "True"}, {"Locked", "True"}}));
  Add("lblTo", "Label", ui::With(inFrame, {{"Caption", ""}}));
  Add("txtLabel22", "TextBox",
      ui::With(inFrame, {{"Text", ""}, {"MultiLine", "True"}, {"Locked", "True"}}));
  Add("lblFile", "Label", ui::With(inFrame, {{"Caption", ""}}));
  Add("Label3", "Label", ui::With(inFrame, {{"Caption", ""}}));
  // The installer window's file list shows no hidden files.
  Add("File1", "FileListBox",
      ui::With(inFrame, {{"Path", ""}, {"Pattern", "*.*"}, {"Hidden", "False"}}));
  Add("Dir1", "DirListBox", ui::With(inFrame, {{"Path", ""}}));
  Add("lblError", "TextBox",
      ui::With(ui::Place(0, 0, 5535, 1815, false), {{"Text", ""},
                                                    {"MultiLine", "True"},
                                                    {"ScrollBars", "3"},
                                                    {"BackColor", "&HFF"},
                                                    {"ForeColor", kWhite}}));
  Add("Label2", "Label",
      ui::With(ui::With(ui::Place(0, 0, 4575, 735, false), ui::Font("MS Sans Serif", "12", true)),
               {{"Caption",
                 "Installation of Database is running. Please wait a few minutes...    System will "
                 "reboot and \"Installation of VELMORA\" will start again"},
                {"BackColor", "&HFF"},
                {"ForeColor", kWhite},
                {"BorderStyle", "1"},
                {"Alignment", "2"}}));
  Add("lblTimeInfo", "Label",
      ui::With(ui::With(ui::Place(0, 0, 1500, 255, false), ui::Font("MS Sans Serif", "9.75", true)),
               {{"Caption", "Time elapsed:"}}));
  Add("lblTime", "Label",
      ui::With(ui::With(ui::Place(0, 0, 1000, 255, false), ui::Font("MS Sans Serif", "9.75", true)),
               {{"Caption", "00:00"}, {"Tag", ""}}));
  // All four timers start disabled. Timer4 gets its 1000 ms interval and its count in FormLoad.
  Add("Timer1", "Timer", {{"Enabled", "False"}, {"Interval", "1000"}}).Timer = [this] {
    Timer1Tick();
  };
  Add("Timer2", "Timer", {{"Enabled", "False"}, {"Interval", "2000"}}).Timer = [this] {
    Timer2Tick();
  };
  Add("Timer3", "Timer", {{"Enabled", "False"}, {"Interval", "2000"}}).Timer = [this] {
    Timer3Tick();
  };
  Add("Timer4", "Timer", {{"Enabled", "False"}, {"Interval", "0"}, {"Tag", ""}}).Timer = [this] {
    Timer4Tick();
  };
  // Load decides between starting Init at once and counting down; Activate lays out the controls
  // placed at 0,0 above.
  OnLoad = [this] { FormLoad(); };
  OnActivate = [this] { FormActivate(); };
  OnMouseDown = [this](int button, int shift, float x, float y) {
    FormMouseDown(button, shift, x, y);
  };
}

// ---- events ----

void ErmZelDir::FormLoad() {
  // The window stays hidden until Init finds a job. A second instance logs its end and stops; if
  // that test itself fails, this run carries on as the only instance.
  IgnoreErrors([&] { Hide(); });
  if (OrDefault(false, [] { return sys::PreviousInstanceRunning(); })) {
    LogRunEnd("ZELNAME END PrevInstance=True");
    EndProgram();
  }
  // Tag holds the seconds of the start delay still to run; Timer4Tick counts it down.
  IgnoreErrors([&] {
    Set("Timer4", "Interval", "1000");
    Set("Timer4", "Tag", "0");
  });
  // The delay is StartTime from f:\oem\hmi.ini, read only when a job file is staged, so with no
  // job the Tag stays 0 and Init runs at once.
  IgnoreErrors([&] {
    if (files::FileExists(kJobFile))
      Set("Timer4", "Tag",
          std::to_string(LeadingNumber(ReadIni("ZELNAME", "StartTime", "", "f:\\oem\\hmi.ini"))));
  });
  // A -Desktop start or a zero delay runs Init immediately; otherwise the version caption is
  // cleared and Timer4 counts down to Init.
  if (State().CommandLine == "-Desktop" || LeadingNumber(Get("Timer4", "Tag")) == 0) {
    Init();
  } else {
    IgnoreErrors([&] {
      Set("lblVersion", "Caption", "");
      SetBool("Timer4", "Enabled", true);
    });
  }
}

void ErmZelDir::FormActivate() {
  // Centres Picture2, truncating each half to a whole number first. It then puts the time labels
  // 600 below Picture2 and Label2 400 below those, and lays lblError over the time line at
  // Picture2's width. With a form height of 9000 and a Picture2 height of 2565, top = 4500 - 1282
  // = 3218.
  IgnoreErrors([&] {
    double top = static_cast<int>(GetNumber("", "Height") / 2) -
                 static_cast<int>(GetNumber("Picture2", "Height") / 2);
    double left = static_cast<int>(GetNumber("", "Width") / 2) -
                  static_cast<int>(GetNumber("Picture2", "Width") / 2);
    SetNumber("Picture2", "Top", top);
    SetNumber("Picture2", "Left", left);
    SetNumber("lblTimeInfo", "Top", top + GetNumber("Picture2", "Height") + 600);
    SetNumber("lblTimeInfo", "Left", left);
    SetNumber("lblTime", "Top", GetNumber("lblTimeInfo", "Top"));
    SetNumber("lblTime", "Left", left + 2000);
    SetNumber("Label2", "Left", left);
    SetNumber("Label2", "Top",
              GetNumber("lblTimeInfo", "Top") + GetNumber("lblTimeInfo", "Height") + 400);
    SetNumber("lblError", "Left", left);
    SetNumber("lblError", "Top", GetNumber("lblTimeInfo", "Top"));
    SetNumber("lblError", "Width", GetNumber("Picture2", "Width"));
    SetBool("Picture2", "Visible", true);
  });
}

void ErmZelDir::FormMouseDown(int button, int shift, float, float) {
  // Right button with only Shift held.
  if (button == 2 && shift == 1) IgnoreErrors([&] { Minimize(); });
}

void ErmZelDir::Label1DblClick() {
  IgnoreErrors([&] { Minimize(); });
}

// Each 1000 ms tick takes one from Tag; at 0 or below the timer stops and Init runs once. With Tag
// 3 the window shows "please wait 2 sec", then 1, and the third tick runs Init.
void ErmZelDir::Timer4Tick() {
  long long tag = LeadingNumber(Get("Timer4", "Tag")) - 1;
  IgnoreErrors([&] { Set("Timer4", "Tag", std::to_string(tag)); });
  if (tag <= 0) {
    IgnoreErrors([&] { SetBool("Timer4", "Enabled", false); });
    Init();
    return;
  }
  IgnoreErrors([&] {
    SetBool("lblInfo1", "Visible", true);
    Set("lblInfo1", "Caption",
        "Waiting for subsystems. Please wait " + std::to_string(tag) + " sec");
  });
}

// Ends the program once NoJob or LeaveJobStaged has hidden the window.
void ErmZelDir::Timer3Tick() {
  LogRunEnd("ZELNAME END (Timer3_Timer())");
  EndProgram();
}

// Disables itself first so the tick cannot fire again. A reboot that Init deferred because errors
// were showing happens here, after their seven seconds. If DoReboot returns, for example when the
// user declines the restart, the program still ends.
void ErmZelDir::Timer2Tick() {
  IgnoreErrors([&] { SetBool("Timer2", "Enabled", false); });
  if (rebootAfterErrors_) {
    rebootAfterErrors_ = false;
    LogLine("Init() <<<<< (Reboot)");
    DoReboot();
  }
  LogRunEnd("ZELNAME END (Timer2_Timer())");
  EndProgram();
}

// Blinks Label2 on every tick. While lblTime is visible, it counts seconds in its Tag and shows
// them as mm:ss, so 75 seconds shows "01:15".
void ErmZelDir::Timer1Tick() {
  IgnoreErrors([&] { SetBool("Label2", "Visible", !GetBool("Label2", "Visible")); });
  IgnoreErrors([&] {
    if (!GetBool("lblTime", "Visible")) return;
    long long seconds = LeadingNumber(Get("lblTime", "Tag")) + 1;
    Set("lblTime", "Tag", std::to_string(seconds));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", seconds / 60, seconds % 60);
    Set("lblTime", "Caption", buf);
  });
}

// ---- services ----

std::string ErmZelDir::GetVersion(const std::string& path) {
  // Empty when the version cannot be read or the script call throws.
  std::string version;
  if (!OrDefault(false, [&] { return script::GetFileVersion(path, version); })) return "";
  return version;
}

// 0 stands for an unknown time, both when the call fails and when it throws; callers treat 0 as no
// time.
uint64_t GetFileModifiedTime(const std::string& path) {
  files::FileTime t = 0;
  if (!OrDefault(false, [&] { return files::GetModifiedTime(path, t); })) return 0;
  return t;
}

std::string GetFileModifiedTimeText(const std::string& path) {
  uint64_t t = GetFileModifiedTime(path);
  return t == 0 ? "" : clock::FormatLocalTime(t);
}

// Errors are swallowed: a folder that stays is not reported here.
void ForceDeleteFolder(const std::string& path) {
  IgnoreErrors([&] { script::DeleteFolderForce(path); });
}

// A job file modified within the last day passes without a question. An older file, or one whose
// time cannot be read, asks the user. Any answer other than 6, including the initial 2 kept when
// the dialog fails, deletes the whole staging folder and reports false.
bool CheckStaleSetup() {
  // One day in the clock's file-time units, at ten million per second, the same rate the hour
  // count below uses; a file 30 hours old is logged as "30 hours old".
  const uint64_t kDay = 24ULL * 3600 * 10000000;
  uint64_t t = GetFileModifiedTime(kJobFile);
  if (t != 0 && clock::NowFileTime() <= t + kDay) return true;
  int answer = 2;
  IgnoreErrors([&] {
    QuestionDlgInstall dialog;
    dialog.Show();
    IgnoreErrors([&] { dialog.SetParentWindow(Installer().Handle()); });
    answer = dialog.Question(t == 0 ? "" : clock::FormatLongLocalTime(t));
  });
  if (answer == 6) return true;
  // Say what goes: the next boot finds nothing to tell.
  std::string age = t == 0 ? "of unknown age"
                           : std::to_string((clock::NowFileTime() - t) / (3600ULL * 10000000)) +
                                 " hours old";
  LogLine("CheckStaleSetup(): the install job (Typ=" + ReadIni("GLOBAL", "Typ", "", kJobFile) +
          ", " + age + ") was not started; it is dropped with the staging folder");
  ForceDeleteFolder(kStagingFolder);
  return false;
}

// ---- the installation run ----

void ErmZelDir::Init() {
  CopyJobState& jobs = Jobs();
  ProgramState& s = State();
  const std::string job = kJobFile;

  // The bar's full width is stored in jobs.ProgressFullWidth before the bar is emptied.
  IgnoreErrors([&] {
    jobs.ProgressFullWidth = static_cast<int32_t>(GetNumber("lblProgress", "Width"));
    SetNumber("lblProgress", "Width", 0);
  });
  // The flags are reset on every Init, so a run never inherits them from an earlier call.
  BrevantKeyMissing = false;
  if (!s.DebugMode) IgnoreErrors([&] { SetTopmost(true); });
  std::string brevant = "f:\\";
  IgnoreErrors([&] {
    // An empty AppPath names no folder: every path would then point at the
    // current drive's root. It counts as missing.
    std::string path;
    if (registry::ReadString(registry::Hive::LocalMachine, kBrevantKey, "AppPath", path, 100) &&
        !path.empty()) {
      brevant = path;
    } else {
      BrevantKeyMissing = true;
    }
  });
  // The PANMAIN autostart value under the machine's Run key is removed on every start, whether or
  // not a job follows.
  IgnoreErrors([&] {
    registry::DeleteValue(registry::Hive::LocalMachine,
                          "SOFTWARE\\Microsoft\\windows\\CurrentVersion\\run", "PANMAIN");
  });
  // Defaults for a runtime run; a project type clears RuntimeInstall below, and only
  // KeepOEMFiles=1 sets the keep flag.
  RuntimeInstall = true;
  KeepOemFiles = false;

  std::string keep = ReadIni("GLOBAL", "KeepOEMFiles", "", job);
  if (keep == "1") KeepOemFiles = true;
  std::string typ = ReadIni("GLOBAL", "Typ", "", job);
  std::string onlyAddOnJobs = ReadIni("GLOBAL", "OnlyAddOnJobs", "0", job);

  // A QZ job installs as its base type; QzInstallation only selects captionQz.
  if (typ == "SYSTEM_NC_QZ" || typ == "SYSTEM_Q6_QZ") {
    typ = typ == "SYSTEM_NC_QZ" ? "SYSTEM_NC" : "SYSTEM_Q6";
    s.QzInstallation = true;
  }
  IgnoreErrors([&] { Set("Label6", "Caption", ReadIni("GLOBAL", "PC_NAME", "", kTransferIni)); });
  LogLine("Init() >>>>> sTyp=" + typ + " QZ_INSTALLATION=" + (s.QzInstallation ? "True" : "False"));

  const InstallType* type = FindInstallType(typ);
  if (!type) {
    NoJob();
    return;
  }

  IgnoreErrors([&] {
    Show();
    SetBool(type->code < 0 ? "ImgProj" : "ImgRT", "Visible", true);
  });
  IgnoreErrors([&] {
    if (type->code < 0) {
      Set("lblVersion", "Caption",
          "Project-Version: " +
              ReadIni("GLOBAL", "Version", "--", "d:\\VELMORA\\oem\\hmi\\hmi.ver"));
      SetBool("Label5", "Visible", true);
      Set("Label5", "Caption", ReadIni("GLOBAL", "Project", "", kTransferIni));
      RuntimeInstall = false;
    } else {
      Set("lblVersion", "Caption", "RT-Version: " + GetVersion("d:\\VELMORA\\oem\\panmain.exe"));
    }
  });
  IgnoreErrors([&] {
    Set("Label1", "Caption", s.QzInstallation && type->captionQz ? type->captionQz : type->caption);
    Set("lblError", "Text", "Errors occured during installation (check " + s.LogFile + "):\r\n");
  });
  // A stale job the user rejects has already been deleted by CheckStaleSetup.
  if (!CheckStaleSetup()) {
    NoJob();
    return;
  }
  LogLine(std::string(type->startText) + " (OnlyAddOnJobs=" + onlyAddOnJobs + ")");
  // Errors of a run that a restart cut short are shown by this one: they
  // never had their time on the screen.
  if (!State().ProgressForm) State().ProgressForm = this;
  TakeOverRunErrors(job);
  // brevant_ must be set before the check, since LeaveJobStaged reads it to forget the checked run
  // and to restore the keep folder.
  brevant_ = brevant;
  // History: the job's record begins (or goes on after a restart).
  history::BeginRecord(job, kStagingFolder, ReadIni("GLOBAL", "Typ", "", job));
  // Nothing changes on the panel unless the staged delivery is whole.
  if (onlyAddOnJobs != "1" &&
      !CheckStagedDelivery(*this, kStagingFolder, type->code, WithBackslash(brevant))) {
    LeaveJobStaged();
    return;
  }
  // OnlyAddOnJobs=1 skips both the check and the main installation. An install function returning
  // false leaves the job staged. A thrown error instead counts as a finished but failed run:
  // keeping stops, replaced files are put back through a Procedure step, and the run goes on so
  // the failure is recorded.
  if (onlyAddOnJobs != "1") {
    bool goOn = false;
    try {
      if (type->code < 0)
        goOn = InstallProject(brevant, kStagingFolder);
      else
        goOn = InstallSystem(brevant, kStagingFolder, type->code);
    } catch (const ProgramEnd&) {
      throw;
    } catch (...) {
      // A work procedure that broke off is a failed run, never a good one:
      // what it had replaced goes back.
      ReportError("Init", CurrentErrorDescription() + "; the installation stopped");
      IgnoreErrors([] { StopKeeping(); });
      Procedure p("Init");
      p.Step(17, [&] { PutBackKept(WithBackslash(brevant), "Init"); });
      goOn = true;
    }
    if (!goOn) {
      LeaveJobStaged();
      return;
    }
  }
  LogLine(type->endText);
  // Any error of the main installation (this run's or one taken over from
  // before a restart) makes it a failed one: the panel keeps what it had,
  // and nothing is built on it. A run after it reads it from the job file.
  const bool failed =
      onlyAddOnJobs == "1"
          ? ReadIni("GLOBAL", kMainInstallationFailedKey, "", job) == "1"
          : RunErrorCount() > 0;
  if (onlyAddOnJobs == "1") {
    // The main installation is done: what a run cut off after it still
    // kept of the panel's old files is no longer to be put back, unless
    // that run failed to put back all of it. One that cannot go now is
    // marked, and the next installation run drops it.
    SetRunJob(CheckedRun(WithBackslash(brevant), job));
    // A failure here is only logged, so the run still reaches its end and writes Typ=DONE.
    try {
      DropKeptAfterMainInstallation(WithBackslash(brevant));
    } catch (const ProgramEnd&) {
      throw;
    } catch (...) {
      LogLine("Init(): " + CurrentErrorDescription());
    }
  }
  // notDropped_ is filled by DropKeptAtTheEnd when kept files could not be dropped.
  if (!notDropped_.empty()) {
    if (!State().ProgressForm) State().ProgressForm = this;
    ReportError(notDroppedLabel_, notDropped_);
  }
  if (failed)
    LogLine("Init(): the installation has errors; no computer name, registry entries or add-on "
            "set-ups follow");

  // Registry entries are written only for a runtime install without errors.
  if (RuntimeInstall && !failed) {
    IgnoreErrors([&] { SetzenRegistryHMIExplorer(); });
    IgnoreErrors([&] { SetzenRegistryKAVRO("f:\\oem", GetVersion("f:\\oem\\panmain.exe")); });
  }

  // A project run that sets a new computer name returns here, before the history record ends, the
  // checked run is forgotten and Typ=DONE is written, so the job stays open in the job file.
  if (!RuntimeInstall && onlyAddOnJobs != "1") {
    if (!failed && OrDefault(false, [&] { return PruefenSetzenRechnerName(); })) {
      LogLine("Init() <<<<< (PruefenSetzenRechnerName=1)");
      return;
    }
  } else if (!RuntimeInstall) {
    // A network failure of the run before the restart of the new computer
    // name is shown again (it is among the errors taken over), so the job
    // does not end as if all went well.
    std::string carried = OrDefault(std::string(), [&] { return CarriedNetworkError(job); });
    // Only an add-on-only project run looks for a network error carried over from before the
    // restart.
    if (!carried.empty()) {
      if (!State().ProgressForm) State().ProgressForm = this;
      ReportCarriedError("PruefenSetzenRechnerName", carried);
    }
  }
  // Both calls run after every completed run, whether it failed or not.
  IgnoreErrors([] { SetDisableKeyHigh("panmain"); });
  IgnoreErrors([] { SetDisableKeyHigh("taskdock"); });
  if (!failed) {
    // An add-on may restart Windows: the next run shows what this one found.
    SaveRunErrorsBeforeRestart(job);
    IgnoreErrors([&] { AddOnInstallJobs(typ); });
  }
  // History: the record ends before the job does, so no cut loses its end.
  history::EndRecord(failed ? history::kFailedPutBack : history::kInstalled);
  // The job ends with its errors in one write; the panel's record of the
  // checked run goes first.
  ForgetCheckedRun(WithBackslash(brevant), job);
  // A failed write leaves Typ unchanged; the failure then joins the errors shown in lblError.
  if (!OrDefault(false, [&] { return WriteJobStateWithErrors(job, {{"Typ", "DONE"}}); })) {
    if (!State().ProgressForm) State().ProgressForm = this;
    ReportError("Init", "Typ=DONE cannot be written to " + job + ": " + LastErrorText());
  }
  // Reboot=1 restarts Windows after the run. With errors visible the restart waits for Timer2Tick;
  // otherwise it happens now, before the program ends.
  std::string reboot = ReadIni("GLOBAL", "Reboot", "0", job);
  IgnoreErrors([&] { DeleteFiles(); });
  const bool errors = OrDefault(false, [&] { return GetBool("lblError", "Visible"); });
  // Errors are shown before a restart could hide them: the restart then
  // follows their seven seconds on the screen.
  if (LeadingNumber(reboot) == 1) {
    if (errors) {
      rebootAfterErrors_ = true;
    } else {
      LogLine("Init() <<<<< (Reboot)");
      DoReboot();
    }
  }
  // With errors showing, the window stays up for 7000 ms through Timer2; without them, Timer2Tick
  // is called directly to end the program.
  if (errors) {
    IgnoreErrors([&] {
      Set("Timer2", "Interval", "7000");
      SetBool("Timer2", "Enabled", true);
    });
    LogLine("Init() <<<<< (lblError.Visible=true)");
    return;
  }
  LogLine("Init() <<<<< (lblError.Visible=false)");
  Timer2Tick();
}

// Keeps only the label and text of the failure for Init to report after the add-on step.
// ProgramEnd passes through.
void ErmZelDir::DropKeptAtTheEnd(const std::string& B, const std::string& label) {
  try {
    DropKept(B);
  } catch (const ProgramEnd&) {
    throw;
  } catch (...) {
    notDroppedLabel_ = label;
    notDropped_ = CurrentErrorDescription();
  }
}

void ErmZelDir::LeaveJobStaged() {
  // The next boot checks the staged job again, and an empty keep folder of
  // this run goes.
  ForgetCheckedRun(WithBackslash(brevant_), kJobFile);
  // Kept files are restored only when the keep folder's record names this run's job token, so a
  // keep folder left by another run is not touched.
  IgnoreErrors([&] {
    const std::string K = KeepFolder(WithBackslash(brevant_));
    if (keep::ReadRecord(K).job == RunJob() && !keep::Restore(WithBackslash(brevant_), K))
      LogLine("LeaveJobStaged(): not every file in " + K + " could be put back: " +
              LastErrorText());
  });
  // History: the record ends (a procedure may have noted how).
  history::EndRecord(history::kRefused);
  // Why nothing was installed stays on the screen as a run's errors do.
  if (OrDefault(false, [&] { return GetBool("lblError", "Visible"); })) {
    IgnoreErrors([&] {
      Set("Timer2", "Interval", "7000");
      SetBool("Timer2", "Enabled", true);
    });
    LogLine("Init() <<<<< (installation job left staged, lblError.Visible=true)");
    return;
  }
  // With no errors showing, the window hides and Timer3 ends the program on its first tick, 2000
  // ms later.
  IgnoreErrors([&] {
    Hide();
    Refresh();
    SetBool("Timer3", "Enabled", true);
  });
  LogLine("Init() <<<<< (installation job left staged)");
}

// Hides the window and lets Timer3 end the program, without writing anything to the job file.
void ErmZelDir::NoJob() {
  IgnoreErrors([&] {
    Hide();
    Refresh();
    SetBool("Timer3", "Enabled", true);
  });
  LogLine("Init() <<<<< (no install job found)");
}

// BootMode is read from the ZEL103 section of system.ini, default 1. A non-zero value asks the
// user first and restarts only on Yes, and a failed message box counts as No. Zero restarts
// without asking.
void ErmZelDir::DoReboot() {
  LogRunEnd("ZELNAME END (DoReboot->ExitWindowsEx)");
  long long bootMode =
      LeadingNumber(ReadIni("ZEL103", "BootMode", "1", State().WindowsDir + "\\system.ini"));
  auto restart = [] {
    IgnoreErrors([] { sys::EnableShutdownPrivilege(); });
    IgnoreErrors([] { sys::ExitWindows(6, 0xFFFFFFFFu); });
  };
  if (bootMode != 0) {
    IgnoreErrors([&] {
      BringToTop();
      Hide();
      Refresh();
    });
    int answer = OrDefault<int>(ui::kIdNo, [] {
      return ui::MessageBox(
          "You must shut down and restart your computer before the new settings will take "
          "effect.\r\n\r\nDo you want to restart the comuter now?",
          ui::kYesNo | ui::kExclamation, "VELMORA RT Installation");
    });
    if (answer == ui::kIdYes) restart();
  } else {
    restart();
  }
}

bool ErmZelDir::PruefenSetzenRechnerName() {
  // The installer window is the run's progress form: failures go into its
  // error box.
  if (!State().ProgressForm) State().ProgressForm = this;
  return zel::PruefenSetzenRechnerName(*this, kJobFile);
}

}  // namespace zel
