/*
 * Tests for the copy-job engine: queueing copy, folder-copy and delete jobs, running them with
 * RunCopyJobs, and what the run leaves on disk, on the progress form, in the log and in the
 * staging tree's digests. Each test works on a TestMachine's drives and on the shared Jobs() and
 * State() globals, which SetUp resets before anything else. The progress form is built and
 * registered with SetProgressForm before ResetCopyJobs, so a run writes its captions, bar, strip
 * and error box into it. Message boxes go to Answer instead of the screen: it records each
 * question and gives back g_answer, which decides whether a failed file quits the run.
 */
#include "copyjobs/copy_jobs.h"

#include <gtest/gtest.h>

#include <map>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/files.h"
#include "platform/forms.h"
#include "platform/hash.h"
#include "startup/globals.h"
#include "tests/support/listing_counter.h"
#include "tests/support/test_machine.h"
#ifndef _WIN32
#include "platform/posix/world.h"
#endif

namespace zel {
namespace {

// A form with the whole progress contract.
void AddProgressControls(ui::Form& f, bool bar, bool strip) {
  // Only the bar and the strip are optional, so a test can leave out either; ProgressBar1 starts
  // at 0 of 100 and lblProgress at width 0, the start point of the strip tests.
  f.Add("Frame1", "Frame", {{"Caption", ""}});
  f.Add("lblFrom", "Label", {{"Caption", ""}});
  f.Add("txtLabel12", "TextBox", {{"Text", ""}});
  f.Add("lblTo", "Label", {{"Caption", ""}});
  f.Add("txtLabel22", "TextBox", {{"Text", ""}});
  f.Add("lblFile", "Label", {{"Caption", ""}});
  f.Add("Label3", "Label", {{"Caption", ""}});
  f.Add("File1", "FileListBox", {{"Hidden", "False"}});
  f.Add("lblError", "TextBox", {{"Visible", "False"}, {"Text", ""}});
  if (bar) f.Add("ProgressBar1", "ProgressBar", {{"Max", "100"}, {"Value", "0"}});
  if (strip) f.Add("lblProgress", "Label", {{"Width", "0"}});
}

// Each question is kept as "title|prompt" so a test can search across the title's end and the
// prompt's start with one find; kIdNo, the default answer, lets the run go on.
std::vector<std::string> g_questions;
int g_answer = ui::kIdNo;
// Installed as the message-box hook in SetUp; the button-style argument is ignored because every
// box gets the same answer.
int Answer(const std::string& prompt, int, const std::string& title) {
  g_questions.push_back(title + "|" + prompt);
  return g_answer;
}

class CopyJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    // The log lands on e:\temp, where ZelnameFilesFailWithoutAQuestion reads back a failure that
    // was logged but not asked about.
    State().LogFile = "e:\\temp\\zelname.log";
    Jobs() = CopyJobState();
    AddProgressControls(form, true, true);
    // The arguments are the defaults a job falls back to: form caption, frame caption, from-label,
    // from-text, to-label, to-text and file label, as CaptionsPreferJobTextsAndBoxesPreferDefaults
    // shows by its results.
    SetProgressForm(&form, "", "op", "From:", "", "To:", "", "File: ");
    ResetCopyJobs();
    g_questions.clear();
    g_answer = ui::kIdNo;
    ui::SetMessageBoxHook(Answer);
  }
  void TearDown() override {
    // Removed here so a later test never gets this fixture's answer.
    ui::SetMessageBoxHook(nullptr);
    ResetState();
  }
  void Files(const std::string& folder, std::initializer_list<const char*> names) {
    // Every file's content is "data of <name>", so a target's content shows which source reached
    // it; WriteFile also makes any missing folder.
    for (const char* n : names) machine.WriteFile(folder + "\\" + n, std::string("data of ") + n);
  }
  test::TestMachine machine;
  ui::Form form{"TestProgress"};
};

