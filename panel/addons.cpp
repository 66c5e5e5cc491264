// The two closing steps of an installation run: the set-ups of the staged
// add-on packages, and the removal of the staging folder.
#include <string>
#include <vector>

#include "panel/ermzeldir.h"
#include "platform/files.h"
#include "platform/folder_lists.h"
#include "platform/errors.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/settings.h"
#include "startup/waiting.h"

namespace zel {

namespace {

const char* const kInstallFolder = "d:\\VELMORA\\Install";

// The folders of the staging folder that DeleteFiles removes first.
const char* const kStagedFolders[] = {"d:\\VELMORA\\brevant", "d:\\VELMORA\\install",
                                      "d:\\VELMORA\\mdebde", "d:\\VELMORA\\msde",
                                      "d:\\VELMORA\\oem"};

std::string LastComponent(const std::string& path) {
  size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ErmZelDir::AddOnInstallJobs(const std::string& installType) {
  LogLine("AddOnInstallJobs() >>>>> (sTyp=" + installType + ")");
  IgnoreErrors([&] { SetBool("lblInfo1", "Visible", true); });
  IgnoreErrors([&] { SetBool("lblInfo2", "Visible", true); });

  if (OrDefault(false, [] { return files::FolderExists(kInstallFolder); })) {
    std::vector<std::string> packages;
    IgnoreErrors([&] {
      Set("Dir1", "Path", kInstallFolder);
      ListFolders(kInstallFolder, packages);
    });
    bool first = true;
    for (const std::string& path : packages) {
      // The set-ups' own windows must be able to come to the front.
      if (first) IgnoreErrors([&] { SetTopmost(false); });
      first = false;
      std::string name = LastComponent(path);
      std::string folder = std::string(kInstallFolder) + "\\" + name;
      IgnoreErrors([&] {
        Set("lblInfo1", "Caption", "Installation of " + name + ".....");
        Set("lblInfo2", "Caption", "");
      });
      IgnoreErrors([&] { files::SetCurrentDirectory(folder); });
      // A package records its own success; it is not set up twice when the
      // run is repeated after a restart.
      std::string succeeded = OrDefault(std::string("0"), [&] {
        return ReadIni("Result", "SetupSucceeded", "0", folder + "\\" + name + ".ini");
      });
      if (succeeded == "1") continue;
      std::string batch = folder + "\\" + name + ".bat";
      if (batch.find(' ') != std::string::npos) batch = "\"" + batch + "\"";
      std::string command = batch + " " + installType;
      LogLine("AddOnInstallJobs() calling \"" + command + "\"");
      // One set-up after the other, each shown normally with the focus. One
      // that cannot be started is this run's error.
      bool started = OrDefault(false, [&] { return ShellAndWait(command, 1); });
      if (!started) {
        const std::string why = LastErrorText();
        if (!State().ProgressForm) State().ProgressForm = this;
        ReportError("AddOnInstallJobs", "Cannot start " + command + ": " + why);
      }
    }
    // Nothing may keep the staging folder open any more.
    IgnoreErrors([] { files::SetCurrentDirectory("d:\\"); });
    IgnoreErrors([] { files::SetCurrentDirectory("c:\\"); });
    IgnoreErrors([&] { Set("Dir1", "Path", "c:\\"); });
  }
  LogLine("AddOnInstallJobs() <<<<< ");
}

void ErmZelDir::DeleteFiles() {
  LogLine("DeleteFiles() >>>>>");
  IgnoreErrors([] { files::SetCurrentDirectory("c:\\"); });
  IgnoreErrors([&] {
    Set("Dir1", "Path", "c:\\");
    Set("File1", "Path", "c:\\");
  });
  IgnoreErrors([&] {
    Set("lblInfo1", "Caption", "Deleting files.....");
    Set("lblInfo2", "Caption", "");
    Refresh("Frame1");
    Refresh("lblInfo2");
  });
  // Processes started from the staging folder get time to let go of it.
  IgnoreErrors([] { WaitMilliseconds(2000); });
  for (const char* folder : kStagedFolders) ForceDeleteFolder(folder);
  IgnoreErrors([] {
    std::vector<std::string> names;
    if (!ListFiles(kStagingFolder, "*.*", true, names)) return;
    for (const std::string& name : names)
      IgnoreErrors([&] { files::DeleteFile(std::string(kStagingFolder) + "\\" + name); });
  });
  ForceDeleteFolder(kStagingFolder);
  LogLine("DeleteFiles() <<<<<");
}

}  // namespace zel
