#include "copyjobs/copy_jobs.h"

#include <algorithm>

#include <memory>
#include <unordered_map>

#include "copyjobs/keep.h"
#include "copyjobs/listing.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folder_lists.h"
#include "platform/forms.h"
#include "platform/hash.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/settings.h"

namespace zel {

namespace {

CopyJobState g_jobs;

ui::Form* Form() { return State().ProgressForm; }

void SetCaption(const std::string& control, const std::string& text) {
  if (Form()) Form()->Set(control, "Caption", text);
}
void SetText(const std::string& control, const std::string& text) {
  if (Form()) Form()->Set(control, "Text", text);
}
void Refresh(const std::string& control) {
  if (Form()) Form()->Refresh(control);
}

// Hidden files show in the file list of forms whose File1 says so.
bool ListShowsHidden() { return Form() && Form()->GetBool("File1", "Hidden"); }

// The folder list and file list keep what they showed last when a listing
// fails; the engine lists afresh each time instead.
bool FolderExists(const std::string& path, bool seeHidden) {
  uint32_t attributes = 0;
  if (!files::GetAttributes(path, attributes)) return false;
  if (!(attributes & files::kDirectory)) return false;
  return seeHidden || !(attributes & files::kHidden);
}

std::string StripOneBackslash(const std::string& s) {
  return !s.empty() && s.back() == '\\' ? s.substr(0, s.size() - 1) : s;
}

void QueueJob(CopyJob job, const char* label) {
  Procedure p(label);
  std::string folder = StripOneBackslash(job.Source);
  if (!FolderExists(folder, !job.IsDelete)) return;
  g_jobs.JobList.push_back(job);
  size_t index = g_jobs.JobList.size() - 1;
  listings::UsedByJob(job.Source, index);
  if (!job.IsDelete) listings::UsedByJob(job.Target, index);
  p.Step(40, [&] {
    files::Folder source;
    const std::vector<files::Entry>* entries = listings::Open(job.Source, source);
    Check(entries != nullptr);
    g_jobs.TotalFiles +=
        static_cast<int32_t>(MatchingFiles(*entries, job.Pattern, ListShowsHidden()).size());
  });
}

// A file the existence test sees: not hidden, not system, not a folder.
bool VisibleFileExists(const std::string& path) {
  uint32_t attributes = 0;
  if (!files::GetAttributes(path, attributes)) return false;
  return !(attributes & (files::kHidden | files::kSystem | files::kDirectory));
}

bool AskQuit(const std::string& caption, const std::string& text) {
  ++State().QuestionsShown;
  bool quit = ui::MessageBox(text, ui::kYesNo, caption) == ui::kIdYes;
  // The user may have put things right meanwhile.
  listings::Clear();
  return quit;
}

bool AfterFile(int32_t& result) {
  UpdateProgress(g_jobs.ProgressValue + 1);
  IgnoreErrors([] { ui::DoEvents(); });
  if (g_jobs.CancelRequested) {
    if (result == kJobOk) result = kJobCancelled;
    return true;
  }
  return false;
}

uint32_t g_tempCounter = 0;

// The copies' temporary files: "~zel<pid>_<n>.tmp".
const char kTempHead[] = "~zel";

std::string TempPrefixOfThisProcess() {
  static const std::string prefix = kTempHead + std::to_string(sys::CurrentProcessId()) + "_";
  return prefix;
}

bool IsCopyTemp(const std::string& name) {
  if (!StartsWithNoCase(name, kTempHead) || !EndsWithNoCase(name, ".tmp")) return false;
  std::string middle = name.substr(4, name.size() - 8);
  size_t sep = middle.find('_');
  if (sep == std::string::npos || sep == 0 || sep + 1 == middle.size()) return false;
  for (size_t i = 0; i < middle.size(); ++i)
    if (i != sep && (middle[i] < '0' || middle[i] > '9')) return false;
  return true;
}

std::string NextTempName() {
  return TempPrefixOfThisProcess() + std::to_string(++g_tempCounter) + ".tmp";
}

// A copy that was cut off (the program killed, the power gone) leaves its
// temporary file in the target folder; the next copy into that folder
// removes it, so that a repeated run ends with the same files. True when
// one was there.
bool RemoveStaleCopyTemps(const std::string& folder, const std::vector<files::Entry>& entries) {
  const std::string own = TempPrefixOfThisProcess();
  std::vector<std::string> stale;
  for (const files::Entry& e : entries)
    if (!(e.attributes & files::kDirectory) && IsCopyTemp(e.name) && !StartsWithNoCase(e.name, own))
      stale.push_back(WithBackslash(folder) + e.name);
  for (const std::string& path : stale) {
    files::SetAttributes(path, files::kNormal);
    files::DeleteFile(path);
  }
  return !stale.empty();
}

// A name that means the same file to every path function: no folder part,
// no wildcard, no device, no trailing dot or blank that Windows would drop.
bool PlainName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 32) return false;
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return false;
      default:
        break;
    }
  }
  size_t end = std::min(name.find('.'), name.size());
  while (end > 0 && name[end - 1] == ' ') --end;
  // Device names have three to seven characters.
  if (end < 3 || end > 7) return true;
  std::string base = Upper(name.substr(0, end));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$")
    return false;
  if (base.size() == 4 && (StartsWith(base, "COM") || StartsWith(base, "LPT")) && base[3] >= '0' &&
      base[3] <= '9')
    return false;
  return true;
}

