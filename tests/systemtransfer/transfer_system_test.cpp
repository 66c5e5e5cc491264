// TransferSystemEx on one machine: the runtime delivery is d:\RT, the
// "panel" is drive e:, whose folders c$, d$, e$ and f$ stand for its shares
// (the target e:\d$ makes e: the panel's computer root).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/scripthost.h"
#include "project/copy_dlg.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "panel/delivery_check.h"
#include "platform/hash.h"
#include "startup/manifest.h"
#include "systemtransfer/transfer_system.h"
#include "tests/project/project_fixture.h"
#include "tests/support/fixture_component.h"
#include "tests/support/tree_snapshot.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/world.h"
#endif

namespace zel {
namespace {

// The delivery root ends in a backslash so relative paths can be appended directly; the tests
// append to kRt and kStaging this way.
const char kRt[] = "d:\\RT\\";
const char kTarget[] = "e:\\d$";
const char kStaging[] = "e:\\d$\\VELMORA\\";
// The job file in the staging folder; the tests read its GLOBAL section for Typ, KeepOEMFiles and
// OnlyAddOnJobs.
const char kJob[] = "e:\\d$\\VELMORA\\hmi_inst.ini";

// Connection files of the delivery in the panel types' layout.
const char kNetnames[] =
    "[own]\r\nowner=OP1\r\n[conn OP1]\r\nconn_1= NCU1 \r\n"
    "[param NCU1]\r\nnck_address=3,LINE=1\r\nplc_address=2,LINE=1\r\n";
// ADDRESS0 carries a SAP value and ADDRESS1 the PLC address; SetControlAddress rewrites these, and
// ADDRESS2 is expected to be left alone.
const char kZelPlc[] =
    "[TORVEX]\r\nADDRESS0=3,LINE=1,SAP=030d\r\nADDRESS1=2,LINE=1\r\nADDRESS2=x\r\n";

// Each test starts with KeepOemFilesValue set to "1", which the Q6 test reads back as KeepOEMFiles
// in the job, and with a complete delivery and an empty panel layout.
class TransferSystemTest : public test::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    State().KeepOemFilesValue = "1";
    WriteDelivery();
    WritePanel();
  }

  // Every delivery file contains "data of <relative path>", so a staged copy shows which source it
  // came from. The set also holds files the transfer must not stage: an unchosen language (fr),
  // unlisted files and the engineering PC's own tools. prefs.ini in the project path chooses the
  // languages gr and uk and the Profibus code P1. BadInputLeavesNoJob calls this again for each
  // case to restore what a case removed.
  void WriteDelivery() {
    auto w = [&](const std::string& rel, const std::string& data) { machine.WriteFile(kRt + rel, data); };
    w("TransferSystem.ini", "[GLOBAL]\r\nProjectPath=d:\\Projects\\P\r\n");
    machine.WriteFile("d:\\Projects\\P\\prefs.ini",
                      "[GLOBAL]\r\nSprachkennungen=gr uk\r\nProfibuskennung=P1\r\n");
    for (const char* f : {"oem\\panmain.exe", "oem\\hmi.ini", "oem\\keys_xp.ini", "oem\\regie_xp.q6",
                          "oem\\regie.q6", "oem\\keys.ini", "oem\\plcmpi.reg", "oem\\ncplcmpi.reg",
                          "oem\\zeltoplc.nsk", "oem\\Ncloc202.plc", "oem\\plcconf.ini",
                          "oem\\hmistart.bat", "oem\\dbsetup.exe", "oem\\language\\hmi_gr.txt",
                          "oem\\language\\hmi_uk.txt", "oem\\language\\hmi_fr.txt",
                          "oem\\language\\msg_gr.txt", "oem\\language\\01a_gr.txt",
                          "oem\\language\\sk_uk.hmi", "oem\\hmi\\version.hmi", "oem\\hmi\\alarm.cfg",
                          "oem\\hmi\\script\\run.js", "oem\\hmi\\ico\\ico640\\a.ico",
                          "brevant\\help\\b.txt", "mdebde\\update.bat", "MSCOMCTL.ocx", "zelname.exe",
                          "SetupVelmora.lnk", "Install\\Viewer\\Viewer.bat", "Install\\readme.txt",
                          "unlisted.dat", "oem\\unlisted.dat"})
      w(f, std::string("data of ") + f);
    // All four netnames variants start with the same content, and so do zel.q6 and zel.nc;
    // TypesStageTheirConnectionFilesAndTyp overwrites them to tell them apart.
    for (const char* n : {"netnames.q6", "netnames.nc", "netnames.vx", "netnames.slo"}) w(std::string("oem\\") + n, kNetnames);
    w("oem\\zel.q6", kZelPlc);
    w("oem\\zel.nc", kZelPlc);
  }

  // The .keep files create the panel's folders. The "old" zelname.exe in SeqOnce and in the
  // Administrator startup folder are what the Q6 test expects the transfer to remove, and
  // e:\f$\oem receives hmistart.bat.
  void WritePanel() {
    machine.WriteFile("e:\\d$\\.keep", "");
    machine.WriteFile("e:\\c$\\RunOEM\\Seq\\.keep", "");
    machine.WriteFile("e:\\c$\\RunOEM\\SeqOnce\\zelname.exe", "old");
    machine.WriteFile("e:\\c$\\Documents and Settings\\All Users\\Desktop\\.keep", "");
    machine.WriteFile(
        "e:\\c$\\Documents and Settings\\Administrator\\start menu\\programs\\startup\\zelname.exe", "old");
    machine.WriteFile("e:\\f$\\oem\\.keep", "");
  }

