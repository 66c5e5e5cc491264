// A clean machine for one test, on both builds: drives d:, e: and f: empty,
// TMP=e:\temp and SystemRoot=e:\winnt (both folders exist), and the registry
// keys below HKLM\SOFTWARE\Tervane removed. On Linux it is a fresh world in a
// temporary folder; under Wine it is the test prefix, whose d:, e:, f: are
// folders of the build tree (the runner sets ZELNAME_TEST_PREFIX=1; without
// it the Windows fixture refuses to touch the machine and the test fails).
#pragma once
#include <string>

namespace zel::test {

class TestMachine {
 public:
  TestMachine();
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // Writes a file at a Windows path, creating its folders.
  void WriteFile(const std::string& path, const std::string& data);
  // Content of a file at a Windows path; "" when missing.
  std::string ReadFile(const std::string& path);
  bool Exists(const std::string& path);
};

}  // namespace zel::test
