// The registry records of an installed runtime, read back from the registry.
#include "registry/registration_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/faults.h"
#include "platform/registry.h"
#include "startup/globals.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

using registry::Hive;

// The records go below these keys. SetUp creates the parent keys of kVelmora and kKavro, and
// kBrixel itself, so each writer has an existing product key to write into.
const char kVelmora[] = "SOFTWARE\\Tervane\\Maldero\\VELMORA";
const char kKavro[] = "SOFTWARE\\Tervane\\KAVRO\\VELMORA";
const char kBrixel[] = "SOFTWARE\\Tervane\\Shared Tools\\Brixel";

std::string Value(const std::string& key, const std::string& name) {
  std::string text;
  if (!registry::ReadString(Hive::LocalMachine, key, name, text)) return "<none>";
  return text;
}

// Asks for index 0, 1, 2 and so on until EnumSubKey fails, collecting each name in the order the
// registry gives them.
std::vector<std::string> SubKeys(const std::string& key) {
  std::vector<std::string> names;
  std::string name;
  for (uint32_t i = 0; registry::EnumSubKey(Hive::LocalMachine, key, i, name); ++i)
    names.push_back(name);
  return names;
}

// Each test starts from reset global state with a log file, so reported errors can be read back,
// and with virtual time, so the stamps the writers store equal Now() and Today() read later.
class RegistrationEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    // 1709288430 Unix seconds plus 11644473600 seconds from 1601 to 1970, times 10^7, gives the
    // file time in 100 ns units.
    clock::UseVirtualTime(true);
    // 1 Mar 2024 10:20:30 UTC.
    clock::SetVirtualFileTime((1709288430ULL + 11644473600ULL) * 10000000ULL);
    // The panel has the maker's product keys; the records go below them.
    for (const char* key : {"SOFTWARE\\Tervane\\Maldero", "SOFTWARE\\Tervane\\KAVRO", kBrixel})
      ASSERT_TRUE(registry::CreateKey(Hive::LocalMachine, key));
  }
  // Virtual time is switched off and the state reset, so no later test inherits the frozen clock.
  void TearDown() override {
    clock::UseVirtualTime(false);
    ResetState();
  }
  // Formats the frozen time with the regional settings, which is the text the records are expected
  // to hold.
  std::string Now() { return clock::RegionalTime(clock::NowFileTime()); }
  std::string Today() { return clock::RegionalDate(clock::NowFileTime()); }

  test::TestMachine machine;
};

TEST(TwoDigitVersion, GivesEveryPartTwoDigitsAtLeast) {
  const struct {
    const char* version;
    const char* text;
  } cases[] = {
      {"6.3.2.15", "06.03.02.15"}, {"6.3.2.4", "06.03.02.04"},    {"6.10.2.15", "06.10.02.15"},
      {"10.3.12.7", "10.03.12.07"}, {"6.3.2.123", "06.03.02.123"}, {"", "000"},
  };
  for (const auto& c : cases) EXPECT_EQ(TwoDigitVersion(c.version), c.text) << c.version;
}

TEST_F(RegistrationEntries, InstallInformationOfAVersion) {
  // Guards the time comparisons below against two empty strings matching.
  ASSERT_FALSE(Now().empty());
  WriteInstallInformation("6.3.2.15");

  // AppPath is "F:\OEM" whatever version is passed.
  EXPECT_EQ(Value(kVelmora, "AppPath"), "F:\\OEM");
  EXPECT_EQ(Value(kVelmora, "Version"), "06.03.02.15");
  EXPECT_EQ(SubKeys(kVelmora), std::vector<std::string>{"6.3.2.15"});
  const std::string version = std::string(kVelmora) + "\\6.3.2.15";
  EXPECT_EQ(Value(version, "Version"), "6.3.2.15");
  EXPECT_EQ(Value(version + "\\Setup", "LastInstallTime"), Now());
  EXPECT_EQ(Value(version + "\\Setup", "LastInstallDate"), Today());
  EXPECT_EQ(Value(version + "\\Setup", "AppPath"), "F:\\OEM");

  // The codes as the installed runtime's tools look them up, in this order.
  const std::vector<std::string> codes = {"gr", "uk", "fr", "it", "sp", "ch", "sw",
                                          "pl", "hu", "po", "cz", "ko", "ru", "nl",
                                          "sl", "ro", "tr", "ja", "fi"};
  // Both lists are sorted because the enumeration order is not what is tested. The lookup order is
  // checked against kInstallLanguages on its own.
  std::vector<std::string> languages = SubKeys(version + "\\Languages");
  std::vector<std::string> sorted = codes;
  std::sort(sorted.begin(), sorted.end());
  std::sort(languages.begin(), languages.end());
  EXPECT_EQ(languages, sorted);
  EXPECT_EQ(std::vector<std::string>(kInstallLanguages, kInstallLanguages + 19), codes);
  for (const std::string& code : codes) {
    const std::string key = version + "\\Languages\\" + code;
    EXPECT_EQ(Value(key, "LastInstallTime"), Now()) << code;
    EXPECT_EQ(Value(key, "LastInstallDate"), Today()) << code;
    EXPECT_EQ(Value(key, "Version"), "6.3.2.15") << code;
  }
}

