// Shared pieces of the project tests: a view that records what the dialogs
// ask of it and answers them by script, a sample project, and a fixture on
// the clean test machine.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "project/copy_dlg.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "tests/support/test_machine.h"

namespace zel::test {

class ScriptedView : public ui::View {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> boxes;  // "title|prompt" of every message box
  std::vector<std::string> captions;  // "form|caption|Label1" of every form shown
  int boxAnswer = ui::kIdNo;

  // At a pump, the first pending click whose form is visible is made (once).
  void ClickWhenShown(const std::string& form, const std::string& button) {
    pending_.push_back({form, button});
  }
  bool AllClicked() const { return pending_.empty(); }

  void Shown(ui::Form& f) override {
    calls.push_back("show " + f.Name());
    captions.push_back(f.Name() + "|" + f.Get("", "Caption") + "|" + f.Get("Label1", "Caption"));
  }
  void Hidden(ui::Form& f) override { calls.push_back("hide " + f.Name()); }
  void Unloaded(ui::Form& f) override { calls.push_back("unload " + f.Name()); }
  void SetTopmost(ui::Form& f, bool on) override {
    calls.push_back(std::string(on ? "topmost " : "notopmost ") + f.Name());
  }
  void SetParent(ui::Form& f, int64_t host) override {
    calls.push_back("parent " + f.Name() + " " + std::to_string(host));
  }
  void ResizeHost(int64_t host, int width, int height) override {
    calls.push_back("resize " + std::to_string(host) + " " + std::to_string(width) + "x" +
                    std::to_string(height));
  }
  void SetHostCaption(int64_t host, const std::string& caption) override {
    calls.push_back("caption " + std::to_string(host) + " " + caption);
  }
  int MessageBox(const std::string& prompt, int, const std::string& title) override {
    boxes.push_back(title + "|" + prompt);
    return boxAnswer;
  }
  void Pump() override {
    ++pumps;
    for (size_t i = 0; i < pending_.size(); ++i) {
      ui::Form* form = Visible(pending_[i].first);
      if (!form) continue;
      std::string button = pending_[i].second;
      pending_.erase(pending_.begin() + static_cast<long>(i));
      clicked.push_back(form->Name() + "." + button);
      // The click may run a modal dialog, which pumps again.
      ui::ClickButton(*form, button);
      return;
    }
  }
  bool Saw(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  size_t Index(const std::string& call) const {
    return static_cast<size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
  }

  int pumps = 0;
  std::vector<std::string> clicked;

 private:
  static ui::Form* Visible(const std::string& name) {
    for (ui::Form* f : ui::LoadedForms())
      if (f->Name() == name && f->Visible()) return f;
    return nullptr;
  }
  std::vector<std::pair<std::string, std::string>> pending_;
};

// Files below a folder, as relative paths in lower case.
inline void WalkTree(const std::string& folder, const std::string& prefix,
                     std::set<std::string>& out) {
  std::vector<files::Entry> entries;
  if (!files::ListFolder(folder, entries)) return;
  for (const files::Entry& e : entries) {
    std::string name = e.name;
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    if (e.attributes & files::kDirectory) {
      out.insert(prefix + name + "\\");
      // A linked folder is there; what it leads to is walked where it is.
      if (e.attributes & files::kReparsePoint) continue;
      WalkTree(folder + "\\" + e.name, prefix + name + "\\", out);
    } else {
      out.insert(prefix + name);
    }
  }
}
inline std::set<std::string> Tree(const std::string& folder) {
  std::set<std::string> out;
  WalkTree(folder, "", out);
  return out;
}

// A small project of each kind of file the set knows, relative paths.
inline std::vector<std::pair<std::string, std::string>> SampleProjectFiles() {
  return {
      {"hmi.ver", "[GLOBAL]\r\nVersion=2.1.0\r\n"},
      {"hmi.mdi", "S\"Werkzeug\",1\r\nS\"Palette\",2\r\nX\"Info\",3\r\n"},
      {"hmi.zus",
       "[011] \"Start\" 1\r\nText=Start\r\n[012] \"Palette\" 2\r\nText=Pal\r\n[013] \"Info\"\r\n"},
      {"prefs.ini", "[GLOBAL]\r\nSprachkennungen=gr uk\r\n[NETWORK]\r\nAKTIV=0\r\n"},
      {"transfer.ini", "[GLOBAL]\r\nProject=Sample\r\nPC_NAME=ENGPC\r\n"},
      // The project's own job file; the panel's run keys in it are not
      // carried into the staged job.
      {"hmi_inst.ini",
       "[GLOBAL]\r\nReboot=0\r\nDeliveryChecked=1\r\nProjectKey=kept\r\nInstallErrors=0\r\n"
       "BackupsWritten=1\r\n"},
      {"re_gr.ini", "[HSoftkeyTexts]\r\nHSK6=Sechs\r\n"},
      {"re_gr.oem", "[Texts]\r\nT1=project\r\n"},
      {"regie.oem", "[TaskConfiguration]\r\nTask9=project.exe\r\n"},
      {"zel.oem", "[GLOBAL]\r\nProjectZel=1\r\n"},
      {"melvox.oem", "[GLOBAL]\r\nProjectMelvox=1\r\n"},
      {"netnames.ini", "[NET]\r\nPLC=192.168.0.10\r\n"},
      {"fremdexe.ini", "[GLOBAL]\r\nCount=0\r\n"},
      {"list.ini", "[LIST]\r\nFrom=ini\r\n"},
      {"list.tmp", "[LIST]\r\nFrom=tmp\r\n"},
      {"sk_gr.txt", "[GLOBAL]\r\nSK_H12=Palette\r\n"},
      {"nv_gr.txt", "[GLOBAL]\r\nT1=nv\r\n"},
      {"logo.bmp", "BM"},
      {"tolvra.xml", "<tools/>"},
      {"station.xml", "<station/>"},
      {"zelname.exe", "MZ zelname of the project"},
      {"SetupVelmora.lnk", "link"},
      {"script\\start.js", "js"},
      {"usermask\\mask.tq6m", "mask"},
      {"usermask\\hlp\\mask.htm", "help"},
      {"hmi\\panelyyy.ini", "yyy"},
      {"ico\\ico640\\tool.ico", "ico"},
      {"NSBMP\\pic.bmp", "pic"},
      {"Install\\addon1\\addon1.bat", "exit 0\r\n"},
      {"Install\\addon1\\data\\a.dat", "a"},
      {"conn_2\\netnames.ini", "[NET]\r\nPLC=192.168.0.12\r\n"},
      {"conn_2\\re_gr.ini", "[T]\r\nx=2\r\n"},
      {"conn_2\\conn.txt", "[GLOBAL]\r\nT1=conn 2\r\n"},
      {"conn_2\\logo2.bmp", "BM2"},
      {"conn_5\\NSBMP\\c5.bmp", "c5"},
      {"conn_5\\usermask\\hlp\\c5.htm", "c5 help"},
  };
}

// The test machine, a clean program state, virtual time and the view.
class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    Jobs() = CopyJobState();
    State().LogFile = "e:\\temp\\zelname.log";
    clock::UseVirtualTime(true);
    ui::SetView(&view);
  }
  void TearDown() override {
    ResetProgressDialog();
    ui::SetView(nullptr);
    ui::SetMessageBoxHook(nullptr);
    clock::UseVirtualTime(false);
    ResetState();
  }
  void WriteProject(const std::string& folder) {
    for (const auto& f : SampleProjectFiles()) machine.WriteFile(folder + f.first, f.second);
  }
  std::string Ini(const std::string& file, const std::string& section, const std::string& key) {
    return ReadIni(section, key, "<none>", file);
  }

  TestMachine machine;
  ScriptedView view;
};

}  // namespace zel::test