TEST_F(CopyJobsTest, QueueingCountsMatchingFilesOfExistingFolders) {
  Files("d:\\src", {"a.ini", "b.ini", "c.ini", "x.txt", "y.dat"});
  // Five files, of which a.ini, b.ini and c.ini match *.ini, so the count is 3.
  ConfigCopyJob("d:\\src\\", "d:\\dst", "*.ini", "", false);
  EXPECT_EQ(Jobs().TotalFiles, 3);
  ConfigCopyJob("d:\\missing", "d:\\dst", "*.*", "", false);
  ConfigDeleteJob("d:\\missing", "*.*");
  // Jobs are read from index 1, so a size of 2 is only the d:\src job: neither job on the missing
  // folder was queued.
  EXPECT_EQ(Jobs().JobList.size(), 2u);
  EXPECT_EQ(Jobs().JobList[1].Source, "d:\\src\\");  // stored unchanged

  Files("d:\\hid", {"h.ini"});
  ASSERT_TRUE(files::SetAttributes("d:\\hid", files::kDirectory | files::kHidden));
  ConfigDeleteJob("d:\\hid", "*.*");
  EXPECT_EQ(Jobs().JobList.size(), 2u);  // a hidden folder is missing for deletes
  // The copy job does see the hidden folder and is queued as a third entry.
  ConfigCopyJob("d:\\hid", "d:\\dst", "*.*", "", false);
  EXPECT_EQ(Jobs().JobList.size(), 3u);
}

TEST_F(CopyJobsTest, DirCopyIsAPreOrderWalkThatCreatesTargets) {
  Files("d:\\A", {"1.txt"});
  Files("d:\\A\\C", {"3.txt"});
  Files("d:\\A\\B\\D", {"4.txt"});
  Files("d:\\A\\B", {"2.txt"});
  // The .keep file makes e:\T exist; the job itself creates e:\T\A and everything below it.
  machine.WriteFile("e:\\T\\.keep", "");
  // Overwrite is passed as false, yet each queued folder job carries true.
  ConfigDirCopyJob("d:\\A", "e:\\T\\A", "*.*", "", false);
  std::vector<std::string> sources;
  for (size_t i = 1; i < Jobs().JobList.size(); ++i) {
    sources.push_back(Jobs().JobList[i].Source);
    EXPECT_TRUE(Jobs().JobList[i].Overwrite);
  }
  // The folders were written C before B, but the queue lists each folder before its children and B
  // before C.
  EXPECT_EQ(sources, (std::vector<std::string>{"d:\\A\\", "d:\\A\\B\\", "d:\\A\\B\\D\\",
                                                "d:\\A\\C\\"}));
  // Checked before the run: the target folders are made while queueing.
  EXPECT_TRUE(files::FolderExists("e:\\T\\A\\B\\D"));
  EXPECT_EQ(RunCopyJobs(), kJobOk);
  EXPECT_EQ(machine.ReadFile("e:\\T\\A\\B\\D\\4.txt"), "data of 4.txt");
}

TEST_F(CopyJobsTest, TargetNameRules) {
  // A "*.ext" rule replaces the text after the last dot, so "x.y.ini" becomes "x.bak"; a name
  // without a dot gives the bare extension "bak"; an empty rule keeps the name, and a rule without
  // a star is used as given.
  EXPECT_EQ(TargetFileName("x.y.ini", "*.bak"), "x.bak");
  EXPECT_EQ(TargetFileName("noext", "*.bak"), "bak");
  EXPECT_EQ(TargetFileName("a.ini", ""), "a.ini");
  EXPECT_EQ(TargetFileName("a.ini", "fixed.ini"), "fixed.ini");
}

TEST_F(CopyJobsTest, FailedJobDoesNotStopTheRun) {
  Files("d:\\j1", {"a.txt"});
  Files("d:\\j2", {"b.txt"});
  Files("d:\\j3", {"c.txt"});
  machine.WriteFile("e:\\out\\b.txt", "old");
  // Only the second job's target is read-only, so only that job fails while the first and third
  // copy.
  ASSERT_TRUE(files::SetAttributes("e:\\out\\b.txt", files::kReadOnly));
  ConfigCopyJob("d:\\j1", "e:\\out", "*.*", "", true);
  ConfigCopyJob("d:\\j2", "e:\\out", "*.*", "", true);
  ConfigCopyJob("d:\\j3", "e:\\out", "*.*", "", true);
  EXPECT_EQ(RunCopyJobs(), kJobFailed);
  EXPECT_EQ(machine.ReadFile("e:\\out\\c.txt"), "data of c.txt");
  EXPECT_EQ(machine.ReadFile("e:\\out\\b.txt"), "old");  // the old target is kept
  EXPECT_EQ(form.Get("lblError", "Visible"), "True");
  // The report names the target folder and the job's (empty) name rule.
  const std::string errors = form.Get("lblError", "Text");
  // The message follows the last ": " of the report line.
  EXPECT_EQ(errors.substr(errors.rfind(": ") + 2), "Could not copy d:\\j2\\b.txt to e:\\out\\");
  std::vector<files::Entry> entries;
  ASSERT_TRUE(files::ListFolder("e:\\out", entries));
  // a.txt, b.txt and c.txt are all that is left in e:\out.
  EXPECT_EQ(entries.size(), 3u);  // no temporary file left behind
}