  // The type goes in through the installType member, and the types test then reads back the mapped
  // value from that member (kTypeQ6QZ gives 0, for example). The dialog is shown before the call
  // so that the transfer reports into a visible progress form.
  int32_t Transfer(int32_t type, const std::string& address = "", const std::string& target = kTarget) {
    CopyDlg& dialog = ProgressDialog();
    dialog.Show();
    installType = type;
    return TransferSystemEx(dialog, "d:\\RT", target, installType, false, address);
  }
  // Paths are relative to the staging folder kStaging.
  bool Staged(const std::string& rel) { return machine.Exists(kStaging + rel); }
  std::string StagedIni(const std::string& rel, const std::string& section, const std::string& key) {
    return Ini(kStaging + rel, section, key);
  }
  void ForceDelete(const std::string& path) { script::DeleteFolderForce(path); }
  // The staging folder as the transfer makes it before it queues the set.
  void Skeleton() {
    // The folders the transfer itself makes first, needed by the tests that call CopyRTFilesToOP
    // directly.
    for (const char* f : {"MDEBDE", "Install", "MSDE", "oem\\hmi"})
      machine.WriteFile(kStaging + std::string(f) + "\\.keep", "");
  }

  int32_t installType = 0;
};

// A Q6 transfer with address 7 replaces an earlier staging folder completely (old.txt goes) and
// writes a SYSTEM_Q6 job that keeps OEM files and is not add-on only.
TEST_F(TransferSystemTest, Q6StagesTheRuntimeAndWritesTheJobLast) {
  // An earlier transfer's staging folder goes as a whole.
  machine.WriteFile(kJob, "[GLOBAL]\r\nTyp=PROJECT\r\n");
  machine.WriteFile(std::string(kStaging) + "oem\\old.txt", "old");

  EXPECT_EQ(Transfer(kTypeQ6, "7"), kJobOk);
  EXPECT_EQ(Ini(kJob, "GLOBAL", "Typ"), "SYSTEM_Q6");
  EXPECT_EQ(Ini(kJob, "GLOBAL", "KeepOEMFiles"), "1");
  EXPECT_EQ(Ini(kJob, "GLOBAL", "OnlyAddOnJobs"), "0");
  EXPECT_FALSE(Staged("oem\\old.txt"));
  EXPECT_EQ(ProgressDialog().Get("", "Caption"), "System transfer Q6");
  // The panel's name: here e: stands for the panel's root, which has none.
  EXPECT_EQ(ProgressDialog().Get("txtLabel22", "Text"), "");

  // These folders must exist even though the delivery has no files for some of them, such as
  // diagbmp and tolvra.
  for (const char* folder : {"oem\\hmi\\diagbmp", "oem\\hmi\\tolvra", "MSDE", "install",
                             "oem\\hmi\\ico\\ico1600", "oem\\hmi\\script_intern"})
    EXPECT_TRUE(files::FolderExists(kStaging + std::string(folder))) << folder;
  // Several files arrive under new names or folders: regie.q6 as regie.plc, plcmpi.reg as
  // baudrate.reg, the scripts in script_intern, dbsetup.exe in MSDE, and mdebde's update.bat in
  // MDEBDE.
  for (const char* f : {"oem\\panmain.exe", "oem\\hmi.ini", "oem\\regie_xp.q6", "oem\\keys.ini",
                        "oem\\zeltoplc.nsk", "oem\\regie.plc", "oem\\baudrate.reg", "oem\\Ncloc202.plc",
                        "oem\\plcconf.ini", "oem\\language\\hmi_gr.txt", "oem\\language\\hmi_uk.txt",
                        "oem\\language\\msg_gr.txt", "oem\\language\\01a_gr.txt",
                        "oem\\language\\sk_uk.hmi", "oem\\hmi\\version.hmi", "oem\\hmi\\alarm.cfg",
                        "oem\\hmi\\script_intern\\run.js", "oem\\hmi\\ico\\ico640\\a.ico",
                        "brevant\\help\\b.txt", "MDEBDE\\update.bat", "MSCOMCTL.ocx", "MSDE\\dbsetup.exe",
                        "Install\\Viewer\\Viewer.bat", "Install\\readme.txt"})
    EXPECT_TRUE(Staged(f)) << f;
  // Languages nobody chose, files the set does not name, the tools of the
  // engineering PC.
  for (const char* f : {"oem\\language\\hmi_fr.txt", "unlisted.dat", "oem\\unlisted.dat", "zelname.exe",
                        "TransferSystem.ini", "oem\\hmi\\script\\run.js", "oem\\hmistart.bat"})
    EXPECT_FALSE(Staged(f)) << f;

  // The control address in the connection files.
  EXPECT_EQ(StagedIni("oem\\netnames.ini", "param NCU1", "plc_address"), "7,LINE=1");
  // netnames.org is patched like netnames.ini, and only the part of plc_address before the first
  // comma changes (2 becomes 7). nck_address stays at 3.
  EXPECT_EQ(StagedIni("oem\\netnames.org", "param NCU1", "plc_address"), "7,LINE=1");
  EXPECT_EQ(StagedIni("oem\\netnames.ini", "param NCU1", "nck_address"), "3,LINE=1");
  // zel.plc comes from zel.q6, and its ADDRESS1 "2,LINE=1" becomes "7,LINE=1" by the same rule.
  EXPECT_EQ(StagedIni("oem\\zel.plc", "TORVEX", "ADDRESS1"), "7,LINE=1");

  // The panel's boot entries and its start file.
  EXPECT_EQ(machine.ReadFile("e:\\c$\\RunOEM\\Seq\\zelname.exe"), "data of zelname.exe");
  EXPECT_FALSE(machine.Exists("e:\\c$\\RunOEM\\SeqOnce\\zelname.exe"));
  EXPECT_EQ(machine.ReadFile("e:\\c$\\Documents and Settings\\All Users\\Desktop\\VELMORA Setup.lnk"),
            "data of SetupVelmora.lnk");
  EXPECT_FALSE(machine.Exists(
      "e:\\c$\\Documents and Settings\\Administrator\\start menu\\programs\\startup\\zelname.exe"));
  EXPECT_EQ(machine.ReadFile("e:\\f$\\oem\\hmistart.bat"), "data of oem\\hmistart.bat");
  // gtest streams the message only when the check fails, and then boxes is not empty, so boxes[0]
  // is valid there.
  EXPECT_TRUE(view.boxes.empty()) << view.boxes[0];
}