// The entries of a job's target folder, found by name as the path
// functions find them: the name as written, else the first in any case.
class TargetIndex {
 public:
  explicit TargetIndex(const std::vector<files::Entry>& entries) : entries_(entries) {
    for (size_t i = 0; i < entries_.size(); ++i) byKey_.emplace(Upper(entries_[i].name), i);
  }
  const files::Entry* Find(const std::string& name) const {
    auto range = byKey_.equal_range(Upper(name));
    const files::Entry* first = nullptr;
    for (auto it = range.first; it != range.second; ++it) {
      const files::Entry& e = entries_[it->second];
      if (e.name == name) return &e;
      if (!first || it->second < static_cast<size_t>(first - entries_.data())) first = &e;
    }
    return first;
  }
  // After a copy: the file is there with the source's time.
  void Copied(const std::string& name, const files::Entry& source, uint32_t attributes) {
    files::Entry e = source;
    e.attributes = attributes;
    if (const files::Entry* old = Find(name)) {
      e.name = old->name;
      entries_[static_cast<size_t>(old - entries_.data())] = e;
      return;
    }
    e.name = name;
    entries_.push_back(e);
    byKey_.emplace(Upper(name), entries_.size() - 1);
  }

 private:
  std::vector<files::Entry> entries_;
  std::unordered_multimap<std::string, size_t> byKey_;
};

}  // namespace

CopyJobState& Jobs() { return g_jobs; }

void ResetCopyJobs() {
  IgnoreErrors([] {
    SetCaption("lblFrom", "");
    SetCaption("lblTo", "");
    SetCaption("lblFile", "");
  });
  g_jobs.JobList.assign(1, CopyJob());
  g_jobs.TotalFiles = 0;
  listings::Reset();
  IgnoreErrors([] { SetCaption("Label3", "--"); });
}

void SetProgressForm(ui::Form* form, const std::string& caption, const std::string& frameCaption,
                     const std::string& fromCaption, const std::string& fromText,
                     const std::string& toCaption, const std::string& toText,
                     const std::string& fileCaption) {
  State().ProgressForm = form;
  IgnoreErrors([&] {
    if (form && !caption.empty()) form->Set("", "Caption", caption);
    SetCaption("Frame1", frameCaption);
    SetCaption("lblFrom", fromCaption);
    SetText("txtLabel12", fromText);
    SetCaption("lblTo", toCaption);
    SetText("txtLabel22", toText);
    SetCaption("lblFile", fileCaption);
  });
  g_jobs.DefaultFromCaption = fromCaption;
  g_jobs.DefaultFromText = fromText;
  g_jobs.DefaultToCaption = toCaption;
  g_jobs.DefaultToText = toText;
}

void ConfigCopyJob(const std::string& source, const std::string& target,
                   const std::string& pattern, const std::string& targetName, bool overwrite,
                   const std::string& fromCaption, const std::string& fromText,
                   const std::string& toCaption, const std::string& toText) {
  QueueJob(CopyJob{source, target, pattern, targetName, false, overwrite, fromCaption, fromText,
                   toCaption, toText},
           "CopyJobs.ConfigCopyJob");
}

void ConfigDeleteJob(const std::string& folder, const std::string& pattern,
                     const std::string& fromCaption, const std::string& fromText,
                     const std::string& toCaption, const std::string& toText) {
  QueueJob(CopyJob{folder, "", pattern, "", true, false, fromCaption, fromText, toCaption, toText},
           "CopyJobs.ConfigDeleteJob");
}

