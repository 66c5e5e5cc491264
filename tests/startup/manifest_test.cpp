// SHA-256 (the program's own code, the processor's SHA extensions and the
// platform's hash) against the standard's test vectors, and the delivery
// manifest a transfer writes.
#include "startup/manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <iostream>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "platform/sha256.h"
#include "startup/globals.h"
#include "tests/support/test_machine.h"
#ifndef _WIN32
#include "platform/posix/world.h"
#endif

namespace zel {
namespace {

// One test vector: a name for traces, the message, and its expected digest in lowercase hex.
struct Vector {
  const char* name;
  std::string message;
  const char* digest;
};

// Besides the named checks, the empty, abc and million-a digests serve again below as the expected
// hashes of files with the same content.
std::vector<Vector> Vectors() {
  return {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"one million a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
}

// Each vector is hashed in pieces of 1, 3, 63, 64, 65 and 4096 bytes, sizes around the 64-byte
// block, both by the portable code and by the path that may use the processor's extensions. The
// platform hash is then checked once on the whole message.
TEST(Sha256Test, StandardVectorsInPiecesOfEverySize) {
  for (const Vector& v : Vectors()) {
    SCOPED_TRACE(v.name);
    for (bool portableOnly : {true, false}) {
      for (size_t piece : {size_t(1), size_t(3), size_t(63), size_t(64), size_t(65), size_t(4096)}) {
        // true limits Sha256 to the portable code, and false lets it take the extension path.
        Sha256 sha(portableOnly);
        for (size_t at = 0; at < v.message.size(); at += piece)
          sha.Update(v.message.data() + at, std::min(piece, v.message.size() - at));
        EXPECT_EQ(sha.HexDigest(), v.digest) << (portableOnly ? "own code" : "SHA extensions") << ", pieces of "
                                            << piece;
        // For the million-byte message the loop leaves after the first piece size, 1 byte, so the
        // larger sizes only run on the short vectors.
        if (v.message.size() > 100000 && piece < 64) break;  // one small piece size is enough here
      }
    }
    EXPECT_EQ(hash::Sha256Of(v.message.data(), v.message.size()), v.digest) << hash::Sha256Source();
  }
  // Prints the platform's hash source for the test output; it checks nothing.
  std::cout << "SHA-256 of this platform: " << hash::Sha256Source()
            << (Sha256::Accelerated() ? "; the processor has the SHA extensions" : "") << "\n";
}

class ManifestTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetState(); }
  void TearDown() override { ResetState(); }
  test::TestMachine machine;
};

// WriteDeliveryManifest hashes every file under the staging folder except hmi_inst.ini,
// hmi_inst.prj and the old delivery.sha256, with paths relative to that folder. Entry order is not
// fixed, so both lists are sorted before they are compared.
TEST_F(ManifestTest, FileHashesAndTheManifestOfAStagingFolder) {
  const std::string S = "d:\\VELMORA\\";
  machine.WriteFile(S + "oem\\abc.txt", "abc");
  machine.WriteFile(S + "oem\\hmi\\big.bin", std::string(1000000, 'a'));
  machine.WriteFile(S + "Install\\Viewer\\empty.bat", "");
  // Left out: the job file, the project's own job file, the manifest.
  machine.WriteFile(S + "hmi_inst.ini", "[GLOBAL]\r\n");
  machine.WriteFile(S + "hmi_inst.prj", "[GLOBAL]\r\n");
  machine.WriteFile(S + "delivery.sha256", "old");

  std::string digest;
  uint64_t size = 0;
  // FileSha256 fills in the digest and the byte count, and returns false for a missing file.
  ASSERT_TRUE(hash::FileSha256(S + "oem\\hmi\\big.bin", digest, size));
  EXPECT_EQ(digest, Vectors()[3].digest);
  EXPECT_EQ(size, 1000000u);
  EXPECT_FALSE(hash::FileSha256(S + "oem\\missing.txt", digest, size));

  ASSERT_TRUE(WriteDeliveryManifest(S));
  std::string text = machine.ReadFile(S + "delivery.sha256");
  std::vector<ManifestEntry> entries;
  ASSERT_EQ(ParseManifest(text, entries), 0) << text;
  ASSERT_EQ(entries.size(), 3u) << text;
  std::vector<std::string> lines;
  for (const ManifestEntry& e : entries) lines.push_back(e.sha256 + " " + std::to_string(e.size) + " " + e.path);
  std::vector<std::string> expected = {
      std::string(Vectors()[0].digest) + " 0 Install\\Viewer\\empty.bat",
      std::string(Vectors()[1].digest) + " 3 oem\\abc.txt",
      std::string(Vectors()[3].digest) + " 1000000 oem\\hmi\\big.bin",
  };
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
  // The manifest opens with a "; " comment line, and each entry reads "digest size path" ending in
  // CR LF.
  EXPECT_EQ(text.rfind("; ", 0), 0u);
  EXPECT_NE(text.find(" 3 oem\\abc.txt\r\n"), std::string::npos);
}

// A tree at once: each file gets what it gets alone, around the read
// buffer's size, and a file that cannot be read does not stop the others.
TEST_F(ManifestTest, ATreeHashedAtOnceAsEachFileAlone) {
  const std::string S = "d:\\VELMORA\\";
  // These are empty and tiny files plus sizes around 262144, the read buffer's size named in the
  // test's comment.
  const size_t sizes[] = {0, 1, 64, 262143, 262144, 262145, 1000000};
  for (int i = 0; i < 40; ++i) {
    std::string data(sizes[i % 7], char('a' + i % 26));
    // Setting the middle byte to i makes every non-empty file's content differ from the others.
    if (!data.empty()) data[data.size() / 2] = char(i);
    // Two of every three files go to oem\hmi and the rest to oem, and with Install\x.txt that
    // makes 41 files.
    machine.WriteFile(S + (i % 3 ? "oem\\hmi\\f" : "oem\\f") + std::to_string(i) + ".bin", data);
  }
  machine.WriteFile(S + "Install\\x.txt", "x");
  std::vector<hash::FileDigest> files;
  ASSERT_TRUE(hash::TreeSha256(S, files));
  ASSERT_EQ(files.size(), 41u);
  // Each digest from TreeSha256 must equal what FileSha256 gives for that file alone, with error
  // 0.
  for (const hash::FileDigest& f : files) {
    SCOPED_TRACE(f.path);
    std::string digest;
    uint64_t size = 0;
    ASSERT_TRUE(hash::FileSha256(S + f.path, digest, size));
    EXPECT_EQ(f.error, 0u);
    EXPECT_EQ(f.sha256, digest);
    EXPECT_EQ(f.size, size);
  }
  // A missing root fails with path-not-found and empties the list, even though it still held 41
  // entries from the call above.
  EXPECT_FALSE(hash::TreeSha256("d:\\NOSUCH\\", files));
  EXPECT_EQ(LastErrorCode(), kErrPathNotFound);
  EXPECT_TRUE(files.empty());
}

#ifndef _WIN32
// The tree as listings show it: a link out of the machine is not there, a
// link inside it is followed, and a FIFO is a file that cannot be read (not
// a wait), while the others are still hashed.
TEST_F(ManifestTest, ATreeHashedAsListingsShowIt) {
  const std::string S = "d:\\VELMORA\\";
  machine.WriteFile(S + "oem\\a.txt", "abc");
  machine.WriteFile(S + "brevant\\b.txt", "abc");
  std::string host;
  ASSERT_TRUE(world::ToHostPath(S + "oem", host));
  // The links are made in the host folder behind the machine's oem folder: one points at a host
  // file outside the machine, one at ../brevant inside it.
  ASSERT_EQ(::symlink("/etc/hostname", (host + "/outside").c_str()), 0);
  ASSERT_EQ(::symlink("../brevant", (host + "/inside").c_str()), 0);
  ASSERT_EQ(::mkfifo((host + "/pipe").c_str(), 0666), 0);
  std::vector<hash::FileDigest> files;
  // The pipe makes the call return false with access denied. The list still holds the other files,
  // the inside link's contents listed under oem\inside, and the pipe with a non-zero error, while
  // the outside link does not appear.
  EXPECT_FALSE(hash::TreeSha256(S, files));
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
  std::vector<std::string> found;
  for (const hash::FileDigest& f : files) {
    found.push_back(f.path + (f.error ? " !" : " " + f.sha256.substr(0, 6)));
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"brevant\\b.txt ba7816", "oem\\a.txt ba7816",
                                             "oem\\inside\\b.txt ba7816", "oem\\pipe !"}));
}
#endif

