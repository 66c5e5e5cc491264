// Shared by the files of the Linux platform layer only.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/winpath.h"
#include "platform/text.h"

namespace zel::posix {

// ---- a small ini document (world.ini, state.ini) ----
class IniDoc {
 public:
  void Parse(const std::string& text);
  std::string Text() const;
  bool Get(const std::string& section, const std::string& key, std::string& value) const;
  std::string Get(const std::string& section, const std::string& key,
                  const std::string& fallback = "") const;
  void Set(const std::string& section, const std::string& key, const std::string& value);
  void Remove(const std::string& section, const std::string& key);
  std::vector<std::pair<std::string, std::string>> Entries(const std::string& section) const;
  // Section names in the order of the file.
  std::vector<std::string> Sections() const;

 private:
  std::vector<std::string> lines_;
};

// ---- the world description ----
struct Share {
  std::string server, share, host;
  // [Throttle]: the link to the share carries this many bytes a second
  // (0: as fast as the disk).
  double bytesPerSecond = 0;
};

// Waits as long as a throttled share's link would take to carry bytes
// written to hostPath (nothing for a path on no throttled share).
void ThrottleWrite(const std::string& hostPath, uint64_t bytes);

struct World {
  bool loaded = false;
  std::string folder;  // host, absolute; "" without a world
  IniDoc ini;
  std::map<char, std::string> drives;  // 'c' -> host folder
  std::vector<Share> shares;
  std::vector<std::pair<std::string, std::string>> environment;  // ANSI
  std::string computerName;
  uint32_t platformId = 2, major = 5, minor = 1, build = 2600;
  std::string programDir;  // Windows path
  std::string programPath;
  std::string startDirectory;
  int screenWidth = 1024, screenHeight = 768;
  std::string registryFile;  // host path
  std::vector<std::string> roots;  // drive and share folders, links resolved
};

// The current world, loaded on first use and again when ZELNAME_WORLD changes.
const World& CurrentWorld();

// State of this process inside the world.
struct ProcessState {
  std::string currentDirectory;  // Windows path
  std::map<std::string, std::string, LessNoCase> environment;
  bool shutdownPrivilege = false;
};
ProcessState& Process();

// ---- Windows paths onto host paths ----
struct Resolved {
  winpath::Path path;                  // the Windows path, made absolute
  std::string host;                    // host path (may not exist)
  std::vector<std::string> diskNames;  // ANSI names as found on disk (given case when missing)
  bool exists = false;
  bool parentExists = false;  // the folder that holds the last name
  bool isDir = false;
  bool isRoot = false;
  // The error for a missing target: file or path not found.
  uint32_t MissingError() const;
};
// False (with the error) when the path cannot name anything in the world:
// bad syntax, unmapped drive or share.
bool Resolve(const std::string& windowsPath, Resolved& r, uint32_t& error);
// As Resolve; sets the last error on failure.
bool ResolveOrFail(const std::string& windowsPath, Resolved& r);
// Whether a host path, its links followed, stays below a drive or share
// folder of the world: nothing is followed out of it.
bool InsideWorld(const std::string& host);
// Opens a host file for reading; a FIFO, socket or device is refused
// (EACCES) instead of blocking: Windows files have no such kinds.
int OpenRegularForReading(const std::string& host);
// Windows path of a host path inside a drive folder ("" when outside).
std::string HostToWindows(const std::string& hostPath);

std::string WorldFile(const std::string& relative);  // "<world>/relative"; "" without world

// ---- errors ----
uint32_t ErrnoToWindows(int err);
// Sets the last error from errno and returns false.
bool FailErrno();
bool Fail(uint32_t code);

// ---- host files ----
bool ReadHostFile(const std::string& host, std::string& data);
// Temporary file next to the target, renamed over it; mode is kept from an
// existing target.
bool WriteHostFileAtomic(const std::string& host, const std::string& data);
// Appends one line (with LF) to a log file of the world, creating folders.
void AppendWorldLog(const std::string& name, const std::string& line);
bool MakeHostDirs(const std::string& host);
// Temporary files of the layer start with this and stay out of listings.
extern const char kTempPrefix[];

// An exclusive lock on a lock file of the world (flock), held while alive.
class WorldLock {
 public:
  explicit WorldLock(const std::string& name);
  ~WorldLock();
  WorldLock(const WorldLock&) = delete;
  WorldLock& operator=(const WorldLock&) = delete;

 private:
  int fd_ = -1;
};

// state.ini of the world, read and changed under its lock.
IniDoc ReadState();
bool WriteState(const IniDoc& state);

// ---- names without regard to case (name_index.cpp) ----
// The entry of a host folder whose name equals ansiName without case (the
// caller has looked for the exact name first): 1 found, with its name on
// disk in utf8Name; 0 none; -1 when the folder cannot be searched.
int FindNameNoCase(const std::string& folder, const std::string& ansiName, std::string& utf8Name);
// Called as a path starts to be resolved: what FindNameNoCase checked for
// an earlier path no longer counts as just checked.
void StartResolving();

// Brackets one change this process makes to the entries of a folder, so
// that the folder's name index takes it over instead of reading the folder
// again: construct it with the host path before the change, call Added() or
// Removed() after a change that took place. Without either the index of the
// folder is dropped.
class NameChange {
 public:
  explicit NameChange(const std::string& hostPath);
  ~NameChange();
  NameChange(const NameChange&) = delete;
  NameChange& operator=(const NameChange&) = delete;
  void Added() { done_ = 1; }
  void Removed() { done_ = -1; }
  // A rename within the folder: the old name is gone too.
  void AlsoRemoved(const std::string& hostPath);

 private:
  std::string folder_, name_, removed_;
  bool current_ = false;  // the index was current right before the change
  int done_ = 0;
};

// ---- file attributes (extended attribute user.zelname.attrib) ----
extern const char kAttribXattr[];
// Attributes of a host file as Windows reports them.
uint32_t HostAttributes(const std::string& host, bool isDir);
bool SetHostAttributes(const std::string& host, uint32_t attributes);
bool SetHostAttributesFd(int fd, uint32_t attributes);
// True and the stored value when the attribute is present.
bool StoredAttributes(const std::string& host, uint32_t& stored);

// Test hooks for crash tests, read once at start and removed from the
// environment (so started programs inherit neither; forked children never
// count): ZELNAME_KILL_AFTER_OPS=n ends the process with SIGKILL, as a power
// cut would, right after its n-th change of a file, folder or the registry;
// ZELNAME_OPS_LOG=<host file> gets one line "<n> <operation> <path>" per
// change. Every successful change calls this.
void CountChange(const char* operation, const std::string& path);

// ---- digests of copies (hash_posix.cpp) ----
// Keeps the SHA-256 of what a copy wrote with the file, as stat shows it
// right after the copy: the tree hash takes it instead of reading the file
// again while device, inode, size and both times are unchanged.
void RememberCopyDigest(const struct stat& st, const std::string& sha256);

// Local "dd.mm.yyyy hh:mm:ss" of a Unix time.
std::string FormatLocalTime(int64_t unixSeconds);

// Reapplies the registry file name etc. after world.ini changed.
void ReloadWorldKeepingProcess();

}  // namespace zel::posix
