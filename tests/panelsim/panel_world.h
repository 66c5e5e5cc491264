// A panel for the end-to-end tests: a copy of the example world
// examples/panel-xp in a folder of its own, booted by the panel simulator
// with the real zelname of this build, the sample project staged on d:.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/support/msde_setup.h"
#include "tools/panelsim/panelsim.h"

namespace zel::test {

namespace fs = std::filesystem;

inline std::string ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteHost(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

// Sets a file's last-modified time to a fixed day long ago.
inline void MakeOld(const fs::path& p) {
  struct timeval times[2] = {{1704067200, 0}, {1704067200, 0}};  // 1 Jan 2024
  ::utimes(p.c_str(), times);
}

// Lines of a text, without line ends; the last line may lack one.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// An ini file as its sections and entries in file order ("[S]", "k=v"),
// blank lines left out: what a reader of the file sees, whatever blank
// lines the writer puts between sections.
inline std::vector<std::string> IniLines(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(text))
    if (!TrimWhite(line).empty()) out.push_back(line);
  return out;
}

// A file of a drive (relative path) without the panel application's own
// two tasks: every start adjusts them in the task files, job or no job; the
// rest of a task file is the installation's.
inline std::string WithoutOwnTasks(const std::string& path, const std::string& content) {
  if (path.rfind("oem/regie", 0) != 0) return content;
  std::string out;
  for (const std::string& line : Lines(content))
    if (line.find("Name :=taskdock") == std::string::npos &&
        line.find("Name :=panmain") == std::string::npos)
      out += line + "\n";
  return out;
}

inline int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class PanelWorld {
 public:
  explicit PanelWorld(const std::string& name) {
    folder_ = NewFolder(name);
    if (folder_.empty()) return;
    fs::copy(fs::path(ZEL_SOURCE_DIR) / "examples" / "panel-xp", folder_,
             fs::copy_options::recursive);
    for (auto it = fs::recursive_directory_iterator(folder_); it != fs::recursive_directory_iterator();
         ++it)
      if (it->path().filename() == ".keep") fs::remove(it->path());
    // The panel's diagnostics texts are older than the project's.
    MakeOld(Drive("f") / "oem/language/faultex_gr.txt");
    MakeOld(Drive("f") / "oem/language/faultex_gr.bin");
    stage_ = fs::path(ZEL_SOURCE_DIR) / "examples" / "sample-project";
  }
  // A world copied from `copy` (see CopyWorld), e.g. as a run left it at
  // the start of one of its boots.
  PanelWorld(const std::string& name, const fs::path& copy) {
    folder_ = NewFolder(name);
    if (folder_.empty()) return;
    if (!CopyWorld(copy, folder_)) ADD_FAILURE() << "cannot copy the world " << copy;
    stage_ = fs::path(ZEL_SOURCE_DIR) / "examples" / "sample-project";
  }

  // A new empty folder below the test worlds; "" when it cannot be made.
  static std::string NewFolder(const std::string& name) {
    fs::path root = fs::path(ZEL_TEST_WORLD_ROOT) / "panelsim";
    fs::create_directories(root);
    std::string pattern = (root / (name + "-XXXXXX")).string();
    if (!::mkdtemp(&pattern[0])) {
      ADD_FAILURE() << "cannot make a world below " << root;
      return "";
    }
    return pattern;
  }

  // Copies a world's folder into an existing empty one with all that the
  // program sees of its files: contents, times, modes and the attributes
  // in extended attributes (cp -a). Every file is a copy of its own: the
  // program writes some in place, and a link would change the original.
  static bool CopyWorld(const fs::path& from, const fs::path& to) {
    std::string command = "cp -a '" + from.string() + "/.' '" + to.string() + "'";
    return std::system(command.c_str()) == 0;
  }

  ~PanelWorld() {
    std::error_code ec;
    if (folder_.empty() || ::testing::Test::HasFailure()) return;  // kept for a look
    fs::remove_all(folder_, ec);
    fs::remove_all(folder_ + "-stage", ec);
  }

  fs::path Folder() const { return folder_; }
  fs::path Drive(const std::string& letter) const { return fs::path(folder_) / "drives" / letter; }
  std::string Staged(const std::string& rel) const { return ReadHost(stage_ / rel); }

  // Stages a copy of the sample project changed by edit (host folder).
  template <class Edit>
  void EditStage(Edit edit) {
    fs::path copy = fs::path(folder_ + "-stage");
    fs::remove_all(copy);
    fs::copy(stage_, copy, fs::copy_options::recursive);
    edit(copy);
    stage_ = copy;
  }

  // Stages the sample runtime as a system transfer of type typ stages it
  // (the sample is a Q6 delivery; the transfer's connection files and the
  // files it leaves out for an update follow the type).
  void StageRuntime(const std::string& typ) {
    fs::path copy = fs::path(folder_ + "-stage");
    fs::remove_all(copy);
    fs::copy(ZEL_SAMPLE_RUNTIME, copy, fs::copy_options::recursive);
    std::string job = ReadHost(copy / "hmi_inst.ini");
    job.replace(job.find("SYSTEM_Q6"), 9, typ);
    WriteHost(copy / "hmi_inst.ini", job);
    fs::path oem = copy / "oem";
    auto as = [&](const char* from, const char* to) {
      fs::copy_file(oem / from, oem / to, fs::copy_options::overwrite_existing);
    };
    if (typ == "SYSTEM_SLOT") {
      as("netnames.slo", "netnames.ini");
      as("netnames.slo", "netnames.org");
    } else if (typ.rfind("SYSTEM_NC", 0) == 0 || typ == "SYSTEM_VX") {
      for (const char* q6 : {"zeltoplc.nsk", "keys.ini", "regie.plc"}) fs::remove(oem / q6);
      as("zel.nc", "zel.plc");
      as("ncplcmpi.reg", "baudrate.reg");
      const char* names = typ == "SYSTEM_VX" ? "netnames.vx" : "netnames.nc";
      as(names, "netnames.ini");
      as(names, "netnames.org");
    } else if (typ == "UPDATE") {
      for (const char* kept :
           {"zeltoplc.nsk", "keys.ini", "zel.plc", "regie.plc", "baudrate.reg", "netnames.ini",
            "netnames.org", "Ncloc202.plc", "fremdexe.ini", "hmi/hmi.ver", "hmi/hmi.zus",
            "hmi/alarm.cfg", "language/msg_gr.txt", "language/msg_uk.txt"})
        fs::remove(oem / kept);
    }
    stage_ = copy;
  }

  // The staged runtime brings the database set-up (a stand-in that notes
  // its runs in d:\msde-setups.log and installs the engine on c:).
  void StageDatabaseSetUp() {
    fs::path setup = stage_ / "MSDE" / "setup.exe";
    WriteHost(setup, kMsdeSetupScript);
    fs::permissions(setup, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }

  // An old runtime (6.1.0.12) whose alarm history holds `alarms` rows, of
  // which every seventh is of Typ 8; served from the world's database.tsv.
  void OldRuntimeWithAlarms(int alarms) {
    fs::copy_file(fs::path(ZEL_FIXTURE_COMPONENTS) / "v6_1_0_12.dll", Drive("f") / "oem/panmain.exe",
                  fs::copy_options::overwrite_existing);
    WriteHost(fs::path(folder_) / "database.tsv", AlarmTable(alarms));
  }
  static std::string AlarmTable(int alarms) {
    std::string t =
        "SysId\tDate1\tDate2\tDateQuit\tDateBreak\tAlarmnumber\tAlarmtext\tParam1\tParam2\t"
        "Param3\tParam4\tTyp\tSource\tSenderName\tStatus\tMELVOX_Flag\n";
    for (int i = 1; i <= alarms; ++i) {
      std::string n = std::to_string(i);
      t += n + "\t2004-05-06 07:" + std::to_string(10 + i % 50) + ":09\t\\N\t\\N\t\\N\t" +
           std::to_string(700 + i) + "\tAlarm " + n + " of the old runtime, text long enough\t" +
           "p" + n + "\t\\N\t\\N\t\\N\t" + (i % 7 == 0 ? "8" : "1") + "\tPLC\tHMI\t" +
           (i % 2 ? "NEW" : "BREAK") + "\t0\n";
    }
    return t;
  }
  std::string Database() const { return ReadHost(fs::path(folder_) / "database.tsv"); }

  // The panel runs Windows NT 4.0 instead of Windows XP.
  void MakeNt4() {
    std::string ini = ReadHost(fs::path(folder_) / "world.ini");
    for (auto [from, to] : {std::pair<const char*, const char*>{"Major=5", "Major=4"},
                            {"Minor=1", "Minor=0"},
                            {"Build=2600", "Build=1381"}})
      ini.replace(ini.find(from), std::string(from).size(), to);
    WriteHost(fs::path(folder_) / "world.ini", ini);
  }

  panelsim::Options Options() const {
    panelsim::Options o;
    o.world = folder_;
    o.program = ZEL_ZELNAME;
    o.restartTool = ZEL_PANELSIM;
    o.stage = stage_.string();
    o.answers = "restart the comuter=Yes";
    o.clockSpeed = 200;
    o.output = folder_ + "/runs.out";
    o.maxBoots = 8;
    return o;
  }

  panelsim::Result Boot(const panelsim::Options& o) {
    panelsim::Result r = panelsim::Run(o);
    EXPECT_TRUE(r.ok) << r.error;
    return r;
  }
  panelsim::Result Boot() { return Boot(Options()); }

  // Every file below a drive with its content, by path relative to it;
  // the panel application's main program is left out (the simulator's
  // stand-in, or an installed runtime's: see Panmain).
  std::map<std::string, std::string> Tree(const std::string& letter) const {
    std::map<std::string, std::string> tree;
    fs::path base = Drive(letter);
    if (!fs::exists(base)) return tree;
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator();
         ++it) {
      if (!it->is_regular_file()) continue;
      std::string rel = fs::relative(it->path(), base).string();
      if (rel == "oem/panmain.exe") continue;
      // The installation history is the panel's record of the runs, not
      // their result; History() gives it.
      if (letter == "f" && rel == "zelname.history.txt") continue;
      tree[rel] = ReadHost(it->path());
    }
    return tree;
  }

  // The installation history's records, without their times (each run
  // has its own): one line per record.
  std::vector<std::string> History() const {
    std::vector<std::string> out;
    std::string record;
    for (const std::string& line : Lines(ReadHost(Drive("f") / "zelname.history.txt"))) {
      if (line.rfind("[Record ", 0) == 0) {
        if (!record.empty()) out.push_back(record);
        record = line;
      } else if (!record.empty() && line.rfind("Start=", 0) != 0 && line.rfind("End=", 0) != 0 &&
                 line.rfind("Staged=", 0) != 0 && !line.empty()) {
        record += " " + line;
      } else if (line.rfind("End=", 0) == 0) {
        record += line == "End=" ? " (open)" : " (ended)";
      }
    }
    if (!record.empty()) out.push_back(record);
    return out;
  }

  // Every folder below a drive, by path relative to it.
  std::vector<std::string> Folders(const std::string& letter) const {
    std::vector<std::string> out;
    fs::path base = Drive(letter);
    if (!fs::exists(base)) return out;
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator();
         ++it)
      if (it->is_directory()) out.push_back(fs::relative(it->path(), base).string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Sets a key of section GLOBAL of the staged job file (before the boot).
  void SetStagedJobKey(const std::string& key, const std::string& value) {
    std::string job = ReadHost(stage_ / "hmi_inst.ini");
    size_t at = job.find(key + "=");
    if (at != std::string::npos) {
      size_t end = job.find("\r\n", at);
      job.replace(at, end - at, key + "=" + value);
    } else {
      job += key + "=" + value + "\r\n";
    }
    WriteHost(stage_ / "hmi_inst.ini", job);
  }

  // f:\oem\panmain.exe when an installed runtime brought it (the stand-in
  // the simulator puts there does not count); "" otherwise.
  std::string Panmain() const {
    std::string content = ReadHost(Drive("f") / "oem/panmain.exe");
    return content == ReadHost(fs::path(ZEL_SAMPLE_RUNTIME) / "oem/panmain.exe") ? content : "";
  }

  std::string Registry() const { return ReadHost(fs::path(folder_) / "registry.reg"); }
  std::string WorldLog(const std::string& name) const {
    return ReadHost(fs::path(folder_) / "log" / name);
  }
  // The component registrations recorded by the regsvr32 simulator.
  std::vector<std::string> Registrations() const {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : Lines(ReadHost(fs::path(folder_) / "state.ini"))) {
      if (!line.empty() && line[0] == '[') {
        in = line == "[ComRegistrations]";
        continue;
      }
      if (in && !TrimWhite(line).empty()) out.push_back(line);
    }
    // The registrations run side by side; their order says nothing.
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string folder_;
  fs::path stage_;
};

}  // namespace zel::test
