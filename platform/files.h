// Files and folders. Paths are Windows paths ("d:\VELMORA\hmi_inst.ini",
// "\\PANEL1\d$\VELMORA"), matched without regard to case. Every function
// returns false on failure and leaves the reason in LastErrorCode().
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zel::files {

enum : uint32_t {
  kReadOnly = 0x1,
  kHidden = 0x2,
  kSystem = 0x4,
  kDirectory = 0x10,
  kArchive = 0x20,
  kNormal = 0x80,
  kReparsePoint = 0x400,  // a linked folder
};

// Times are Windows file times: 100 ns units since 1601-01-01 UTC.
using FileTime = uint64_t;

struct Entry {
  std::string name;  // as stored on disk
  uint32_t attributes = 0;
  uint64_t size = 0;
  FileTime modified = 0;
};

bool GetAttributes(const std::string& path, uint32_t& attributes);
bool SetAttributes(const std::string& path, uint32_t attributes);
bool FileExists(const std::string& path);    // a file, not a folder
bool FolderExists(const std::string& path);  // a folder
bool PathExists(const std::string& path);    // either

// All entries of a folder but "." and "..", in the order the file system
// gives them.
bool ListFolder(const std::string& folder, std::vector<Entry>& entries);

bool ReadAll(const std::string& path, std::string& data);
// Replaces the file as a whole: the data goes to a temporary file in the same
// folder, which is then renamed over the target.
bool WriteAll(const std::string& path, const std::string& data);
// Appends; creates the file when missing.
bool Append(const std::string& path, const std::string& data);

// Copies content, last-modified time and attributes.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
bool DeleteFile(const std::string& path);  // fails on read-only files
// Moves a file or folder; with replace an existing file at `to` is replaced.
bool MoveFile(const std::string& from, const std::string& to, bool replace);
// MoveFile that returns only when the move is on the disk: a power cut
// after it cannot bring the old name back (MOVEFILE_WRITE_THROUGH; fsync
// of both folders).
bool MoveFileThrough(const std::string& from, const std::string& to, bool replace);
// Writes what the file holds, and its name in its folder, through to the
// disk (FlushFileBuffers; fsync of the file and of its folder).
bool FlushFile(const std::string& path);
bool CreateFolder(const std::string& path);  // the parent must exist
bool RemoveFolder(const std::string& path);  // must be empty

bool GetSize(const std::string& path, uint64_t& size);
// Bytes this process may still write on the drive that holds the folder.
bool FreeSpace(const std::string& folder, uint64_t& bytes);
bool GetModifiedTime(const std::string& path, FileTime& time);
bool SetModifiedTime(const std::string& path, FileTime time);

// A folder resolved once, for work on many of its files by name (a job of
// the copy engine): the names are those its listing gives.
class Folder {
 public:
  Folder();
  ~Folder();
  Folder(Folder&&) noexcept;
  Folder& operator=(Folder&&) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // False with the error a listing of the path would give.
  bool Open(const std::string& path);
  bool IsOpen() const;
  // The path as given to Open, with one trailing backslash.
  const std::string& Path() const;
  // The same for every path that names this folder while it exists.
  const std::string& Id() const;
  // As ListFolder.
  bool List(std::vector<Entry>& entries) const;

  struct Impl;
  const Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

// Copies file (an entry of from's listing) to name in folder to, keeping
// content, last-modified time and attributes. target is the entry of that
// name in to's listing, or nullptr when there is none: a new file is written
// under its own name and removed again when the copy fails; an existing one
// is replaced only by a complete copy, made under tempName in the same
// folder (a read-only target or a folder is access denied). attributes gets
// those of the copy.
bool CopyEntry(const Folder& from, const Entry& file, const Folder& to, const std::string& name,
               const Entry* target, const std::string& tempName, uint32_t& attributes);
// Deletes file (an entry of folder's listing); a read-only one is access denied.
bool DeleteEntry(const Folder& folder, const Entry& file);
// Folder::Id of the folder at path without keeping it open.
bool FolderId(const std::string& path, std::string& id);

// What a folder is, not how it is named: the identity of the folder at path
// (its volume and file id) and of every folder that holds it, reached
// through each link, junction, share and mapped drive on the way, up to the
// root of its volume; innermost first. The same identities for one folder
// however it is reached. False when path is no folder or cannot be looked at.
bool FolderChain(const std::string& path, std::vector<std::string>& ids);
// The identities (as FolderChain's) of the roots of the machine's drives
// and of the shares it knows.
void DriveRootIds(std::vector<std::string>& ids);

// Hooks, one table of them for both implementations; nullptr ends one.
// The before-change hook hears of every change a file is about to undergo
// in this process (written, appended to, replaced, moved or deleted) while
// its old content is still there: an installation keeps the first versions
// of the files it changes with it. Changes made by the hook itself are not
// reported. The hook may refuse a change (it returns false with the
// error set): the operation then fails with that error and changes
// nothing. The listing hook sees every listing of a folder (ListFolder,
// Folder::List), with the folder's path: tests count them. The change hook
// sees every change this process has made to a file or folder, with its
// path, and "" when anything may have changed (a folder tree removed or
// moved, a program started).
using PathHook = void (*)(const std::string& path);
using BeforeChangeHook = bool (*)(const std::string& path);
void SetBeforeChangeHook(BeforeChangeHook hook);
void SetListingHook(PathHook hook);
void SetChangeHook(PathHook hook);
PathHook ChangeHook();
// The flush hook sees the path of each file that FlushFile or
// MoveFileThrough (its new name) has written through, once it is on disk.
void SetFlushHook(PathHook hook);
PathHook FlushHook();
// Called by the implementations: BeforeChange before a change (false: the
// change is refused, the error is set), NoteChange after one that took place.
bool BeforeChange(const std::string& path);
void NoteListing(const std::string& folder);
void NoteChange(const std::string& path);
void NoteFlush(const std::string& path);

// The long form of a path (GetLongPathName); false when it does not exist.
bool LongPathName(const std::string& path, std::string& longPath);
// The name of the file at path as stored on disk (its case), or false.
bool NameOnDisk(const std::string& path, std::string& name);
// The full form of a path, for telling whether two paths name one folder:
// made absolute against the current directory, "/" taken as "\", "." and
// ".." collapsed, the part that exists in its long form (short 8.3 names
// replaced, GetLongPathName), the rest as written, and no trailing
// separator but for a root ("c:\", "\\server\share"). Compare results
// without case. False when the path cannot name anything (empty, bad
// characters).
bool FullPathName(const std::string& path, std::string& full);

std::string CurrentDirectory();
bool SetCurrentDirectory(const std::string& path);

// Full path of the running executable and its folder (no trailing
// backslash except for a drive root).
std::string ProgramPath();
std::string ProgramDir();

}  // namespace zel::files
