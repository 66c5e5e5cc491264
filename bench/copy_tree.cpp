// Copies a folder tree of the host with the copy-job engine, queued as a
// transfer queues it (ConfigDirCopyJob, then one RunCopyJobs), for
// scripts/bench-copy.sh. Linux build only.
//
//   copy_tree [--view terminal|plain] <source folder> <new target folder>
//
// --view terminal draws the live status line on stderr whether or not it is
// a terminal (the script sends it to /dev/null); plain has no status line.
#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "copyjobs/copy_jobs.h"
#include "platform/forms.h"
#include "platform/posix/terminal_view.h"
#include "platform/posix/world.h"
#include "platform/text.h"
#include "startup/globals.h"

namespace {

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

std::string Absolute(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf)) return buf;
  return p;
}

void SplitLast(const std::string& path, std::string& parent, std::string& name) {
  size_t slash = path.find_last_of('/');
  parent = slash == 0 ? "/" : path.substr(0, slash);
  name = path.substr(slash + 1);
}

bool WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(text.data(), 1, text.size(), f);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool terminal = false;
  int i = 1;
  if (argc > 2 && std::strcmp(argv[1], "--view") == 0) {
    terminal = std::strcmp(argv[2], "terminal") == 0;
    i = 3;
  }
  if (argc - i != 2) {
    std::fprintf(stderr, "usage: %s [--view terminal|plain] <source> <new target>\n", argv[0]);
    return 2;
  }
  std::string source = Absolute(argv[i]);
  std::string target = argv[i + 1];
  if (!target.empty() && target[0] != '/') target = Absolute(".") + "/" + target;
  std::string sourceParent, sourceName, targetParent, targetName;
  SplitLast(source, sourceParent, sourceName);
  SplitLast(target, targetParent, targetName);

  // A machine whose drive s: holds the source and t: the target.
  char folder[] = "/tmp/zel-copy-tree-XXXXXX";
  if (!::mkdtemp(folder)) {
    std::perror("mkdtemp");
    return 2;
  }
  std::string world = folder;
  ::mkdir((world + "/c").c_str(), 0777);
  WriteText(world + "/world.ini",
            "[Machine]\nComputerName=BENCH\nProgramDir=c:\\\n\n[Drives]\nc=c\ns=" + sourceParent +
                "\nt=" + targetParent + "\n\n[Environment]\nTMP=c:\\\n");
  if (!zel::world::Load(world)) {
    std::fprintf(stderr, "cannot load the world in %s\n", folder);
    return 2;
  }

  zel::ui::posix::TerminalIo io = zel::ui::posix::ProcessTerminal();
  io.terminal = terminal;
  zel::ui::posix::TerminalView view(io);
  zel::ui::SetView(&view);

  zel::State().LogFile = "c:\\zelname.log";
  zel::ui::Form dlg("CopyDlg");
  dlg.Add("Frame1", "Frame", {{"Caption", ""}});
  dlg.Add("lblFrom", "Label", {{"Caption", ""}});
  dlg.Add("txtLabel12", "TextBox", {{"Text", ""}});
  dlg.Add("lblTo", "Label", {{"Caption", ""}});
  dlg.Add("txtLabel22", "TextBox", {{"Text", ""}});
  dlg.Add("lblFile", "Label", {{"Caption", ""}});
  dlg.Add("Label3", "Label", {{"Caption", ""}});
  dlg.Add("File1", "FileListBox", {{"Hidden", "True"}});
  dlg.Add("Dir1", "DirListBox", {});
  dlg.Add("ProgressBar1", "ProgressBar", {{"Max", "100"}, {"Value", "0"}});
  dlg.Add("lblError", "Label", {{"Visible", "False"}});
  dlg.Show();

  zel::ResetCopyJobs();
  zel::SetProgressForm(&dlg, "", "Copy", "From:", "", "To:", "", "File:");
  zel::ConfigDirCopyJob("s:\\" + zel::Utf8ToAnsi(sourceName), "t:\\" + zel::Utf8ToAnsi(targetName),
                        "*.*", "", true);
  int32_t files = zel::Jobs().TotalFiles;
  int32_t result = zel::RunCopyJobs();
  dlg.Unload();
  zel::ui::SetView(nullptr);

  ::nftw(folder, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  std::printf("files=%d result=%d\n", files, result);
  return result;
}