void ConfigDirCopyJob(const std::string& source, const std::string& target,
                      const std::string& pattern, const std::string& targetName, bool overwrite,
                      const std::string&, const std::string&, const std::string&,
                      const std::string&) {
  Procedure p("CopyJobs.ConfigDirCopyJob");
  std::string s = WithBackslash(source), t = WithBackslash(target);
  if (!FolderExists(StripOneBackslash(s), true)) return;
  p.Step(30, [&] {
    if (!FolderExists(StripOneBackslash(t), true)) Check(files::CreateFolder(StripOneBackslash(t)));
  });
  ConfigCopyJob(s, t, pattern, targetName, true);
  std::vector<std::string> subfolders;
  p.Step(50, [&] {
    files::Folder folder;
    const std::vector<files::Entry>* entries = listings::Open(StripOneBackslash(s), folder);
    Check(entries != nullptr);
    subfolders = FolderPaths(*entries, StripOneBackslash(s));
  });
  for (std::string& path : subfolders) {
    size_t slash = path.find_last_of('\\');
    path = path.substr(slash + 1);
  }
  for (const std::string& name : subfolders)
    ConfigDirCopyJob(s + name, t + name, pattern, targetName, overwrite);
}

static int32_t RunJobs();

int32_t RunCopyJobs() {
  IgnoreErrors([] {
    g_jobs.ProgressTotal = g_jobs.TotalFiles;
    if (Form()) Form()->SetNumber("ProgressBar1", "Max", g_jobs.TotalFiles);
  });
  g_jobs.ProgressValue = 0;
  g_jobs.BestEffortFailures = 0;
  IgnoreErrors([] { UpdateProgress(0); });
  int32_t result = RunJobs();
  // What the next operation finds is looked at afresh.
  listings::Reset();
  return result;
}

static int32_t RunJobs() {
  int32_t result = kJobOk;
  for (size_t i = 1; i < g_jobs.JobList.size(); ++i) {
    const CopyJob& job = g_jobs.JobList[i];
    IgnoreErrors([&] {
      SetText("txtLabel12", !g_jobs.DefaultFromText.empty() ? g_jobs.DefaultFromText
                            : !job.FromText.empty()         ? job.FromText
                                                            : job.Source);
      SetText("txtLabel22", !g_jobs.DefaultToText.empty() ? g_jobs.DefaultToText
                            : !job.ToText.empty()         ? job.ToText
                                                          : job.Target);
      SetCaption("lblFrom", !job.FromCaption.empty() ? job.FromCaption : g_jobs.DefaultFromCaption);
      SetCaption("lblTo", !job.ToCaption.empty() ? job.ToCaption : g_jobs.DefaultToCaption);
    });
    int32_t a = job.IsDelete ? DoDeleteJob(i) : DoCopyJob(i);
    listings::JobDone(i);
    if (a >= kJobCancelled) return a;
    if (a == kJobFailed && !g_jobs.JobList[i].BestEffort) result = kJobFailed;
  }
  return result;
}

std::string TargetFileName(const std::string& fileName, const std::string& rule) {
  if (rule.empty()) return fileName;
  if (rule.find('*') == std::string::npos) return rule;
  size_t dot = fileName.find('.');
  std::string head = dot == std::string::npos ? "" : fileName.substr(0, dot + 1);
  std::string tail = rule.size() >= 3 ? rule.substr(rule.size() - 3) : rule;
  return head + tail;
}

bool CopyFileWhole(const std::string& from, const std::string& to) {
  size_t slash = to.find_last_of('\\');
  std::string folder = slash == std::string::npos ? "" : to.substr(0, slash + 1);
  std::string temp = folder + NextTempName();
  if (!files::CopyFile(from, temp, false)) {
    uint32_t code = LastErrorCode();
    files::DeleteFile(temp);
    SetLastErrorCode(code);
    return false;
  }
  // The copy keeps the source's attributes; a read-only copy could not be
  // renamed over the target, so those follow after the rename.
  uint32_t attributes = files::kNormal;
  files::GetAttributes(temp, attributes);
  bool readOnly = (attributes & files::kReadOnly) != 0;
  if (readOnly) files::SetAttributes(temp, files::kNormal);
  // A file whose first version cannot be kept is not replaced.
  if (keep::MoveBeforeReplace(to) == keep::Move::Failed || !files::MoveFile(temp, to, true)) {
    uint32_t code = LastErrorCode();
    files::DeleteFile(temp);
    SetLastErrorCode(code);
    return false;
  }
  if (readOnly) files::SetAttributes(to, attributes);
  return true;
}