TEST_F(RegistrationEntries, AnotherInstallationReplacesTheWholeEntry) {
  WriteInstallInformation("6.3.2.15");
  registry::WriteString(Hive::LocalMachine, kVelmora, "Stale", "x");
  WriteInstallInformation("6.3.2.4");
  EXPECT_EQ(SubKeys(kVelmora), std::vector<std::string>{"6.3.2.4"});
  EXPECT_EQ(Value(kVelmora, "Version"), "06.03.02.04");
  EXPECT_EQ(Value(kVelmora, "Stale"), "<none>");
}

// With no version there is no version subkey: Setup and Languages sit directly below the product
// key.
TEST_F(RegistrationEntries, WithoutVersionTheEntriesGoBelowTheProductKey) {
  WriteInstallInformation("");
  EXPECT_EQ(Value(kVelmora, "Version"), "000");
  EXPECT_EQ(Value(std::string(kVelmora) + "\\Setup", "AppPath"), "F:\\OEM");
  EXPECT_EQ(SubKeys(std::string(kVelmora) + "\\Languages").size(), 19u);
  EXPECT_EQ(SubKeys(kVelmora), (std::vector<std::string>{"Languages", "Setup"}));
}

// These five values exist but are empty. Release and TechnVersion take the padded version, and
// VersionString adds a leading "V".
TEST_F(RegistrationEntries, ProductRegistration) {
  SetzenRegistryKAVRO("f:\\oem", "6.3.2.15");
  for (const char* empty : {"Corr", "Version", "MainFile", "ProdType", "RegPath"})
    EXPECT_EQ(Value(kKavro, empty), "") << empty;
  EXPECT_EQ(Value(kKavro, "Release"), "06.03.02.15");
  EXPECT_EQ(Value(kKavro, "TechnVersion"), "06.03.02.15");
  EXPECT_EQ(Value(kKavro, "VersionString"), "V06.03.02.15");
  EXPECT_EQ(Value(kKavro, "Path"), "f:\\oem");
  EXPECT_EQ(Value(kKavro, "ProdGroup"), "VELMORA");
  EXPECT_EQ(Value(kKavro, "ProdName"), "ARDENTA VELMORA RT ");

  // Writing "Stale" before the second call shows that this writer also replaces the whole key.
  registry::WriteString(Hive::LocalMachine, kKavro, "Stale", "x");
  SetzenRegistryKAVRO("f:\\oem", "");
  EXPECT_EQ(Value(kKavro, "Release"), "000");
  EXPECT_EQ(Value(kKavro, "VersionString"), "V000");
  EXPECT_EQ(Value(kKavro, "Stale"), "<none>");
}

// Each call overwrites Line.
TEST_F(RegistrationEntries, ProductLine) {
  SetzenRegistryLine("QZ");
  EXPECT_EQ(Value(kBrixel, "Line"), "QZ");
  SetzenRegistryLine("FV");
  EXPECT_EQ(Value(kBrixel, "Line"), "FV");
}

// With the whole Tervane tree gone, none of the three writers creates its key.
TEST_F(RegistrationEntries, MissingProductKeysGetNoEntries) {
  // The deletion of old entries has happened; nothing new is created.
  registry::DeleteKeyTree(Hive::LocalMachine, "SOFTWARE\\Tervane");
  WriteInstallInformation("6.3.2.15");
  SetzenRegistryKAVRO("f:\\oem", "6.3.2.15");
  SetzenRegistryLine("QZ");
  EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, kVelmora));
  EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, kKavro));
  EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, kBrixel));
}

// A record that cannot be written is reported under its procedure: the run
// cannot end as a success without it.
TEST_F(RegistrationEntries, AWriteThatFailsIsReported) {
  // Each case arms a fault plan around one writer and expects exactly one reported error, with a
  // log line naming the procedure and the access-denied text.
  struct Case {
    const char* plan;
    void (*write)();
    const char* label;  // the procedure
  };
  const Case cases[] = {
      {"registry:4", [] { WriteInstallInformation("6.3.2.15"); },
       "SetzenRegistryHMIExplorer"},
      {"registry:1", [] { SetzenRegistryKAVRO("f:\\oem", "6.3.2.15"); },
       "SetzenRegistryKAVRO"},
      {"registry:1", [] { SetzenRegistryLine("QZ"); }, "SetzenRegistryLine"},
  };
  for (const Case& c : cases) {
    // The counter is reset per case so each case counts only its own report.
    State().ErrorsReported = 0;
    faults::SetPlanForTests(c.plan);
    c.write();
    // The plan is cleared right after the write so the log read and later cases run without
    // faults.
    faults::SetPlanForTests("");
    EXPECT_EQ(State().ErrorsReported, 1) << c.label;
    const std::string line = std::string(c.label) + " " + ErrorText(kErrAccessDenied);
    EXPECT_NE(machine.ReadFile("e:\\temp\\zelname.log").find(line), std::string::npos)
        << line << "\n" << machine.ReadFile("e:\\temp\\zelname.log");
  }
}

}  // namespace
}  // namespace zel
