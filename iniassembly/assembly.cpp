/*
 * Builds the configuration files by running the ini_merge helpers over fixed fragment lists. Each
 * pass runs inside a Procedure whose numbered Steps carry the work. A Step returns false when its
 * work fails, and some procedures stop or skip on that. ShowStep puts the current caption on the
 * progress form, if there is one. AdjustKeyStartup reads regie.ini's start-up slots and the
 * project's screen list. From them it decides whether to blank or delete three entries.
 */
#include "iniassembly/assembly.h"

#include <optional>

#include "iniassembly/ini_merge.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folder_lists.h"
#include "platform/forms.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/settings.h"

namespace zel {

namespace {

// Fragment families in merge order: the later one wins.
const char* const kRegieFragments[] = {"regie.hmi",   "regie.as",  "regie.pfd", "regie.plc",
                                       "regie_xp.q6", "regie.oem", "regie.oe1", "regie.oe2",
                                       "regie.oe3",   "regie.oe4", "regie.oe5", "regie.tl"};
const char* const kMelvoxFragments[] = {"melvox.hmi", "melvox.as",  "melvox.pfd", "melvox.oem",
                                        "melvox.plc", "melvox.oe1", "melvox.oe2", "melvox.oe3",
                                        "melvox.oe4", "melvox.oe5"};
const char* const kZelFragments[] = {"zel.hmi", "zel.as",  "zel.pfd", "zel.oem", "zel.plc",
                                     "zel.oe1", "zel.oe2", "zel.oe3", "zel.oe4", "zel.oe5"};
// Appended: a reader that takes the first occurrence sees the earliest one.
const char* const kVersionFragments[] = {
    "hmi\\version.prj", "hmi\\version.oem", "hmi\\version.hmi",
    "hmi\\version.tl",  "hmi\\version.oe1", "hmi\\version.oe2",
    "hmi\\version.oe3", "hmi\\version.oe4", "hmi\\version.oe5"};

// The step's caption in the installer window's second information line.
void ShowStep(const std::string& caption) {
  ui::Form* form = State().ProgressForm;
  // Without a progress form, the caption is simply not shown and the work goes on.
  if (!form) return;
  form->Set("lblInfo2", "Caption", caption);
  form->Refresh("lblInfo2");
}

// Step 10 shows the caption, then each fragment gets the next step number: 20, 30, and so on. For
// regie's twelve fragments, that means steps 20 to 130. Fragments merge into folder + target in
// array order, so a later one overwrites an earlier key.
template <size_t N>
void MergeFragments(const char* label, const std::string& caption, const std::string& folder,
                    const char* const (&fragments)[N], const std::string& target) {
  Procedure p(label);
  p.Step(10, [&] { ShowStep(caption); });
  int line = 20;
  for (const char* fragment : fragments) {
    p.Step(line, [&] { MergeIniFile(folder + fragment, folder + target); });
    line += 10;
  }
}

void DeleteIfPresent(const std::string& path) {
  // A failed delete goes through Check, so the enclosing Step counts it as its failure.
  if (files::FileExists(path)) Check(files::DeleteFile(path));
}

// Each entry is written on its own; the first failure is raised once all
// were tried.
struct KeyStartupWrites {
  // Only the first failure's text is kept; later failures still get their write attempted.
  std::string error;
  void Write(const std::string& section, const std::string& key,
             const std::optional<std::string>& value, const std::string& file) {
    // A missing file has no entry to delete; the writer would create it.
    if (!value && !files::FileExists(file)) return;
    if (!profile::WriteString(section, key, value, file) && error.empty())
      error = LastErrorText() + " (" + file + ")";
  }
};

}  // namespace

void Regie_Bearbeitung(const std::string& oemFolder) {
  MergeFragments("Regie_Bearbeitung", "REGIE.INI.....", oemFolder, kRegieFragments, "regie.ini");
}

void MELVOX_Bearbeitung(const std::string& oemFolder) {
  MergeFragments("MELVOX_Bearbeitung", "MELVOX.INI.....", oemFolder, kMelvoxFragments,
                 "melvox.ini");
}

void ZEL_Bearbeitung(const std::string& oemFolder) {
  MergeFragments("ZEL_Bearbeitung", "ZEL.INI.....", oemFolder, kZelFragments, "zel.ini");
}

void BuildLanguageIni(const std::string& oemFolder, const std::string& language) {
  // For language "de", the fragments are language\re_de.oem to .oe5 and the target is
  // language\re_de.ini.
  std::string base = "language\\re_" + language;
  std::string fragments[] = {base + ".oem", base + ".oe1", base + ".oe2",
                             base + ".oe3", base + ".oe4", base + ".oe5"};
  // The language files share the label of the regie.ini step.
  Procedure p("Regie_Bearbeitung");
  p.Step(10, [&] { ShowStep("RE_" + language + ".INI....."); });
  int line = 20;
  for (const std::string& fragment : fragments) {
    p.Step(line, [&] { MergeIniFile(oemFolder + fragment, oemFolder + base + ".ini"); });
    line += 10;
  }
}

void AufbauVersionIni(const std::string& oemFolder) {
  Procedure p("AufbauVersionIni");
  p.Step(10, [&] { ShowStep("VERSION.INI....."); });
  // Appending to a version.ini that could not be deleted would put the old
  // entries first.
  if (!p.Step(20, [&] { DeleteIfPresent(oemFolder + "hmi\\Version.ini"); })) return;
  int line = 30;
  for (const char* fragment : kVersionFragments) {
    p.Step(line,
           [&] { AppendFileToOrgFile(oemFolder + fragment, oemFolder + "hmi\\version.ini"); });
    line += 10;
  }
}

void BuildStandardScreens(const std::string& oemFolder) {
  Procedure p("Standard Bilder");
  p.Step(10, [&] { ShowStep("Standardbilder....."); });
  std::string language = oemFolder + "language";
  std::vector<std::string> names;
  // The installer window's file list shows hidden files when it says so.
  bool hidden = State().ProgressForm && State().ProgressForm->GetBool("File1", "Hidden");
  if (!p.Step(20, [&] { Check(ListFiles(language, "sk_*.hmi", hidden, names)); })) return;
  for (const std::string& name : names) {
    // For a listed name such as sk_de.hmi, the code is "de", the two characters after "sk_".
    std::string code = name.substr(3, 2);
    std::string stem = language + "\\sk_" + code;
    if (!files::FileExists(stem + ".tmp")) continue;
    // If the old .txt cannot be deleted, this screen is skipped, so the appends never land after
    // its old text.
    if (!p.Step(30, [&] { DeleteIfPresent(stem + ".txt"); })) continue;
    // The .tmp text goes first, then the .hmi text, both appended to the fresh .txt.
    p.Step(40, [&] { AppendFileToOrgFile(stem + ".tmp", stem + ".txt"); });
    p.Step(50, [&] { AppendFileToOrgFile(stem + ".hmi", stem + ".txt"); });
  }
}

std::vector<std::string> FindSectionNumbers(const std::string& name, const std::string& file) {
  std::vector<std::string> lines;
  Check(ReadLines(file, lines));
  std::vector<std::string> numbers;
  for (const std::string& line : lines) {
    if (line.find('[') == std::string::npos) continue;
    size_t open = line.find('"');
    // close is npos both when the line has no quote and when its first quote is never closed.
    size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    // A line without a quoted name names no section.
    if (close == std::string::npos) continue;
    if (!EqualNoCase(line.substr(open + 1, close - open - 1), name)) continue;
    // to_string turns the parsed number back into text, so the result carries no leading zeros and
    // is used directly in the "SK" + number section name.
    numbers.push_back(std::to_string(LeadingNumber(line.substr(1, 3))));
  }
  return numbers;
}

void AdjustKeyStartup(const std::string& oemFolder) {
  int slot = 0;
  // This finds the first Startup<n> entry, from 0 to 40, in the fixed path's regie.ini that
  // mentions reg_dsp. If Startup3 matches, slot is 3. If none matches, the loop ends with slot 41.
  for (; slot <= 40; ++slot) {
    std::string v = ReadIni("StartupConfiguration", "Startup" + std::to_string(slot), "",
                            "f:\\zel2\\regie.ini", 0);
    if (!v.empty() && ContainsNoCase(v, "reg_dsp")) break;
  }

  std::vector<std::string> screens = FindSectionNumbers("EXEForm", oemFolder + "hmi\\hmi.zus");
  bool hasTaskScreen = false;
  for (const std::string& number : screens) {
    std::string task = ReadIni("SK" + number, "Task", "", oemFolder + "hmi\\exe.ini", 0);
    // Uses the plain StartsWith, unlike the NoCase checks elsewhere. The first screen whose Task
    // starts this way is enough.
    if (StartsWith(task, "CHILDTASK") || StartsWith(task, "OEMTASK") || StartsWith(task, "TASK")) {
      hasTaskScreen = true;
      break;
    }
  }

  // Without a task screen the entries are switched off, with one they go.
  std::optional<std::string> value;
  // The literal text <empty> is written as the value. An empty optional instead asks WriteString
  // to delete the entry.
  if (!hasTaskScreen) value = "<empty>";
  std::string startup = "Startup" + std::to_string(slot);
  KeyStartupWrites w;
  w.Write("Keyconfiguration", "KEy8.0", value, oemFolder + "keys.ini");
  w.Write("StartupConfiguration", startup, value, oemFolder + "regie_xp.q6");
  w.Write("StartupConfiguration", startup, value, oemFolder + "regie.ini");
  // All three writes have been tried before the first failure is thrown.
  if (!w.error.empty()) throw Failure(w.error);
}

}  // namespace zel