// After a failed copy or delete of a listed file: true when the file is
// no longer there at all.
static bool GoneSinceListed(const std::string& path) {
  uint32_t code = LastErrorCode();
  uint32_t attributes = 0;
  bool gone = (code == kErrFileNotFound || code == kErrPathNotFound) &&
              !files::GetAttributes(path, attributes) &&
              (LastErrorCode() == kErrFileNotFound || LastErrorCode() == kErrPathNotFound);
  if (!gone) SetLastErrorCode(code);
  return gone;
}

int32_t DoCopyJob(size_t index) {
  Procedure p("CopyJobs.DoCopyJob");
  int32_t result = kJobOk;
  CopyJob& job = g_jobs.JobList[index];
  p.Step(10, [] {
    Refresh("txtLabel12");
    Refresh("txtLabel22");
  });
  job.Source = WithBackslash(job.Source);
  job.Target = WithBackslash(job.Target);
  files::Folder source;
  std::vector<files::Entry> sourceFiles;
  // A folder that cannot be listed any more fails the job; no file is processed.
  if (!p.Step(30, [&] {
        const std::vector<files::Entry>* entries = listings::Open(job.Source, source);
        Check(entries != nullptr);
        sourceFiles = MatchingFiles(*entries, job.Pattern, ListShowsHidden());
      }))
    return kJobFailed;
  // The target folder is looked at once for the job; where it cannot be
  // (missing, not a folder), each file goes by its path and fails there.
  files::Folder target;
  std::unique_ptr<TargetIndex> targets;
  if (!sourceFiles.empty()) {
    IgnoreErrors([&] {
      const std::vector<files::Entry>* entries = listings::Open(job.Target, target);
      if (entries && RemoveStaleCopyTemps(job.Target, *entries)) entries = listings::Of(target);
      if (entries) targets.reset(new TargetIndex(*entries));
    });
  }
  // What a transfer stages is hashed as it is copied: the manifest then
  // reads no staged file again.
  const std::string& staging = State().CurrentStagingFolder;
  const bool hashCopies = !staging.empty() && StartsWithNoCase(job.Target, WithBackslash(staging));
  for (const files::Entry& file : sourceFiles) {
    const std::string& name = file.name;
    std::string targetName = TargetFileName(name, job.TargetName);
    std::string from = job.Source + name, to = job.Target + targetName;
    bool byName = targets && PlainName(targetName);
    const files::Entry* existing = byName ? targets->Find(targetName) : nullptr;
    bool visible = byName ? existing && !(existing->attributes &
                                          (files::kHidden | files::kSystem | files::kDirectory))
                          : VisibleFileExists(to);
    if (job.Overwrite || !visible) {
      p.Step(50, [&] {
        SetCaption("Label3", name);
        Refresh("Label3");
      });
      bool copied = false, movedAway = false, notKept = false;
      if (byName) {
        listings::OwnChange change(target);
        // An installation that keeps first versions moves the old file away
        // first: the copy then writes a new one. One that cannot be kept
        // stays as it is.
        const files::Entry* replaced = existing;
        const keep::Move kept = existing ? keep::MoveBeforeReplace(to) : keep::Move::NotKept;
        if (kept == keep::Move::Moved) {
          change.Deleted(targetName);
          replaced = nullptr;
          movedAway = true;
        }
        notKept = kept == keep::Move::Failed;
        uint32_t attributes = 0;
        if (!notKept)
          copied = hashCopies ? hash::CopyEntryHashing(source, file, target, targetName, replaced,
                                                       NextTempName(), attributes)
                              : files::CopyEntry(source, file, target, targetName, replaced,
                                                 NextTempName(), attributes);
        if (copied) {
          change.Copied(targetName, file, attributes);
          targets->Copied(targetName, file, attributes);
        }
      } else {
        copied = CopyFileWhole(from, to);
      }
      // The listing may be older than the file: one that another program
      // removed since is passed over, as a listing taken now would have. Not
      // when the old target is already kept away: the error puts it back.
      if (!copied && !movedAway && !notKept && GoneSinceListed(from)) copied = true;
      if (!copied) {
        std::string caption = LastErrorText() + " Line=60";
        result = kJobFailed;
        // The message names the target folder and the job's name rule (empty
        // for most jobs), not the computed target name.
        std::string toText = job.Target + job.TargetName;
        if (notKept) toText += " (" + to + " cannot be kept, so it is not replaced)";
        if (job.BestEffort) {
          ++g_jobs.BestEffortFailures;
          ReportError(caption, "Could not copy " + from + " to " + toText +
                                   " (a convenience of the panel: the transfer goes on)");
        } else if (State().Interactive) {
          // The installer itself (into the boot sequence, the start-up
          // folders) fails without a question, but not without a trace.
          if (ContainsNoCase(job.Source, "Zelname") || ContainsNoCase(name, "Zelname"))
            LogLine(caption + " Could not copy " + from + " to " + toText);
          else if (AskQuit(caption, "Could not copy \r\n" + from + "\r\nto\r\n" + toText +
                                        "\r\n\r\n\r\nDo you want to quit?"))
            return kJobQuit;
        } else {
          ReportError(caption, "Could not copy " + from + " to " + toText);
        }
      }
    }
    if (AfterFile(result)) return result;
  }
  return result;
}