// Each case gives the code passed in, the installType the call leaves behind, the job's Typ, the
// netnames variant staged and whether keys.ini is staged. The two QZ codes map to Q6 (0) and NC
// (1) but keep their own Typ.
TEST_F(TransferSystemTest, TypesStageTheirConnectionFilesAndTyp) {
  struct Case {
    int32_t code, mapped;
    const char* typ;
    const char* netnames;  // what netnames.ini is a copy of; "" none
    bool keys;
  };
  const Case cases[] = {
      {kTypeQ6, 0, "SYSTEM_Q6", "netnames.q6", true},      {kTypeNC, 1, "SYSTEM_NC", "netnames.nc", false},
      {kTypeUpdate, 2, "UPDATE", "", false},               {kTypeVX, 3, "SYSTEM_VX", "netnames.vx", false},
      {kTypeSlot, 4, "SYSTEM_SLOT", "netnames.slo", true}, {kTypeQ6QZ, 0, "SYSTEM_Q6_QZ", "netnames.q6", true},
      {kTypeNCQZ, 1, "SYSTEM_NC_QZ", "netnames.nc", false},
  };
  // A code outside 0 to 6 is refused before the panel is touched: see
  // BadInputLeavesNoJob.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typ);
    // Each case starts with QzInstallation false.
    State().QzInstallation = false;
    // Each variant tells where it came from.
    for (const char* n : {"netnames.q6", "netnames.nc", "netnames.vx", "netnames.slo"})
      machine.WriteFile(kRt + std::string("oem\\") + n, std::string("[own]\r\nowner=") + n + "\r\n");
    EXPECT_EQ(Transfer(c.code), kJobOk);
    EXPECT_EQ(installType, c.mapped);
    EXPECT_EQ(Ini(kJob, "GLOBAL", "Typ"), c.typ);
    EXPECT_EQ(Ini(kJob, "GLOBAL", "OnlyAddOnJobs"), "0");
    EXPECT_EQ(StagedIni("oem\\netnames.ini", "own", "owner"), *c.netnames ? c.netnames : "<none>");
    EXPECT_EQ(StagedIni("oem\\netnames.org", "own", "owner"), *c.netnames ? c.netnames : "<none>");
    EXPECT_EQ(Staged("oem\\keys.ini"), c.keys);
    // zel.plc is staged exactly for the types that stage a netnames file.
    EXPECT_EQ(Staged("oem\\zel.plc"), *c.netnames != 0);
    // An update keeps the panel's configuration.
    bool update = c.code == kTypeUpdate;
    EXPECT_EQ(Staged("oem\\Ncloc202.plc"), !update);
    EXPECT_EQ(Staged("oem\\hmi\\alarm.cfg"), !update);
    EXPECT_EQ(Staged("oem\\language\\msg_gr.txt"), !update);
    EXPECT_TRUE(Staged("oem\\panmain.exe"));
  }
}

// SetControlAddress on staged connection files, by install type.
struct AddressCase {
  const char* name;
  // The mapped install type, as left in installType by the transfer: 0 Q6, 1 NC, 2 update, 3 VX, 4
  // slot. It is not the kType code.
  int32_t type;
  bool qz;
  const char* address;
  const char* nck;       // nck_address before
  const char* plc;       // plc_address before
  const char* address0;  // ADDRESS0 before
  const char* nckAfter;
  const char* plcAfter;
  const char* address0After;
};

// Q6 and slot replace only plc_address's part before its comma, and a value without a comma stays.
// NC and VX also set nck_address, and a value there without a comma becomes the bare address. They
// also put the address as two hex digits into the first two of ADDRESS0's last four characters: 5
// gives 05 (030d to 050d), 200 gives C8, and 300 gives 12C, of which 12 is taken. 12.5 rounds to
// 12, which gives 0C. A two-character "0d" is too short and stays. An update changes nothing.
TEST_F(TransferSystemTest, ControlAddressByInstallType) {
  const AddressCase cases[] = {
      {"Q6: the PLC address only", 0, false, "7", "3,A", "2,B", "1,030d", "3,A", "7,B", "1,030d"},
      {"Q6: a PLC value without comma stays", 0, false, "7", "3,A", "2", "1,030d", "3,A", "2", "1,030d"},
      {"Slot as Q6", 4, false, "9", "3,A", "2,B", "1,030d", "3,A", "9,B", "1,030d"},
      {"NC: 5 makes 030d 050d", 1, false, "5", "3,A", "2,B", "3,SAP=030d", "5,A", "5,B", "3,SAP=050d"},
      {"NC: values without comma become the address", 1, false, "5", "3", "2", "3,SAP=030d", "5", "5",
       "3,SAP=050d"},
      {"VX: 200 is C8", 3, false, "200", "3,A", "2,B", "x,SAP=030d", "200,A", "200,B", "x,SAP=C80d"},
      {"NC: 300 takes the first two of 12C", 1, false, "300", "3,A", "2,B", "x,030d", "300,A", "300,B",
       "x,120d"},
      {"NC: a short ADDRESS0 stays", 1, false, "5", "3,A", "2,B", "0d", "5,A", "5,B", "0d"},
      {"NC: 12.5 rounds to 12", 1, false, "12.5", "3,A", "2,B", "x,030d", "12.5,A", "12.5,B", "x,0C0d"},
      {"UPDATE changes nothing", 2, false, "7", "3,A", "2,B", "1,030d", "3,A", "2,B", "1,030d"},
  };
  // SetControlAddress finds the staged files through CurrentStagingFolder, so setting it here lets
  // the cases run without a transfer.
  State().CurrentStagingFolder = kStaging;
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    State().QzInstallation = c.qz;
    std::string net = std::string("[own]\r\nowner=OP1\r\n[conn OP1]\r\nconn_1=NCU1\r\n[param NCU1]\r\n") +
                      "nck_address=" + c.nck + "\r\nplc_address=" + c.plc + "\r\n";
    machine.WriteFile(std::string(kStaging) + "oem\\netnames.ini", net);
    machine.WriteFile(std::string(kStaging) + "oem\\netnames.org", net);
    machine.WriteFile(std::string(kStaging) + "oem\\zel.plc",
                      std::string("[TORVEX]\r\nADDRESS0=") + c.address0 + "\r\nADDRESS1=" + c.plc + "\r\n");
    SetControlAddress(c.address, c.type);
    for (const char* file : {"oem\\netnames.ini", "oem\\netnames.org"}) {
      EXPECT_EQ(StagedIni(file, "param NCU1", "nck_address"), c.nckAfter) << file;
      EXPECT_EQ(StagedIni(file, "param NCU1", "plc_address"), c.plcAfter) << file;
    }
    EXPECT_EQ(StagedIni("oem\\zel.plc", "TORVEX", "ADDRESS0"), c.address0After);
    // ADDRESS1 of zel.plc follows the plc_address rule; for type 2 it stays as written.
    EXPECT_EQ(StagedIni("oem\\zel.plc", "TORVEX", "ADDRESS1"), c.type == 2 ? c.plc : c.plcAfter);
  }
}