TEST_F(CopyJobsTest, QuitAnswerStopsTheRun) {
  State().Interactive = true;
  // Interactive with the answer yes: the first failed file asks, and the yes ends the run before
  // the second job.
  g_answer = ui::kIdYes;
  Files("d:\\j1", {"a.txt"});
  Files("d:\\j2", {"b.txt"});
  machine.WriteFile("e:\\out\\a.txt", "old");
  files::SetAttributes("e:\\out\\a.txt", files::kReadOnly);
  ConfigCopyJob("d:\\j1", "e:\\out", "*.*", "", true);
  ConfigCopyJob("d:\\j2", "e:\\out", "*.*", "", true);
  EXPECT_EQ(RunCopyJobs(), kJobQuit);
  EXPECT_FALSE(machine.Exists("e:\\out\\b.txt"));
  ASSERT_EQ(g_questions.size(), 1u);
  // The title ends with the report's marker, and the prompt puts source, "to" and target on lines
  // of their own.
  EXPECT_NE(g_questions[0].find(" Line=60|Could not copy \r\nd:\\j1\\a.txt\r\nto\r\n"),
            std::string::npos);
  EXPECT_NE(g_questions[0].find("Do you want to quit?"), std::string::npos);
}

TEST_F(CopyJobsTest, ZelnameFilesFailWithoutAQuestion) {
  // Interactive, yet a failed copy of zelname.exe asks nothing; the run still counts it as failed.
  State().Interactive = true;
  Files("d:\\rt", {"zelname.exe"});
  machine.WriteFile("e:\\seq\\zelname.exe", "running");
  files::SetAttributes("e:\\seq\\zelname.exe", files::kReadOnly);
  ConfigCopyJob("d:\\rt", "e:\\seq", "*.*", "", true);
  EXPECT_EQ(RunCopyJobs(), kJobFailed);
  EXPECT_TRUE(g_questions.empty());
  // No question, but the log keeps the failure.
  std::string log = machine.ReadFile("e:\\temp\\zelname.log");
  EXPECT_NE(log.find(" Line=60 Could not copy d:\\rt\\zelname.exe to e:\\seq\\\r\n"),
            std::string::npos)
      << log;
}

// The existence test of a copy without overwrite does not see hidden or
// system files: those targets are replaced.
TEST_F(CopyJobsTest, ExistingTargetIsSkippedButCounted) {
  Files("d:\\s", {"a.txt", "b.txt", "c.txt"});
  machine.WriteFile("e:\\t\\a.txt", "keep");
  machine.WriteFile("e:\\t\\b.txt", "hidden old");
  machine.WriteFile("e:\\t\\c.txt", "system old");
  ASSERT_TRUE(files::SetAttributes("e:\\t\\b.txt", files::kHidden));
  ASSERT_TRUE(files::SetAttributes("e:\\t\\c.txt", files::kSystem));
  ConfigCopyJob("d:\\s", "e:\\t", "*.*", "", false);
  // A full width of 1000 makes the strip's end value exact.
  Jobs().ProgressFullWidth = 1000;
  EXPECT_EQ(RunCopyJobs(), kJobOk);
  EXPECT_EQ(machine.ReadFile("e:\\t\\a.txt"), "keep");
  EXPECT_EQ(machine.ReadFile("e:\\t\\b.txt"), "data of b.txt");
  EXPECT_EQ(machine.ReadFile("e:\\t\\c.txt"), "data of c.txt");
  // The skipped a.txt is counted too: three files of three, so the bar reaches 3 and the strip its
  // full 1000.
  EXPECT_EQ(Jobs().ProgressValue, 3);
  EXPECT_EQ(form.Get("ProgressBar1", "Value"), "3");
  EXPECT_EQ(form.Get("lblProgress", "Width"), "1000");
}

TEST_F(CopyJobsTest, CancelStopsAfterTheFileInHand) {
  Files("d:\\j1", {"a.txt", "b.txt"});
  Files("d:\\j2", {"c.txt", "d.txt"});
  machine.WriteFile("e:\\o\\a.txt", "old");
  files::SetAttributes("e:\\o\\a.txt", files::kReadOnly);
  ConfigCopyJob("d:\\j1", "e:\\o", "*.*", "", true);
  ConfigCopyJob("d:\\j2", "e:\\o", "*.*", "", true);
  Jobs().CancelRequested = true;
  // The first job failed on its first file: it returns 1, the run goes on,
  // and the second job stops after its first file.
  EXPECT_EQ(RunCopyJobs(), kJobCancelled);
  EXPECT_FALSE(machine.Exists("e:\\o\\b.txt"));
  EXPECT_TRUE(machine.Exists("e:\\o\\c.txt"));
  EXPECT_FALSE(machine.Exists("e:\\o\\d.txt"));
}