// ParseManifest returns 0 if every line is good, else the number of the first bad line counting
// from 1. Comment and blank lines are skipped. A digest must be 64 lowercase hex characters, the
// size a plain number, and a path must follow the size.
TEST_F(ManifestTest, DamagedLinesAreNamed) {
  const std::string ok = std::string(64, 'a') + " 3 oem\\a b.txt\r\n";
  struct Case {
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"; head\r\n" + ok + "\r\n", 0},
      {ok + "xyz 3 oem\\a.txt\r\n", 2},
      {ok + std::string(64, 'A') + " 3 oem\\a.txt\r\n", 2},
      {std::string(64, 'a') + " 3x oem\\a.txt\r\n", 1},
      {std::string(64, 'a') + " 3\r\n", 1},
      {std::string(64, 'a') + "  oem\\a.txt\n", 1},
  };
  for (const Case& c : cases) {
    std::vector<ManifestEntry> entries;
    EXPECT_EQ(ParseManifest(c.text, entries), c.line) << c.text;
  }
  std::vector<ManifestEntry> entries;
  ParseManifest(ok, entries);
  ASSERT_EQ(entries.size(), 1u);
  // The path is everything after the size, so blanks inside it are kept.
  EXPECT_EQ(entries[0].path, "oem\\a b.txt");
  EXPECT_EQ(entries[0].size, 3u);
}

}  // namespace
}  // namespace zel