// With a QZ type, address 4 fills fixed full lines into ADDRESS0, 1, 2 and 10, each with LINE=10,
// its own NAME and SAP and one PROFILE.
TEST_F(TransferSystemTest, QzWritesTheFixedAddressesIntoZelPlc) {
  EXPECT_EQ(Transfer(kTypeNCQZ, "4"), kJobOk);
  EXPECT_EQ(StagedIni("oem\\zel.plc", "TORVEX", "ADDRESS0"),
            "4,LINE=10,NAME=/NC,SAP=040d,PROFILE=CLT2__CP_L4_INT");
  EXPECT_EQ(StagedIni("oem\\zel.plc", "TORVEX", "ADDRESS1"),
            "4,LINE=10,NAME=/PLC,SAP=0202,PROFILE=CLT2__CP_L4_INT");
  EXPECT_EQ(StagedIni("oem\\zel.plc", "TORVEX", "ADDRESS2"),
            "4,LINE=10,NAME=/CP,SAP=0501,PROFILE=CLT2__CP_L4_INT");
  EXPECT_EQ(StagedIni("oem\\zel.plc", "TORVEX", "ADDRESS10"),
            "4,LINE=10,NAME=/DRIVE_00_000,SAP=0201,SUBNET=0046-00000000:000,PROFILE=CLT2__CP_L4_INT");
  std::string plc = machine.ReadFile(std::string(kStaging) + "oem\\zel.plc");
  // The raw text shows that ADDRESS4 is written as a key with an empty value.
  EXPECT_NE(plc.find("ADDRESS4=\r\n"), std::string::npos) << plc;
  // netnames get the PLC address only.
  EXPECT_EQ(StagedIni("oem\\netnames.ini", "param NCU1", "plc_address"), "4,LINE=1");
  EXPECT_EQ(StagedIni("oem\\netnames.org", "param NCU1", "nck_address"), "3,LINE=1");
  EXPECT_EQ(Ini(kJob, "GLOBAL", "Typ"), "SYSTEM_NC_QZ");
}

// With no address the connection files stay byte for byte as the delivery's nc variants.
TEST_F(TransferSystemTest, EmptyAddressLeavesTheConnectionFilesAsCopied) {
  EXPECT_EQ(Transfer(kTypeNC), kJobOk);
  EXPECT_EQ(machine.ReadFile(std::string(kStaging) + "oem\\netnames.ini"), kNetnames);
  EXPECT_EQ(machine.ReadFile(std::string(kStaging) + "oem\\zel.plc"), kZelPlc);
}