TEST_F(CopyJobsTest, MoreFilesThanCountedKeepBarAndStripFull) {
  Files("d:\\s", {"a.txt"});
  ConfigCopyJob("d:\\s", "e:\\t", "*.*", "", true);
  // Two files appear after queueing, so the run handles 3 against a counted total of 1.
  Files("d:\\s", {"b.txt", "c.txt"});
  machine.WriteFile("e:\\t\\.keep", "");
  Jobs().ProgressFullWidth = 600;
  EXPECT_EQ(RunCopyJobs(), kJobOk);
  EXPECT_EQ(Jobs().ProgressValue, 3);
  // The bar stays at the counted total of 1 and the strip at its full 600, while ProgressValue
  // counts all three.
  EXPECT_EQ(form.Get("ProgressBar1", "Value"), "1");
  EXPECT_EQ(form.Get("lblProgress", "Width"), "600");
}

TEST_F(CopyJobsTest, StripGrowsOnlyInStepsOfMoreThanFive) {
  Jobs().ProgressTotal = 1000;
  Jobs().ProgressFullWidth = 1000;
  // With total and width both 1000, value 5 gives width 5, a step of 5 from 0 that is not more
  // than five, so the strip stays at 0.
  UpdateProgress(5);
  EXPECT_EQ(form.Get("lblProgress", "Width"), "0");
  // Width 6 is a step of 6, more than five, so the strip grows to 6.
  UpdateProgress(6);
  EXPECT_EQ(form.Get("lblProgress", "Width"), "6");
  // A smaller width of 3 never shrinks the strip.
  UpdateProgress(3);
  EXPECT_EQ(form.Get("lblProgress", "Width"), "6");
  Jobs().ProgressTotal = 0;
  UpdateProgress(500);  // no total: the strip stays
  EXPECT_EQ(form.Get("lblProgress", "Width"), "6");
}

TEST_F(CopyJobsTest, DeleteJobsAndPHeaderSilence) {
  Files("d:\\del", {"a.tmp", "b.tmp", "PHeader.INI", "keep.txt"});
  files::SetAttributes("d:\\del\\b.tmp", files::kReadOnly);
  files::SetAttributes("d:\\del\\PHeader.INI", files::kReadOnly);
  ConfigDeleteJob("d:\\del", "*.tmp");
  // The lower-case pattern matches PHeader.INI on disk; its read-only failure is kept out of the
  // report.
  ConfigDeleteJob("d:\\del", "pheader.ini");
  // The failure comes from the read-only b.tmp, which is reported.
  EXPECT_EQ(RunCopyJobs(), kJobFailed);
  EXPECT_FALSE(machine.Exists("d:\\del\\a.tmp"));
  EXPECT_TRUE(machine.Exists("d:\\del\\b.tmp"));
  EXPECT_TRUE(machine.Exists("d:\\del\\keep.txt"));
  std::string errors = form.Get("lblError", "Text");
  EXPECT_NE(errors.find("Could not delete d:\\del\\b.tmp"), std::string::npos);
  EXPECT_EQ(errors.find("PHeader"), std::string::npos);
}

// Delete jobs ask as copies do, zelname.exe included (the boot-sequence
// deletes of a transfer rely on it); "yes" quits the run.
TEST_F(CopyJobsTest, FailedDeleteAsksAndQuitStopsTheRun) {
  State().Interactive = true;
  Files("d:\\seq", {"zelname.exe", "other.tmp"});
  Files("d:\\later", {"x.tmp"});
  ASSERT_TRUE(files::SetAttributes("d:\\seq\\zelname.exe", files::kReadOnly));
  // The same setup is run twice, first answering no, then yes.
  for (int answer : {ui::kIdNo, ui::kIdYes}) {
    SCOPED_TRACE(answer == ui::kIdYes ? "quit" : "go on");
    // The queue and the files the first round deleted are restored; zelname.exe stays read-only
    // from above, so both rounds fail on it.
    ResetCopyJobs();
    Files("d:\\later", {"x.tmp"});
    Files("d:\\seq", {"other.tmp"});
    g_questions.clear();
    g_answer = answer;
    ConfigDeleteJob("d:\\seq", "*.*");
    ConfigDeleteJob("d:\\later", "*.tmp");
    EXPECT_EQ(RunCopyJobs(), answer == ui::kIdYes ? kJobQuit : kJobFailed);
    ASSERT_EQ(g_questions.size(), 1u);
    // A delete has no target, so the prompt's target lines are empty before the question.
    EXPECT_NE(g_questions[0].find(" Line=50|Could not delete \r\nd:\\seq\\zelname.exe\r\n\r\n\r\n"
                                  "Do you want to quit?"),
              std::string::npos)
        << g_questions[0];
    EXPECT_TRUE(machine.Exists("d:\\seq\\zelname.exe"));
    // After a quit nothing else is deleted; otherwise the run goes on.
    EXPECT_EQ(machine.Exists("d:\\later\\x.tmp"), answer == ui::kIdYes);
  }
}

