/*
 * Builds a read-only status report for each panel from its d$ and f$ shares and shows it on
 * stdout, in the log and in the progress dialog. RunPanelStatus turns the text after "Status|"
 * into panel prefixes, either one "\\NAME" or the entries of a panel list file, and joins the
 * lines PanelStatusLines gives for each. PanelStatusLines checks that a share exists, then reports
 * the staged job and its manifest digest, the installed runtime and project versions, and the
 * newest history records. The count of panels not read becomes the return value.
 */
#include "main/panel_status.h"

#include <cstdio>

#include "main/panel_list.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "platform/text.h"
#include "project/copy_dlg.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/install_history.h"
#include "startup/logging.h"
#include "startup/manifest.h"
#include "startup/settings.h"
#include "startup/versions.h"

namespace zel {

namespace {

const char kTitle[] = "Panel status";

std::string Modified(const std::string& path) {
  files::FileTime t = 0;
  // When the time cannot be read, this phrase takes the time's place in the "staged ..." text.
  if (!OrDefault(false, [&] { return files::GetModifiedTime(path, t); })) return "at an unknown time";
  return clock::FormatLocalTime(t);
}

std::string OrDashes(const std::string& s) { return s.empty() ? "--" : s; }

}  // namespace

std::vector<std::string> PanelStatusLines(const std::string& p) {
  std::vector<std::string> out;
  out.push_back(p);
  const std::string d = p + "\\d$", f = p + "\\f$";
  // A panel counts as reachable when either share exists. RunPanelStatus recognises an unreachable
  // panel by this line's text, so its wording must keep matching the StartsWith test there.
  if (!OrDefault(false, [&] { return files::FolderExists(d) || files::FolderExists(f); })) {
    out.push_back("  the panel cannot be reached at " + d);
    return out;
  }
  // The staged job.
  const std::string staging = d + "\\VELMORA\\";
  const std::string job = staging + "hmi_inst.ini";
  const std::string typ = ReadIni("GLOBAL", "Typ", "", job);
  // There is no staged job when the file is missing, has no Typ, or its Typ is "DONE".
  if (!OrDefault(false, [&] { return files::FileExists(job); }) || typ.empty() || typ == "DONE") {
    out.push_back("  staged job:  none");
  } else {
    std::string digest = "none";
    std::string staged = Modified(job);
    // When a manifest exists, its SHA-256 digest is shown, and its modification time replaces the
    // job file's time as the staged time. The size output is not shown.
    if (OrDefault(false, [&] { return files::FileExists(staging + kManifestFile); })) {
      uint64_t size = 0;
      if (!OrDefault(false, [&] { return hash::FileSha256(staging + kManifestFile, digest, size); }))
        digest = "unreadable (" + LastErrorText() + ")";
      staged = Modified(staging + kManifestFile);
    }
    out.push_back("  staged job:  " + typ + ", staged " + staged +
                  (ReadIni("GLOBAL", "OnlyAddOnJobs", "0", job) == "1" ? ", main installation done" : ""));
    out.push_back("  manifest:    " + digest);
  }
  // What is installed.
  std::string runtime = OrDefault(std::string("--"), [&] { return GetFileVersionText(f + "\\oem\\panmain.exe"); });
  std::string project = ReadIni("GLOBAL", "Version", "--", f + "\\oem\\hmi\\hmi.ver");
  out.push_back("  installed:   runtime " + OrDashes(runtime) + ", project " + OrDashes(project));
  // The history.
  std::vector<history::Record> records;
  std::string error;
  // The first two characters of kHistoryFile are dropped, and the rest is appended after the
  // panel's f$ share.
  const std::string file = p + "\\f$" + std::string(history::kHistoryFile).substr(2);
  if (!OrDefault(false, [&] { return history::Read(file, records, error); })) {
    out.push_back("  history:     " + file + " " + error);
    return out;
  }
  if (records.empty()) {
    out.push_back("  history:     no record");
    return out;
  }
  out.push_back("  history:     " + std::to_string(records.size()) + " record(s), the last " +
                std::to_string(std::min(records.size(), kStatusRecords)) + ":");
  // This shows only the newest kStatusRecords records. With 8 records and a limit of 5, i starts
  // at 3 and shows records 3 to 7, the newest last.
  for (size_t i = records.size() > kStatusRecords ? records.size() - kStatusRecords : 0; i < records.size(); ++i) {
    const history::Record& r = records[i];
    out.push_back("    [" + std::to_string(r.id) + "] " + r.start + " to " + (r.end.empty() ? "(not ended)" : r.end) +
                  "  " + r.job + "  " + r.result + ", " + std::to_string(r.errors) + " error(s)");
    out.push_back("        runtime " + OrDashes(r.runtimeBefore) + " -> " + OrDashes(r.runtimeAfter) +
                  ", project " + OrDashes(r.projectBefore) + " -> " + OrDashes(r.projectAfter) +
                  ", manifest " + OrDashes(r.manifest));
    if (!r.firstError.empty()) out.push_back("        first error: " + r.firstError);
  }
  return out;
}

int RunPanelStatus(const std::string& t) {
  // t must begin with kStatusWord; the target is everything after it.
  const std::string target = t.substr(std::string(kStatusWord).size());
  std::vector<std::string> panels;
  std::string problem;
  if (!target.empty() && target[0] == '@') {
    std::string text;
    PanelList list;
    PanelListUse use;
    use.systemTransfer = true;
    use.qz = true;
    if (!OrDefault(false, [&] { return files::ReadAll(target.substr(1), text); }))
      problem = "The panel list " + target.substr(1) + " cannot be read (" + LastErrorText() + ")";
    else if (!ParsePanelList(text, use, list, problem))
      problem = "The panel list " + target.substr(1) + ": " + problem;
    // This runs even when problem was set; after a read failure the list holds no panels.
    for (const ListedPanel& p : list.panels) panels.push_back(p.Prefix());
  } else if (StartsWith(target, "\\\\") && target.size() > 2 &&
             target.find_first_of("\\ ", 2) == std::string::npos) {
    panels.push_back(target);
  } else {
    problem = "\"" + target + "\" is no panel (\\\\PANEL1) and no list (@<path>)";
  }
  // Each dialog call is wrapped in IgnoreErrors, so the report is still printed and logged if the
  // dialog fails.
  CopyDlg& dialog = ProgressDialog();
  IgnoreErrors([&] { dialog.Load(); });
  IgnoreErrors([&] { dialog.Show(); });
  IgnoreErrors([&] {
    dialog.Set("", "Caption", kTitle);
    dialog.SetBool("PicRT", "Visible", false);
    dialog.SetBool("PicProject", "Visible", false);
    dialog.SetBool("cmdCancel", "Visible", false);
    dialog.ListItems().clear();
  });
  // A target that is neither a panel nor a readable list counts as one panel not read.
  int unreadable = 0;
  std::vector<std::string> lines;
  if (!problem.empty()) {
    lines.push_back(problem);
    unreadable = 1;
  }
  for (const std::string& p : panels) {
    std::vector<std::string> status = PanelStatusLines(p);
    unreadable += status.size() > 1 && StartsWith(status[1], "  the panel cannot be reached");
    lines.insert(lines.end(), status.begin(), status.end());
  }
  for (const std::string& line : lines) {
    std::fprintf(stdout, "%s\n", line.c_str());
    LogLine("Status: " + line);
    IgnoreErrors([&] { dialog.AddListItem(line); });
  }
  std::fflush(stdout);
  IgnoreErrors([&] {
    dialog.SetBool("List1", "Visible", true);
    dialog.SetBool("CmdEnd", "Visible", false);
    dialog.Refresh();
  });
  // The rows stay in the dialog while the user reads them.
  IgnoreErrors([&] {
    ui::MessageBox("The status of " + std::to_string(panels.size()) + " panel(s), " +
                       std::to_string(unreadable) + " not read (also in the log " + State().LogFile + ")",
                   ui::kOkOnly | ui::kInformation, kTitle);
  });
  IgnoreErrors([&] { dialog.Unload(); });
  LogRunEnd("ZELNAME END (Status: " + std::to_string(panels.size()) + " panel(s), " +
            std::to_string(unreadable) + " not read)");
  // The count of panels not read, including a bad target, is the command's result.
  return unreadable;
}

}  // namespace zel