// Bad input and incomplete deliveries: a clear report before the panel is
// touched. A panel that already holds a staged job and its boot entries
// keeps them all, byte for byte.
TEST_F(TransferSystemTest, BadInputLeavesNoJob) {
  // setup damages the delivery before the run, and report is a piece of text the first message box
  // must contain.
  struct Case {
    const char* name;
    std::function<void()> setup;
    int32_t type;
    const char* address;
    const char* target;
    const char* report;
  };
  // Deletes a file of the delivery, given relative to kRt.
  auto remove = [&](const std::string& rel) { files::DeleteFile(kRt + rel); };
  const Case cases[] = {
      {"address not a number", [] {}, kTypeQ6, "12a", kTarget, "The control address \"12a\" is not a number"},
      {"dotted address for a bus type", [] {}, kTypeNC, "192.168.0.5", kTarget,
       "The control address \"192.168.0.5\" is not a number; nothing"},
      {"QZ: neither number nor IPv4 address", [] {}, kTypeNCQZ, "192.168.0.300", kTarget,
       "The control address \"192.168.0.300\" is not a number nor an IPv4 address"},
      {"panel unreachable", [] {}, kTypeQ6, "7", "\\\\NOPANEL\\d$", "The panel cannot be reached at \\\\NOPANEL\\d$"},
      {"panel name with a quote", [] {}, kTypeQ6, "7", "\\\\PANEL1\" x\\d$",
       "The panel name in \\\\PANEL1\" x\\d$\\ is not valid"},
      {"no TransferSystem.ini", [&] { remove("TransferSystem.ini"); }, kTypeQ6, "7", kTarget,
       "TransferSystem.ini is missing in the runtime folder d:\\RT\\"},
      {"type 9", [] {}, 9, "7", kTarget, "The install type 9 is not one of 0 to 6"},
      {"type -1", [] {}, -1, "7", kTarget, "The install type -1 is not one of 0 to 6"},
      {"Q6 without zel.q6", [&] { remove("oem\\zel.q6"); }, kTypeQ6, "7", kTarget,
       "The runtime folder d:\\RT\\ lacks what the transfer stages: oem\\zel.q6"},
      {"NC without netnames.nc and zel.nc",
       [&] {
         remove("oem\\netnames.nc");
         remove("oem\\zel.nc");
       },
       kTypeNC, "6", kTarget, "lacks what the transfer stages: oem\\zel.nc, oem\\netnames.nc"},
      {"UPDATE without panmain.exe", [&] { remove("oem\\panmain.exe"); }, kTypeUpdate, "", kTarget,
       "lacks what the transfer stages: oem\\panmain.exe"},
      {"VX without netnames.vx", [&] { remove("oem\\netnames.vx"); }, kTypeVX, "7", kTarget,
       "lacks what the transfer stages: oem\\netnames.vx"},
      {"Slot without netnames.slo", [&] { remove("oem\\netnames.slo"); }, kTypeSlot, "7", kTarget,
       "lacks what the transfer stages: oem\\netnames.slo"},
      {"Q6 QZ without regie.q6", [&] { remove("oem\\regie.q6"); }, kTypeQ6QZ, "7", kTarget,
       "lacks what the transfer stages: oem\\regie.q6"},
      {"NC QZ without ncplcmpi.reg", [&] { remove("oem\\ncplcmpi.reg"); }, kTypeNCQZ, "7", kTarget,
       "lacks what the transfer stages: oem\\ncplcmpi.reg"},
      {"no brevant tree", [&] { ForceDelete(std::string(kRt) + "brevant"); }, kTypeQ6, "7", kTarget,
       "lacks what the transfer stages: brevant\\ (the tree)"},
      {"chosen package not in the delivery",
       [&] { machine.WriteFile(std::string(kRt) + "Install\\install.ini", "[Package]\r\nViewer=1\r\nGhost=1\r\n"); },
       kTypeQ6, "7", kTarget, "lacks what the transfer stages: Install\\Ghost (a package that Install\\install.ini chooses)"},
  };
  // Each case restores the delivery, drops Install\install.ini (only the package case writes one)
  // and rebuilds an earlier job and its boot entries on the panel. The run must fail and leave
  // everything under e: except the log file unchanged. Its first box must start with
  // "CopyJobs.TransferSystemEx" before the first '|' and end its report with "; nothing was
  // transferred".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDelivery();
    files::DeleteFile(std::string(kRt) + "Install\\install.ini");
    // The panel holds the job of an earlier transfer and its boot entries.
    ForceDelete(std::string(kStaging));
    machine.WriteFile(kJob, "[GLOBAL]\r\nTyp=SYSTEM_Q6\r\nKeepOEMFiles=0\r\nOnlyAddOnJobs=0\r\n");
    machine.WriteFile(std::string(kStaging) + "oem\\panmain.exe", "staged earlier");
    machine.WriteFile("e:\\c$\\RunOEM\\Seq\\zelname.exe", "in the boot sequence");
    machine.WriteFile("e:\\c$\\RunOEM\\SeqOnce\\zelname.exe", "old");
    State().QzInstallation = false;
    view.boxes.clear();
    c.setup();
    const auto before = test::Snapshot({"e:\\"}, {State().LogFile});
    EXPECT_EQ(Transfer(c.type, c.address, c.target), kJobFailed);
    EXPECT_EQ(test::Snapshot({"e:\\"}, {State().LogFile}), before);
    ASSERT_FALSE(view.boxes.empty());
    EXPECT_NE(view.boxes[0].find(c.report), std::string::npos) << view.boxes[0];
    EXPECT_NE(view.boxes[0].find("; nothing was transferred"), std::string::npos) << view.boxes[0];
    EXPECT_EQ(view.boxes[0].substr(0, view.boxes[0].find('|')), "CopyJobs.TransferSystemEx");
  }
}

// The QZ types reach the control over Ethernet: an IPv4 address is an
// address there.
TEST_F(TransferSystemTest, QzTakesAnIpv4Address) {
  // For a QZ type a dotted IPv4 address takes the place of the number in zel.plc and in
  // plc_address.
  EXPECT_EQ(Transfer(kTypeNCQZ, "192.168.0.5"), kJobOk);
  EXPECT_EQ(StagedIni("oem\\zel.plc", "TORVEX", "ADDRESS1"),
            "192.168.0.5,LINE=10,NAME=/PLC,SAP=0202,PROFILE=CLT2__CP_L4_INT");
  EXPECT_EQ(StagedIni("oem\\netnames.ini", "param NCU1", "plc_address"), "192.168.0.5,LINE=1");
  EXPECT_EQ(Ini(kJob, "GLOBAL", "Typ"), "SYSTEM_NC_QZ");
}

// Only staged connection files are patched: the address alone never makes
// one.
TEST_F(TransferSystemTest, ControlAddressMakesNoConnectionFile) {
  // For every type, with and without QZ, SetControlAddress only patches files that are already
  // staged; an unrelated staged file does not lead it to create any.
  State().CurrentStagingFolder = kStaging;
  machine.WriteFile(std::string(kStaging) + "oem\\other.ini", "");
  for (bool qz : {false, true})
    for (int32_t type : {kTypeQ6, kTypeNC, kTypeVX, kTypeSlot}) {
      State().QzInstallation = qz;
      SetControlAddress("6", type);
      for (const char* f : {"oem\\netnames.ini", "oem\\netnames.org", "oem\\zel.plc"})
        EXPECT_FALSE(Staged(f)) << f << " type " << type << (qz ? " QZ" : "");
    }
}