TEST_F(CopyJobsTest, CancelInADeleteJobStopsAfterTheFileInHand) {
  Files("d:\\del", {"a.tmp", "b.tmp", "c.tmp"});
  Files("d:\\next", {"n.tmp"});
  ConfigDeleteJob("d:\\del", "*.tmp");
  ConfigDeleteJob("d:\\next", "*.tmp");
  // The cancel is already set before the run, so the first delete job stops after one file and the
  // second job never starts.
  Jobs().CancelRequested = true;
  EXPECT_EQ(RunCopyJobs(), kJobCancelled);
  int left = 0;
  for (const char* f : {"a.tmp", "b.tmp", "c.tmp"}) left += machine.Exists(std::string("d:\\del\\") + f);
  EXPECT_EQ(left, 2) << "one file deleted";
  EXPECT_TRUE(machine.Exists("d:\\next\\n.tmp"));

  // A file that failed before the cancel: the job returns 1 and the next
  // job stops after its first file.
  ResetCopyJobs();
  Files("d:\\ro", {"r.tmp", "s.tmp"});
  // r.tmp is read-only, so the first job's only file fails; the cancel then acts in the second
  // job.
  ASSERT_TRUE(files::SetAttributes("d:\\ro\\r.tmp", files::kReadOnly));
  Files("d:\\next", {"n.tmp", "o.tmp"});
  ConfigDeleteJob("d:\\ro", "r.tmp");
  ConfigDeleteJob("d:\\next", "*.tmp");
  EXPECT_EQ(RunCopyJobs(), kJobCancelled);
  // Exactly one of the two files of the second job is gone.
  EXPECT_EQ(machine.Exists("d:\\next\\n.tmp") + machine.Exists("d:\\next\\o.tmp"), 1);
}

TEST_F(CopyJobsTest, CopyKeepsTimeAndAttributes) {
  Files("d:\\s", {"a.txt"});
  // The same time is set on the source, so the target's time can be compared with it.
  files::FileTime t = 130000000000000000ULL;
  ASSERT_TRUE(files::SetModifiedTime("d:\\s\\a.txt", t));
  ASSERT_TRUE(files::SetAttributes("d:\\s\\a.txt", files::kReadOnly | files::kArchive));
  // An existing target is replaced whole by CopyFileWhole.
  machine.WriteFile("e:\\t\\a.txt", "old");
  ASSERT_TRUE(CopyFileWhole("d:\\s\\a.txt", "e:\\t\\a.txt"));
  files::FileTime copied = 0;
  uint32_t attributes = 0;
  ASSERT_TRUE(files::GetModifiedTime("e:\\t\\a.txt", copied));
  ASSERT_TRUE(files::GetAttributes("e:\\t\\a.txt", attributes));
  EXPECT_EQ(copied / 20000000, t / 20000000);  // FAT keeps two seconds
  EXPECT_TRUE(attributes & files::kReadOnly);
  EXPECT_EQ(machine.ReadFile("e:\\t\\a.txt"), "data of a.txt");
  // A target folder that does not exist fails without leaving anything.
  EXPECT_FALSE(CopyFileWhole("d:\\s\\a.txt", "e:\\none\\a.txt"));
  // A target that is a folder fails and stays a folder.
  machine.WriteFile("e:\\t\\dir.txt\\inner", "");
  EXPECT_FALSE(CopyFileWhole("d:\\s\\a.txt", "e:\\t\\dir.txt"));
  EXPECT_TRUE(files::FolderExists("e:\\t\\dir.txt"));
}