int32_t DoDeleteJob(size_t index) {
  Procedure p("CopyJobs.DoDeleteJob");
  int32_t result = kJobOk;
  CopyJob& job = g_jobs.JobList[index];
  p.Step(10, [&] {
    SetText("txtLabel12", job.Source);
    SetText("txtLabel22", "");
    Refresh("txtLabel12");
    Refresh("txtLabel22");
  });
  job.Source = WithBackslash(job.Source);
  files::Folder folder;
  std::vector<files::Entry> doomed;
  // A folder that cannot be listed any more fails the job; no file is processed.
  if (!p.Step(30, [&] {
        const std::vector<files::Entry>* entries = listings::Open(job.Source, folder);
        Check(entries != nullptr);
        doomed = MatchingFiles(*entries, job.Pattern, ListShowsHidden());
      }))
    return kJobFailed;
  for (const files::Entry& file : doomed) {
    p.Step(40, [&] {
      SetCaption("Label3", file.name);
      Refresh("Label3");
    });
    std::string path = job.Source + file.name;
    bool deleted, notKept;
    {
      listings::OwnChange change(folder);
      // An installation that keeps first versions moves the file away; one
      // that cannot be kept is not deleted.
      const keep::Move kept = keep::MoveBeforeReplace(path);
      notKept = kept == keep::Move::Failed;
      deleted = kept == keep::Move::Moved || (!notKept && files::DeleteEntry(folder, file));
      if (!deleted && !notKept && GoneSinceListed(path)) deleted = true;
      if (deleted) change.Deleted(file.name);
    }
    if (!deleted) {
      std::string caption = LastErrorText() + " Line=50";
      result = kJobFailed;
      if (notKept) path += " (it cannot be kept, so it is not deleted)";
      if (job.BestEffort) {
        ++g_jobs.BestEffortFailures;
        ReportError(caption, "Could not delete " + path + " (a convenience of the panel: the transfer goes on)");
      } else if (State().Interactive) {
        if (AskQuit(caption, "Could not delete \r\n" + path + "\r\n\r\n\r\nDo you want to quit?"))
          return kJobQuit;
      } else {
        ReportError(caption, "Could not delete " + path);
      }
    }
    if (AfterFile(result)) return result;
  }
  return result;
}

void UpdateProgress(int32_t value) {
  g_jobs.ProgressValue = value;
  ui::Form* form = Form();
  if (!form) return;
  // Once per file: each control is looked up once.
  auto number = [](const ui::Control* c, const char* prop, bool& has) {
    auto it = c ? c->props.find(prop) : ui::Props::const_iterator();
    has = c && it != c->props.end();
    return has ? std::atof(it->second.c_str()) : 0.0;
  };
  IgnoreErrors([&] {
    if (g_jobs.ProgressTotal == 0) return;
    float w = static_cast<float>(g_jobs.ProgressFullWidth) *
              (static_cast<float>(value) / static_cast<float>(g_jobs.ProgressTotal));
    // More files at run time than were counted: the strip stays full.
    if (w > static_cast<float>(g_jobs.ProgressFullWidth))
      w = static_cast<float>(g_jobs.ProgressFullWidth);
    bool has;
    double width = number(form->Find("lblProgress"), "Width", has);
    if (has && w > width + 5) {
      form->SetNumber("lblProgress", "Width", w);
      form->Refresh("lblProgress");
    }
  });
  IgnoreErrors([&] {
    const ui::Control* bar = form->Find("ProgressBar1");
    bool hasValue, hasMax;
    number(bar, "Value", hasValue);
    double max = number(bar, "Max", hasMax);
    if (hasValue && value <= max) form->Set("ProgressBar1", "Value", std::to_string(value));
  });
}

}  // namespace zel