// The manifest names every staged file with its size and SHA-256, the
// patched connection files as patched; the job file and the manifest stay
// out of it.
TEST_F(TransferSystemTest, TheManifestComesJustBeforeTheJob) {
  // ParseManifest returns 0 when the manifest parses. Its entry count must equal what
  // HashStagedFiles finds, ManifestDifferences must find no mismatch, and no listed path may be
  // one OutsideManifest excludes. The digest of netnames.ini is taken from the patched file
  // (5,LINE=1), so the manifest is written after the address patch.
  EXPECT_EQ(Transfer(kTypeNC, "5"), kJobOk);
  std::vector<ManifestEntry> entries, staged;
  ASSERT_EQ(ParseManifest(machine.ReadFile(std::string(kStaging) + kManifestFile), entries), 0);
  bool unreadable = false;
  ASSERT_TRUE(HashStagedFiles(kStaging, staged, unreadable));
  EXPECT_EQ(entries.size(), staged.size());
  EXPECT_GT(entries.size(), 20u);
  EXPECT_TRUE(ManifestDifferences(kStaging, entries).empty());
  for (const ManifestEntry& e : entries) {
    EXPECT_FALSE(OutsideManifest(e.path)) << e.path;
    if (e.path != "oem\\netnames.ini") continue;
    std::string digest;
    uint64_t size = 0;
    ASSERT_TRUE(hash::FileSha256(std::string(kStaging) + e.path, digest, size));
    EXPECT_EQ(e.sha256, digest);
    EXPECT_EQ(StagedIni(e.path, "param NCU1", "plc_address"), "5,LINE=1");
  }
}

// Links and start-up clean-up are conveniences: a failure is reported and
// the job is written all the same.
TEST_F(TransferSystemTest, AFailedLinkIsReportedAndTheJobWritten) {
  // A file in place of the All Users Desktop folder makes the link copy fail. That gives exactly
  // one box and BestEffortFailures of 1, and the job is still written.
  ForceDelete("e:\\c$\\Documents and Settings\\All Users\\Desktop");
  // A file where the folder should be: the link cannot go there.
  machine.WriteFile("e:\\c$\\Documents and Settings\\All Users\\Desktop", "a file");
  EXPECT_EQ(Transfer(kTypeQ6, "7"), kJobOk);
  EXPECT_EQ(Ini(kJob, "GLOBAL", "Typ"), "SYSTEM_Q6");
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_NE(view.boxes[0].find("VELMORA Setup.lnk (a convenience of the panel: the transfer goes on)"),
            std::string::npos)
      << view.boxes[0];
  EXPECT_EQ(Jobs().BestEffortFailures, 1);
}

// Three ways to stop. A cancel clicks cmdCancel and confirms Yes. A copy error answered Yes quits,
// and one answered No goes on but ends failed. None of them leaves a job file.
TEST_F(TransferSystemTest, CancelledOrQuitRunsWriteNothingAfterTheRun) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> clicks;
    int boxAnswer;
    int32_t result;
  };
  const Case cases[] = {
      {"cancel", {{"CopyDlg", "cmdCancel"}, {"QuestionDlgSmall", "Yes"}}, ui::kIdNo, kJobCancelled},
      {"copy error, quit", {}, ui::kIdYes, kJobQuit},
      {"copy error, go on", {}, ui::kIdNo, kJobFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForceDelete(std::string(kStaging));
    ResetProgressDialog();
    Jobs() = CopyJobState();
    bool copyError = c.clicks.empty();
    // The copy error: a folder in the place of the panel's start file.
    if (copyError) machine.WriteFile("e:\\f$\\oem\\hmistart.bat\\x", "");
    view.boxAnswer = c.boxAnswer;
    for (const auto& click : c.clicks) view.ClickWhenShown(click.first, click.second);
    EXPECT_EQ(Transfer(kTypeQ6, "7"), c.result);
    EXPECT_FALSE(machine.Exists(kJob));
    // After a cancel or quit, netnames.ini is either not staged or still as copied.
    if (c.result != kJobFailed) {
      // The address is not patched either.
      std::string net = machine.ReadFile(std::string(kStaging) + "oem\\netnames.ini");
      EXPECT_TRUE(net.empty() || net == kNetnames) << net;
    }
    // Removes the folder that caused the error and restores the panel for the next case.
    ForceDelete("e:\\f$\\oem\\hmistart.bat");
    WritePanel();
  }
}

// A cancel that comes while the last job runs, after its last file was
// looked at (here: a start-up folder with nothing to delete), stops the
// transfer all the same: no job file, and the result says so.
TEST_F(TransferSystemTest, ACancelAfterTheLastFileIsACancel) {
  // This view sets CancelRequested the moment txtLabel12 shows the German autostart folder, that
  // is while the last job is working on it.
  struct LateCancel : test::ScriptedView {
    void Refresh(ui::Form& f, const std::string& control) override {
      if (control == "txtLabel12" && ContainsNoCase(f.Get("txtLabel12", "Text"), "programme\\autostart"))
        Jobs().CancelRequested = true;
    }
  } late;
  ui::SetView(&late);
  // The start-up folder holds only .keep, so the job finds nothing to delete there.
  machine.WriteFile("e:\\c$\\Documents and Settings\\Administrator\\startmen\xFC\\programme\\autostart\\.keep", "");
  EXPECT_EQ(Transfer(kTypeQ6, "7"), kJobCancelled);
  EXPECT_TRUE(Jobs().CancelRequested);
  EXPECT_FALSE(machine.Exists(kJob));
  EXPECT_FALSE(machine.Exists(std::string(kStaging) + kManifestFile));
  // Puts the fixture's view back.
  ui::SetView(&view);
}