// The copies of a run: new targets under their own names, existing ones
// replaced whole, each with the source's time and attributes; a read-only
// target stays as it was; no temporary file is left.
TEST_F(CopyJobsTest, RunCopiesKeepTimesAndAttributesIntoNewAndExistingTargets) {
  form.Set("File1", "Hidden", "True");
  Files("d:\\s", {"a.txt", "b.txt", "c.txt", "d.txt"});
  const files::FileTime t = 130000000000000000ULL;
  struct Source {
    const char* name;
    uint32_t attributes;
  } sources[] = {{"a.txt", files::kReadOnly | files::kArchive},
                 {"b.txt", files::kHidden},
                 {"c.txt", files::kArchive},
                 {"d.txt", files::kNormal}};
  for (const Source& s : sources) {
    std::string path = std::string("d:\\s\\") + s.name;
    ASSERT_TRUE(files::SetModifiedTime(path, t));
    ASSERT_TRUE(files::SetAttributes(path, s.attributes));
  }
  // The existing target has an upper-case name, so the copy of a.txt must replace it under that
  // name.
  machine.WriteFile("e:\\t\\A.TXT", "old a");
  machine.WriteFile("e:\\t\\c.txt", "read-only c");
  ASSERT_TRUE(files::SetAttributes("e:\\t\\c.txt", files::kReadOnly));
  ConfigCopyJob("d:\\s", "e:\\t", "*.txt", "", true);
  // The read-only c.txt is the only failure and makes the run fail.
  EXPECT_EQ(RunCopyJobs(), kJobFailed);

  std::vector<files::Entry> entries;
  ASSERT_TRUE(files::ListFolder("e:\\t", entries));
  std::map<std::string, files::Entry> byName;
  for (const files::Entry& e : entries) byName[e.name] = e;
  // A.TXT keeps its name on disk; c.txt, read-only, is not replaced.
  ASSERT_EQ(byName.size(), 4u);
  EXPECT_EQ(machine.ReadFile("e:\\t\\A.TXT"), "data of a.txt");
  EXPECT_EQ(machine.ReadFile("e:\\t\\b.txt"), "data of b.txt");
  EXPECT_EQ(machine.ReadFile("e:\\t\\c.txt"), "read-only c");
  EXPECT_EQ(machine.ReadFile("e:\\t\\d.txt"), "data of d.txt");
  EXPECT_EQ(byName["A.TXT"].attributes, files::kReadOnly | files::kArchive);
  // Windows gives a copy the archive attribute.
  EXPECT_EQ(byName["b.txt"].attributes & ~files::kArchive, files::kHidden);
  // d.txt was set normal, so no attribute beyond archive or normal may appear.
  EXPECT_EQ(byName["d.txt"].attributes & ~(files::kArchive | files::kNormal), 0u);
  for (const char* name : {"A.TXT", "b.txt", "d.txt"})
    EXPECT_EQ(byName[name].modified / 20000000, t / 20000000) << name;  // FAT keeps two seconds
  EXPECT_NE(form.Get("lblError", "Text").find("Could not copy d:\\s\\c.txt to e:\\t\\"),
            std::string::npos);
}

// Several jobs on one folder share one listing; a change this process makes
// in between (a file written, a copy or delete of the run itself) is seen.
TEST_F(CopyJobsTest, AFolderIsListedOnceUntilThisProcessChangesIt) {
  // Counts are keyed by the upper-cased folder without a trailing backslash, so "d:\s" and "d:\s\"
  // fall under one key.
  std::map<std::string, int>& listed = test::CountListings();
  Files("d:\\s", {"a.ini", "b.ini", "x.txt"});
  machine.WriteFile("e:\\t\\.keep", "");
  ConfigCopyJob("d:\\s", "e:\\t", "*.ini", "", true);
  ConfigCopyJob("d:\\s\\", "e:\\t", "*.txt", "", true);
  // Copied in by the first job, deleted by the last.
  ConfigDeleteJob("e:\\t", "a.ini");
  // Both queueing calls shared one listing of d:\s.
  EXPECT_EQ(listed["D:\\S"], 1);
  // a.ini, b.ini and x.txt: two matches for the first job and one for the second.
  EXPECT_EQ(Jobs().TotalFiles, 3);
  // This write goes through the process's own file layer, so the kept listing of d:\s is dropped
  // and the run lists it again.
  machine.WriteFile("D:\\S\\c.ini", "new");
  EXPECT_EQ(RunCopyJobs(), kJobOk);
  // The listing hook is removed before the counts are read, so later listings are not counted.
  files::SetListingHook(nullptr);
  EXPECT_EQ(listed["D:\\S"], 2);
  // The new c.ini is copied, so the second listing was used.
  EXPECT_EQ(machine.ReadFile("e:\\t\\c.ini"), "new");
  EXPECT_TRUE(machine.Exists("e:\\t\\b.ini"));
  EXPECT_TRUE(machine.Exists("e:\\t\\x.txt"));
  EXPECT_FALSE(machine.Exists("e:\\t\\a.ini"));
}

