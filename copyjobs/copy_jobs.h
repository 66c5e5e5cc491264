// The copy-job engine: jobs are queued (counting their files) and then run
// in one pass with progress on the bound progress form.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel {
namespace ui {
class Form;
}

struct CopyJob {
  std::string Source;
  std::string Target;  // empty for a delete job
  std::string Pattern;
  // "" same name; with "*" the name up to its first dot + the rule's last
  // three characters; else this fixed name.
  std::string TargetName;
  bool IsDelete = false;
  bool Overwrite = false;
  std::string FromCaption;
  std::string FromText;
  std::string ToCaption;
  std::string ToText;
  // A convenience (a link, a clean-up): its failure is reported but leaves
  // the run's result alone.
  bool BestEffort = false;
};

// Result codes of a job and of a run.
enum : int32_t { kJobOk = 0, kJobFailed = 1, kJobCancelled = 2, kJobQuit = 3 };

struct CopyJobState {
  std::vector<CopyJob> JobList = std::vector<CopyJob>(1);  // slot 0 is never used
  int32_t TotalFiles = 0;
  int32_t ProgressTotal = 0;
  int32_t ProgressValue = 0;
  int32_t ProgressFullWidth = 0;
  bool CancelRequested = false;
  // Files of best-effort jobs that failed in the last run.
  int32_t BestEffortFailures = 0;
  std::string DefaultFromCaption;
  std::string DefaultFromText;
  std::string DefaultToCaption;
  std::string DefaultToText;
};

CopyJobState& Jobs();

void ResetCopyJobs();
void SetProgressForm(ui::Form* form, const std::string& caption, const std::string& frameCaption,
                     const std::string& fromCaption, const std::string& fromText,
                     const std::string& toCaption, const std::string& toText,
                     const std::string& fileCaption);
void ConfigCopyJob(const std::string& source, const std::string& target,
                   const std::string& pattern, const std::string& targetName, bool overwrite,
                   const std::string& fromCaption = "", const std::string& fromText = "",
                   const std::string& toCaption = "", const std::string& toText = "");
void ConfigDeleteJob(const std::string& folder, const std::string& pattern,
                     const std::string& fromCaption = "", const std::string& fromText = "",
                     const std::string& toCaption = "", const std::string& toText = "");
void ConfigDirCopyJob(const std::string& source, const std::string& target,
                      const std::string& pattern, const std::string& targetName, bool overwrite,
                      const std::string& fromCaption = "", const std::string& fromText = "",
                      const std::string& toCaption = "", const std::string& toText = "");

int32_t RunCopyJobs();
int32_t DoCopyJob(size_t index);
int32_t DoDeleteJob(size_t index);
void UpdateProgress(int32_t value);

// The target file name for a source file name under a job's rule.
std::string TargetFileName(const std::string& fileName, const std::string& rule);

// Copies a file as a whole: the data goes to a temporary name in the target
// folder and replaces the target only when complete, keeping the source's
// last-modified time and attributes. A failure leaves the old target as it was.
bool CopyFileWhole(const std::string& from, const std::string& to);

}  // namespace zel