// The order of the prefs' languages sets the order of the hmi_*.txt jobs, and no language list
// gives one wildcard job. Profibus "P0" drops the 01*_ patterns, while "p0" with no language list
// still queues them.
TEST_F(TransferSystemTest, LanguagesAndProfibusChooseTheQueuedPatterns) {
  State().Interactive = true;
  struct Case {
    const char* prefs;
    std::vector<std::string> hmiTexts;  // hmi_*.txt patterns in queue order
    bool profibus;
  };
  const Case cases[] = {
      {"Sprachkennungen=gr uk\r\nProfibuskennung=P1", {"hmi_gr.txt", "hmi_uk.txt"}, true},
      {"Sprachkennungen=uk gr\r\nProfibuskennung=P0", {"hmi_uk.txt", "hmi_gr.txt"}, false},
      {"Profibuskennung=p0", {"hmi_*.txt"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefs);
    machine.WriteFile("d:\\Projects\\P\\prefs.ini", std::string("[GLOBAL]\r\n") + c.prefs + "\r\n");
    Jobs() = CopyJobState();
    Skeleton();
    // CopyRTFilesToOP only fills Jobs().JobList here, so the test reads the queued patterns
    // without running them.
    ASSERT_TRUE(CopyRTFilesToOP(kRt, kStaging, kTypeQ6)) << (view.boxes.empty() ? "" : view.boxes[0]);
    std::vector<std::string> hmi;
    bool profibus = false;
    for (const CopyJob& job : Jobs().JobList) {
      // rfind(prefix, 0) == 0 is a prefix test.
      if (job.Pattern.rfind("hmi_", 0) == 0) hmi.push_back(job.Pattern);
      if (job.Pattern.rfind("01*_", 0) == 0) profibus = true;
    }
    EXPECT_EQ(hmi, c.hmiTexts);
    EXPECT_EQ(profibus, c.profibus);
  }
}

// The add-on set-up tool's folder: its own files always, its set-ups as the
// tool's Dirs list says (version 3.0 on), else all of them.
TEST_F(TransferSystemTest, AddonSetupToolChoosesItsSetups) {
  State().Interactive = true;
  // The tool folder holds readme.txt and two set-up folders, a and b.
  const std::string tool = std::string(kRt) + "Install\\hmi-addon-setup\\";
  // The staging folder here is no share: the tool's list is read where a
  // local run puts it.
  const std::string cfg = "d:\\VELMORA\\Install\\hmi-addon-setup\\hmi-addon-setup.cfg";
  machine.WriteFile(tool + "readme.txt", "tool");
  machine.WriteFile(tool + "a\\a.bat", "a");
  machine.WriteFile(tool + "b\\b.bat", "b");
  struct Case {
    const char* name;
    std::string exe;
    bool onlyA;
  };
  // An executable with no version makes the transfer queue every set-up. The component fixture
  // carries version 3.2, so its Dirs list is used, and "A" there matches folder a.
  const Case cases[] = {
      {"no version: not run, every set-up", "not a program", false},
      {"version 3.2: its list", test::Component("v3_2_0_0.dll"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GTEST_SKIP ends the whole test, including any remaining cases.
    if (c.exe.empty()) GTEST_SKIP() << "no component fixtures in this build";
    machine.WriteFile(tool + "hmi-addon-setup.exe", c.exe);
    // What the tool answers (the fixture is no program that could).
    machine.WriteFile(cfg, "[HMI-ADDON-SETUP]\r\nDirs=|A|\r\n");
    Jobs() = CopyJobState();
    Skeleton();
    CopyRTFilesToOP(kRt, kStaging, kTypeQ6);
    std::vector<std::string> setups;
    bool readme = false;
    for (const CopyJob& job : Jobs().JobList) {
      // Source ends after "hmi-addon-setup" (15 characters) for the tool's own files, queued as
      // *.* and counted as the readme. Otherwise the rest of the path is "\a" or "\b", and
      // dropping the backslash leaves the set-up name. Delete jobs are ignored.
      std::string source = job.Source;
      if (!source.empty() && source.back() == '\\') source.pop_back();
      size_t at = source.find("hmi-addon-setup");
      if (at == std::string::npos || job.IsDelete) continue;
      std::string rest = source.substr(at + 15);
      if (rest.empty() && job.Pattern == "*.*") readme = true;
      if (!rest.empty()) setups.push_back(rest.substr(1));
    }
    EXPECT_TRUE(readme);
    EXPECT_EQ(setups, c.onlyA ? std::vector<std::string>{"a"} : (std::vector<std::string>{"a", "b"}));
  }
}

// The database set in mdebde\Installation\MSDE is copied unless the panel already has it. The
// older set (sp3 readme) is skipped only when both sqlservr.exe and sqlmaint.exe exist. The newer
// set is skipped when those two and its own readme exist, or when the panel has winnt.40.
// dbsetup.exe is queued for MSDE in every case.
TEST_F(TransferSystemTest, DatabaseSetOnlyWhereThePanelLacksIt) {
  State().Interactive = true;
  struct Case {
    const char* name;
    const char* readme;  // of the set in the delivery
    std::vector<const char*> panel;
    bool copied;
  };
  const std::string sql = "e:\\e$\\Program Files\\Microsoft SQL Server\\MSSQL\\";
  const Case cases[] = {
      {"older set, no server", "sp3readme.htm", {}, true},
      {"older set, server and maintenance", "sp3readme.htm", {"Binn\\sqlservr.exe", "Binn\\sqlmaint.exe"}, false},
      {"older set, server without maintenance", "sp3readme.htm", {"Binn\\sqlservr.exe"}, true},
      {"newer set, no server", "ReadmeSql2k32desksp4.htm", {}, true},
      {"newer set, current server",
       "ReadmeSql2k32desksp4.htm",
       {"Binn\\sqlservr.exe", "Binn\\sqlmaint.exe", "ReadmeSql2k32desksp4.htm"},
       false},
      {"newer set, NT 4.0 panel", "ReadmeSql2k32desksp4.htm", {"e:\\e$\\winnt.40\\x"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForceDelete("e:\\e$");
    ForceDelete(std::string(kRt) + "mdebde\\Installation");
    machine.WriteFile(std::string(kRt) + "mdebde\\Installation\\MSDE\\" + c.readme, "readme");
    // Panel paths starting with "e:" are taken as they are; others are relative to the SQL Server
    // folder on e$.
    for (const char* f : c.panel) machine.WriteFile(std::string(f).rfind("e:", 0) == 0 ? f : sql + f, "x");
    Jobs() = CopyJobState();
    Skeleton();
    ASSERT_TRUE(CopyRTFilesToOP(kRt, kStaging, kTypeQ6)) << (view.boxes.empty() ? "" : view.boxes[0]);
    bool copied = false, tools = false;
    for (const CopyJob& job : Jobs().JobList) {
      if (EqualNoCase(job.Source, std::string(kRt) + "mdebde\\Installation\\MSDE\\")) copied = true;
      if (job.Pattern == "dbsetup.exe" && EqualNoCase(job.Target, std::string(kStaging) + "MSDE")) tools = true;
    }
    EXPECT_EQ(copied, c.copied);
    EXPECT_TRUE(tools);
  }
}

// With profiles on e$, the link is copied to All Users\Desktop and four start-up folders are
// cleaned: English and German, for All Users and Administrator. With NT 4.0 profiles under admin$,
// the link and zelname.exe are copied instead. With neither, no job touches a profile.
TEST_F(TransferSystemTest, LinksFollowTheProfileLayout) {
  State().Interactive = true;
  struct Case {
    const char* name;
    const char* folder;  // made on the panel
    std::vector<std::string> jobs;
  };
  const Case cases[] = {
      {"profiles on e:",
       "e:\\e$\\Documents and Settings",
       {"copy e:\\e$\\Documents and Settings\\All Users\\Desktop SetupVelmora.lnk",
        "delete e:\\e$\\Documents and Settings\\All Users\\start menu\\programs\\startup",
        "delete e:\\e$\\Documents and Settings\\All Users\\startmen\xFC\\programme\\autostart",
        "delete e:\\e$\\Documents and Settings\\Administrator\\start menu\\programs\\startup",
        "delete e:\\e$\\Documents and Settings\\Administrator\\startmen\xFC\\programme\\autostart"}},
      {"NT 4.0 profiles",
       "e:\\admin$\\profiles\\All Users",
       {"copy e:\\admin$\\profiles\\All Users\\Desktop SetupVelmora.lnk",
        "copy e:\\admin$\\profiles\\All Users\\start menu\\programs\\startup zelname.exe"}},
      {"neither", "e:\\elsewhere", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForceDelete("e:\\e$");
    ForceDelete("e:\\c$\\Documents and Settings");
    ForceDelete("e:\\admin$");
    machine.WriteFile(std::string(c.folder) + "\\.keep", "");
    // Start-up folders to clean, where the layout has them.
    for (const std::string& job : c.jobs)
      if (job.rfind("delete ", 0) == 0) machine.WriteFile(job.substr(7) + "\\zelname.exe", "old");
    Jobs() = CopyJobState();
    CopyRTFilesToOP(kRt, kStaging, kTypeQ6);
    std::vector<std::string> jobs;
    for (const CopyJob& job : Jobs().JobList) {
      // Delete jobs are described by their Source and copy jobs by their Target; only those under
      // Documents and Settings or admin$ are kept, without a trailing backslash.
      std::string folder = job.IsDelete ? job.Source : job.Target;
      if (folder.find("Documents and Settings") == std::string::npos && folder.find("admin$") == std::string::npos)
        continue;
      if (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
      jobs.push_back((job.IsDelete ? "delete " : "copy ") + folder + (job.IsDelete ? "" : " " + job.Pattern));
    }
    EXPECT_EQ(jobs, c.jobs);
  }
}

#ifndef _WIN32
// The panel's share on a small tmpfs of its own: full, or read-only.
class PanelShareFaults : public TransferSystemTest {
 protected:
  // MNT_DETACH unmounts even if the mount is still in use. An empty mountPoint_ means no mount to
  // undo.
  void TearDown() override {
    if (!mountPoint_.empty()) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    TransferSystemTest::TearDown();
  }
  // Mounts a tmpfs at drives/g in the test world and maps drive g to it, so "g:\d$" is the panel
  // share. d$ is made before the optional remount with remountFlags, since a read-only mount would
  // refuse it afterwards. On failure, why_ holds the reason so the test can skip.
  bool Mount(const char* options, unsigned long remountFlags) {
    mountPoint_ = world::Folder() + "/drives/g";
    ::mkdir(mountPoint_.c_str(), 0777);
    if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, options) != 0) {
      why_ = std::strerror(errno);
      // Cleared so TearDown does not unmount a mount that never happened. After a failed remount,
      // mountPoint_ stays set so TearDown still unmounts.
      mountPoint_.clear();
      return false;
    }
    machine.WriteFile("e:\\c$\\.keep", "");
    EXPECT_TRUE(world::SetWorldValue("Drives", "g", mountPoint_));
    ::mkdir((mountPoint_ + "/d$").c_str(), 0777);
    if (remountFlags && ::mount("tmpfs", mountPoint_.c_str(), "tmpfs", MS_REMOUNT | remountFlags, options) != 0) {
      why_ = std::strerror(errno);
      return false;
    }
    return true;
  }
  std::string mountPoint_, why_;
};

// 64 KiB of panmain.exe cannot fit on a 16 KiB share. Answering No goes on after each failed file,
// and the run still fails without writing a job.
TEST_F(PanelShareFaults, FullShareLeavesNoJob) {
  if (!Mount("size=16k", 0)) GTEST_SKIP() << "cannot mount a small tmpfs here (" << why_ << ")";
  machine.WriteFile(std::string(kRt) + "oem\\panmain.exe", std::string(64 * 1024, 'x'));
  view.boxAnswer = ui::kIdNo;  // go on after each failed file
  EXPECT_EQ(Transfer(kTypeQ6, "7", "g:\\d$"), kJobFailed);
  EXPECT_FALSE(machine.Exists("g:\\d$\\VELMORA\\hmi_inst.ini"));
  ASSERT_FALSE(view.boxes.empty());
}

// On a read-only share the last box reports that something cannot be made on the panel, and no job
// is written.
TEST_F(PanelShareFaults, ReadOnlyShareLeavesNoJob) {
  if (!Mount("size=1m", MS_RDONLY)) GTEST_SKIP() << "cannot mount a read-only tmpfs here (" << why_ << ")";
  EXPECT_EQ(Transfer(kTypeQ6, "7", "g:\\d$"), kJobFailed);
  EXPECT_FALSE(machine.Exists("g:\\d$\\VELMORA\\hmi_inst.ini"));
  ASSERT_FALSE(view.boxes.empty());
  EXPECT_NE(view.boxes.back().find("cannot be made on the panel; nothing was transferred"), std::string::npos)
      << view.boxes.back();
}
#endif

}  // namespace
}  // namespace zel