// Listings are dropped once the last job naming their folder has run; a
// folder that a later job names again keeps its listing until then.
TEST_F(CopyJobsTest, AListingStaysUntilTheLastJobThatNamesItsFolder) {
  std::map<std::string, int>& listed = test::CountListings();
  Files("d:\\a", {"1.ini", "2.txt"});
  Files("d:\\b", {"3.ini"});
  for (const char* t : {"e:\\t\\.keep", "e:\\u\\.keep", "e:\\v\\.keep"})
    machine.WriteFile(t, "");
  ConfigCopyJob("d:\\a", "e:\\t", "*.ini", "", true);
  ConfigCopyJob("d:\\b", "e:\\u", "*.ini", "", true);
  // The same folder as the first job under another spelling; d:\a's listing is kept through the
  // d:\b job in between.
  ConfigCopyJob("D:\\A\\", "e:\\v", "*.txt", "", true);
  EXPECT_EQ(RunCopyJobs(), kJobOk);
  files::SetListingHook(nullptr);
  EXPECT_EQ(listed["D:\\A"], 1);
  EXPECT_EQ(listed["D:\\B"], 1);
  // Each target folder is listed once during the run.
  EXPECT_EQ(listed["E:\\T"] + listed["E:\\U"] + listed["E:\\V"], 3);
  EXPECT_TRUE(machine.Exists("e:\\t\\1.ini"));
  EXPECT_TRUE(machine.Exists("e:\\u\\3.ini"));
  EXPECT_TRUE(machine.Exists("e:\\v\\2.txt"));
}

// What another program changes between queueing and running is not seen
// by the kept listings: a file it removed is passed over without an error,
// in copy and delete jobs alike.
TEST_F(CopyJobsTest, AFileRemovedBehindTheListingIsPassedOver) {
  Files("d:\\s", {"a.txt", "b.txt", "c.txt"});
  Files("e:\\old", {"x.tmp", "y.tmp"});
  machine.WriteFile("e:\\t\\.keep", "");
  ConfigCopyJob("d:\\s", "e:\\t", "*.txt", "", true);
  ConfigDeleteJob("e:\\old", "*.tmp");
  // The change hook is taken off during these deletes so the kept listings are not told, as with a
  // change made by another program; it is put back before the run.
  files::PathHook hook = files::ChangeHook();
  files::SetChangeHook(nullptr);
  ASSERT_TRUE(files::DeleteFile("d:\\s\\b.txt"));
  ASSERT_TRUE(files::DeleteFile("e:\\old\\x.tmp"));
  files::SetChangeHook(hook);
  EXPECT_EQ(RunCopyJobs(), kJobOk);
  // The error box stays hidden: neither missing file was reported.
  EXPECT_EQ(form.Get("lblError", "Visible"), "False");
  EXPECT_TRUE(machine.Exists("e:\\t\\a.txt"));
  EXPECT_FALSE(machine.Exists("e:\\t\\b.txt"));
  EXPECT_TRUE(machine.Exists("e:\\t\\c.txt"));
  EXPECT_FALSE(machine.Exists("e:\\old\\y.tmp"));
}

TEST_F(CopyJobsTest, SourceGoneBeforeTheRunFailsTheJob) {
  Files("d:\\gone", {"a.txt"});
  ConfigCopyJob("d:\\gone", "e:\\t", "*.*", "", true);
  ASSERT_TRUE(files::DeleteFile("d:\\gone\\a.txt"));
  // The whole folder is removed, not a single file; unlike a removed file, this fails the job.
  ASSERT_TRUE(files::RemoveFolder("d:\\gone"));
  EXPECT_EQ(RunCopyJobs(), kJobFailed);
  EXPECT_NE(form.Get("lblError", "Text").find("CopyJobs.DoCopyJob"), std::string::npos);
}

TEST_F(CopyJobsTest, CaptionsPreferJobTextsAndBoxesPreferDefaults) {
  SetProgressForm(&form, "Caption", "Frame", "DefFrom:", "", "DefTo:", "default to", "File:");
  Files("d:\\s", {"a.txt"});
  // The job's own texts: from-caption, from-text, an empty to-caption and to-text "job to".
  ConfigCopyJob("d:\\s", "e:\\t", "*.*", "", true, "JobFrom:", "job from text", "", "job to");
  machine.WriteFile("e:\\t\\.keep", "");
  RunCopyJobs();
  EXPECT_EQ(form.Get("", "Caption"), "Caption");
  EXPECT_EQ(form.Get("lblFrom", "Caption"), "JobFrom:");
  EXPECT_EQ(form.Get("txtLabel12", "Text"), "job from text");
  // The job's to-caption is empty, so the default caption is shown.
  EXPECT_EQ(form.Get("lblTo", "Caption"), "DefTo:");
  // The default to-text wins over the job's "job to"; the from-box shows the job's text because
  // its default is empty.
  EXPECT_EQ(form.Get("txtLabel22", "Text"), "default to");
  EXPECT_EQ(form.Get("Label3", "Caption"), "a.txt");
  ResetCopyJobs();
  // ResetCopyJobs puts "--" in the file label and clears the from-caption.
  EXPECT_EQ(form.Get("Label3", "Caption"), "--");
  EXPECT_EQ(form.Get("lblFrom", "Caption"), "");
}

TEST_F(CopyJobsTest, FormWithoutBarOrStripIsNoError) {
  ui::Form bare("Bare");
  // The form has only the error box, so every progress update must do without bar, strip and
  // captions.
  bare.Add("lblError", "TextBox", {{"Visible", "False"}, {"Text", ""}});
  SetProgressForm(&bare, "", "", "", "", "", "", "");
  // Reset after switching forms, so the jobs start clean on the bare form.
  ResetCopyJobs();
  Files("d:\\s", {"a.txt"});
  machine.WriteFile("e:\\t\\.keep", "");
  ConfigCopyJob("d:\\s", "e:\\t", "*.*", "", true);
  EXPECT_EQ(RunCopyJobs(), kJobOk);
  EXPECT_EQ(bare.Get("lblError", "Visible"), "False");
}

// What a transfer copies into its staging folder is hashed on the way: the
// tree's digests are each file's own, sizes around the copy buffer
// included, and a file changed after its copy, by the program or from
// outside, is hashed again.
TEST_F(CopyJobsTest, CopiesIntoTheStagingFolderGiveTheTreeTheirDigests) {
  // Sizes of 0 and 1 byte, and one below, equal to and one above 262144, beside a larger file.
  const size_t sizes[] = {0, 1, 64, 262143, 262144, 262145, 1000000};
  const files::FileTime t = 130000000000000000ULL;
  for (size_t i = 0; i < 7; ++i) {
    std::string name = "d:\\s\\f" + std::to_string(i) + ".bin";
    std::string data(sizes[i], char('a' + i));
    // The middle byte gets a value of its own, so the content differs from a run of one letter.
    if (!data.empty()) data[data.size() / 2] = char(i);
    machine.WriteFile(name, data);
    ASSERT_TRUE(files::SetModifiedTime(name, t));
  }
  // Copies are hashed because their target lies under this staging folder.
  State().CurrentStagingFolder = "d:\\VELMORA\\";
  // The .keep file makes the target folder and is the eighth file of the tree, beside the seven
  // copies.
  machine.WriteFile("d:\\VELMORA\\oem\\.keep", "");
  ConfigCopyJob("d:\\s", "d:\\VELMORA\\oem", "*.bin", "", true);
  ASSERT_EQ(RunCopyJobs(), kJobOk);

  auto expectOwnDigests = [&] {
    std::vector<hash::FileDigest> tree;
    ASSERT_TRUE(hash::TreeSha256("d:\\VELMORA\\", tree));
    ASSERT_EQ(tree.size(), 8u);
    for (const hash::FileDigest& f : tree) {
      SCOPED_TRACE(f.path);
      std::string data = machine.ReadFile("d:\\VELMORA\\" + f.path);
      // Each digest is checked against the bytes read back now, not against the source.
      EXPECT_EQ(f.sha256, hash::Sha256Of(data.data(), data.size()));
      EXPECT_EQ(f.size, data.size());
    }
  };
  expectOwnDigests();
  // Changed by the program, same size and time.
  ASSERT_TRUE(files::WriteAll("d:\\VELMORA\\oem\\f1.bin", "z"));
  ASSERT_TRUE(files::SetModifiedTime("d:\\VELMORA\\oem\\f1.bin", t));
#ifndef _WIN32
  // Changed from outside, same size.
  std::string host;
  // The host path lets the test write the file past the platform's own file layer.
  ASSERT_TRUE(world::ToHostPath("d:\\VELMORA\\oem\\f2.bin", host));
  int fd = ::open(host.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // One byte is written at offset 10 of the 64-byte f2, so its size stays the same.
  ASSERT_EQ(::pwrite(fd, "x", 1, 10), 1);
  ::close(fd);
#endif
  // The digests must match the changed contents of f1 and, off Windows, f2.
  expectOwnDigests();
}

}  // namespace
}  // namespace zel
