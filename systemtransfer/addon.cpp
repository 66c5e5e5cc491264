/*
 * Builds the add-on package form and keeps its grid rows as tab-joined strings in Grid1's items,
 * with row 0 as the header. ShowTab fills one row per package folder from that folder's ini file
 * and marks rows whose base software is missing as blocked. It then either applies a run-wide
 * choice and writes the result without showing the form, or shows the form for the user to mark
 * rows. OK writes the marks either to a caller's map or to the Package section of install.ini.
 * When not interactive, a timer watches the PLC and ends the program, and FormResolution scales
 * controls from the 800 x 600 design size.
 */
#include "systemtransfer/addon.h"

#include <cmath>

#include "platform/folder_lists.h"
#include "platform/plc.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "startup/versions.h"

namespace zel {

namespace {

// Column widths in form units, set in the constructor and again in FormLoad. When not interactive
// they are multiplied by screen width / 800.
const int kColumnWidths[6] = {400, 1800, 1700, 1700, 1100, 2900};
// The set-up tool's folder, compared without case. It is recorded in folders_ but never gets a
// grid row.
const char kAddonSetup[] = "hmi-addon-setup";

// Key codes of the grid.
constexpr int kKeyToggle = 12, kKeyF4 = 115, kKeyF5 = 116, kKeyF6 = 117, kShift = 1;

// Text after the last backslash, or the whole path when there is none; "C:\rt\Install\pkgA" gives
// "pkgA".
std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The row format that Cell and SetCell split on tabs. Six empty cells give a string of five tabs.
std::string JoinCells(const std::vector<std::string>& cells) {
  std::string row;
  for (size_t i = 0; i < cells.size(); ++i) row += (i ? "\t" : "") + cells[i];
  return row;
}

}  // namespace

// Takes the two characters at size-6: "prog_en.ini" (11 characters) gives "en". A name shorter
// than six characters gives "".
std::string AddonLanguageCode(const std::string& languageFile) {
  if (languageFile.empty()) return "uk";
  if (languageFile.size() < 6) return "";
  return languageFile.substr(languageFile.size() - 6, 2);
}

// Captions set here are defaults; FormLoad replaces them with texts looked up by number.
Addon::Addon() : ui::Form("Addon") {
  AddFormProps({{"Caption", "Installation of addon packages"},
                {"Width", "12030"},
                {"Height", "6480"},
                {"Left", "0"},
                {"Top", "0"},
                {"BorderStyle", "1"},
                {"ControlBox", "False"},
                {"MinButton", "False"},
                {"MaxButton", "False"},
                {"FontName", "MS Sans Serif"},
                {"FontSize", "9.75"},
                {"ActiveControl", "Grid1"}});
  ui::Props font = ui::Font("MS Sans Serif", "9.75", false);
  ui::Control& grid =
      Add("Grid1", "MSFlexGrid",
          ui::With(ui::With(ui::Place(120, 240, 10575, 5175), font),
                   {{"Rows", "1"}, {"Cols", "6"}, {"FixedRows", "1"}, {"Row", "0"}, {"Col", "0"},
                    {"RowSel", "0"}, {"ColSel", "2"}, {"TabIndex", "0"}}));
  // The grid starts with only the header row, so Rows() is 1 and the first package lands in row 1.
  grid.items = {JoinCells({"", "", "", "", "", ""})};
  for (int c = 0; c < 6; ++c) grid.props["ColWidth" + std::to_string(c)] = std::to_string(kColumnWidths[c]);
  grid.DblClick = [this] { ToggleRow(); };
  grid.KeyDown = [this](int& keyCode, int shift) { GridKeyDown(keyCode, shift); };
  Add("cmdOK", "CommandButton", ui::With(ui::With(ui::Place(10800, 1920, 1215, 735), font), {{"Caption", "OK"}}))
      .Click = [this] { CmdOkClick(); };
  Add("cmdDeselect", "CommandButton",
      ui::With(ui::With(ui::Place(10800, 2880, 1215, 735), font), {{"Caption", "deselect all"}}))
      .Click = [this] { DeselectAll(); };
  Add("CmdCancel", "CommandButton",
      ui::With(ui::With(ui::Place(10800, 3840, 1215, 735), font), {{"Caption", "Cancel"}}))
      .Click = [this] { CmdCancelClick(); };
  Add("LabelSelect", "Label",
      ui::With(ui::With(ui::Place(1080, 5520, 8415, 375), font),
               {{"Caption", "Select by Toggle or double mouse click"}}));
  Add("Image1", "Image", ui::Place(600, 5520, 300, 300)).Click = [this] { ToggleRow(); };
  Add("Timer1", "Timer", {{"Enabled", "False"}, {"Interval", "1000"}}).Timer = [this] { WatchPlc(); };
  OnLoad = [this] { FormLoad(); };
}

// Counts the header too; 0 when Grid1 is missing.
int Addon::Rows() const {
  const ui::Control* grid = Find("Grid1");
  return grid ? static_cast<int>(grid->items.size()) : 0;
}

// Re-splits the stored row on each call. A row or column out of range gives "" rather than
// failing.
std::string Addon::Cell(int row, int col) const {
  const ui::Control* grid = Find("Grid1");
  if (!grid || row < 0 || row >= static_cast<int>(grid->items.size())) return "";
  std::vector<std::string> cells = Split(grid->items[static_cast<size_t>(row)], '\t');
  return col >= 0 && col < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(col)] : "";
}

// Rows are appended up to the target row, so writing row 3 into a one-row grid creates rows 1 to
// 3. Cells are padded to six. A column outside 0 to 5 is ignored. The Rows property is then synced
// to the item count and the grid is redrawn.
void Addon::SetCell(int row, int col, const std::string& text) {
  ui::Control* grid = Find("Grid1");
  if (!grid || row < 0 || col < 0 || col > 5) return;
  while (static_cast<int>(grid->items.size()) <= row) grid->items.push_back(JoinCells({"", "", "", "", "", ""}));
  std::vector<std::string> cells = Split(grid->items[static_cast<size_t>(row)], '\t');
  cells.resize(6);
  // A tab would split the cell.
  std::string clean = text;
  for (char& c : clean)
    if (c == '\t') c = ' ';
  cells[static_cast<size_t>(col)] = clean;
  grid->items[static_cast<size_t>(row)] = JoinCells(cells);
  SetNumber("Grid1", "Rows", static_cast<double>(grid->items.size()));
  Refresh("Grid1");
}

// Each group runs under IgnoreErrors, so a failure in one does not stop the next. Only the
// non-interactive branch enables Timer1, so the PLC watch runs only there.
void Addon::FormLoad() {
  IgnoreErrors([&] {
    Set("", "Caption", Txt(2805, "Installation of addon packages"));
    Set("cmdDeselect", "Caption", Txt(2804, "deselect all"));
    Set("CmdCancel", "Caption", Txt(456, "Cancel"));
    Set("cmdOK", "Caption", Txt(182, "OK"));
    Set("LabelSelect", "Caption", Txt(2803, "Select by Toggle or double mouse click"));
  });
  IgnoreErrors([&] {
    SetCell(0, 0, "");
    SetCell(0, 1, Txt(2800, "Sofware"));
    SetCell(0, 2, Txt(2802, "Version KRT"));
    SetCell(0, 3, Txt(2801, "Version UPDATE"));
    SetCell(0, 4, Txt(2806, "Base"));
    SetCell(0, 5, Txt(465, "Description"));
  });
  // The form cannot be closed from its title bar.
  IgnoreErrors([&] { SetBool("", "ControlBox", false); });
  if (State().Interactive) {
    for (int c = 0; c < 6; ++c)
      IgnoreErrors([&] { SetNumber("Grid1", "ColWidth" + std::to_string(c), kColumnWidths[c]); });
  } else {
    // Both factors stay 1 if the screen size cannot be read. At 1024 x 768 both are 1.28, and
    // column 1 becomes round(1800 x 1.28) = 2304.
    double h = 1, v = 1;
    IgnoreErrors([&] {
      h = ui::CurrentView().ScreenWidth() / 800.0;
      v = ui::CurrentView().ScreenHeight() / 600.0;
    });
    // The progress dialog goes behind the form.
    IgnoreErrors([&] {
      if (State().ProgressForm) State().ProgressForm->SetTopmost(false);
    });
    for (int c = 0; c < 6; ++c)
      IgnoreErrors([&] { SetNumber("Grid1", "ColWidth" + std::to_string(c), std::round(kColumnWidths[c] * h)); });
    IgnoreErrors([&] { FormResolution(*this); });
    IgnoreErrors([&] {
      SetNumber("", "Top", std::round(1550 * v));
      SetNumber("", "Left", 0);
      SetNumber("", "Width", std::round(12400 * h));
      SetNumber("", "Height", std::round(6520 * v));
    });
    IgnoreErrors([&] { SetBool("Timer1", "Enabled", true); });
  }
}

namespace {
// The pointer is stored, not the map, so the caller's map must outlive every ShowTab that reads
// it.
const std::map<std::string, bool>* g_runChoice = nullptr;
}

void SetAddonChoiceForRun(const std::map<std::string, bool>* choice) { g_runChoice = choice; }

// Order matters: Load first so the grid exists, then the grid is reset to its header and refilled.
// The form then either closes at once (no package, or a run-wide choice) or is shown.
void Addon::ShowTab(const std::string& sRtDir, const std::string& destpath) {
  Load();
  destpath_ = destpath;
  const bool remote = State().Interactive;
  std::string prefix;
  IgnoreErrors([&] {
    if (!remote) return;
    // For a staging path such as "\\op1\d$\stage\", the search from index 2 finds the backslash
    // after the server, giving the prefix "\\op1\". onPanel then turns "C:\x" into "\\op1\C$\x".
    // Locally, or for paths shorter than two characters, paths are left unchanged.
    size_t slash = destpath.find('\\', 2);
    prefix = slash == std::string::npos ? destpath : destpath.substr(0, slash + 1);
  });
  // A panel path in the form the transfer reaches it: its share.
  auto onPanel = [&](const std::string& path) {
    if (!remote || path.size() < 2) return path;
    return prefix + path.substr(0, 1) + "$" + path.substr(2);
  };
  const std::string language = AddonLanguageCode(State().LanguageFile);

  // Cleared together with the grid so that a repeated ShowTab does not keep rows or folders from
  // an earlier call.
  folders_.clear();
  std::vector<std::string> listed;
  IgnoreErrors([&] {
    ui::Control* grid = Find("Grid1");
    if (grid) grid->items.resize(1);
    SetNumber("Grid1", "Rows", 1);
    ListFolders(sRtDir + "Install", listed);
    SetTopmost(true);
  });
  // Each package row is the current row count, i.e. the next row, which SetCell creates. The
  // set-up folder gets row 0 so that later loops skip it.
  for (const std::string& path : listed) {
    std::string name = NameOf(path);
    if (EqualNoCase(name, kAddonSetup)) {
      folders_.push_back({name, 0});
      continue;
    }
    int row = Rows();
    folders_.push_back({name, row});
    // Reads keys from install\<name>\<name>.ini. A missing file or key gives "".
    const std::string ini = sRtDir + "install\\" + name + "\\" + name + ".ini";
    auto key = [&](const std::string& k) {
      return OrDefault(std::string(), [&] { return ReadIni("Global", k, "", ini); });
    };
    SetCell(row, 1, key("Name"));
    SetCell(row, 3, key("Version"));
    SetCell(row, 4, key("Base_" + language));
    // Column 2 shows the version of the panel's copy of the file named by PathKRT7, which is "--"
    // or "" when it cannot be read.
    IgnoreErrors([&] { SetCell(row, 2, GetFileVersionText(onPanel(key("PathKRT7")))); });
    bool blocked = false;
    // A row can be blocked only when it names a base in column 4. For BasePath LR-Update it is
    // blocked only in interactive mode; otherwise it is blocked when the base file on the panel
    // has no readable version.
    IgnoreErrors([&] {
      if (Cell(row, 4).empty()) return;
      std::string base = key("BasePath");
      if (!EqualNoCase(base, "LR-Update")) {
        // No version: the base software is not on the panel (or unreadable).
        std::string version = GetFileVersionText(onPanel(base));
        blocked = version.empty() || version == "--";
      } else {
        blocked = remote;
      }
    });
    SetCell(row, 0, blocked ? kMarkBlocked : "");
    SetCell(row, 5, key("Description_" + language));
  }
  // Only the header is left, so there is no package; the form unloads without being shown and
  // without writing anything.
  if (Rows() <= 1) {
    Unload();
    return;
  }
  SetNumber("Grid1", "Row", 1);
  SetNumber("Grid1", "RowSel", 1);
  // Blocked rows and the set-up folder are skipped. A row is marked when any entry set to true
  // matches its folder name, ignoring case. The result is then written and the form unloads
  // without being shown.
  if (g_runChoice) {
    // A panel of a panel list: the run's choice, where the panel allows it.
    for (const auto& folder : folders_) {
      if (folder.second == 0 || Cell(folder.second, 0) == kMarkBlocked) continue;
      bool chosen = false;
      for (const auto& c : *g_runChoice) chosen = chosen || (c.second && EqualNoCase(c.first, folder.first));
      SetCell(folder.second, 0, chosen ? kMarkSelected : "");
    }
    WriteResult();
    Unload();
    return;
  }
  Show(true);
}

// The header row and rows beyond the grid are ignored, and a blocked row keeps its mark.
void Addon::ToggleRow() {
  int row = static_cast<int>(GetNumber("Grid1", "Row"));
  if (row < 1 || row >= Rows()) return;
  std::string mark = Cell(row, 0);
  if (mark == kMarkBlocked) return;
  SetCell(row, 0, mark == kMarkSelected ? "" : kMarkSelected);
}

void Addon::DeselectAll() {
  for (int row = 1; row < Rows(); ++row) SetCell(row, 0, "");
}

// In collect mode each package's entry in the map is set to true or false, overwriting earlier
// values. Otherwise "1" or "0" is written per package under Package. Row 0 (the set-up folder) is
// never written.
void Addon::WriteResult() {
  if (collect_) {
    for (const auto& folder : folders_)
      if (folder.second != 0) (*collect_)[folder.first] = Cell(folder.second, 0) == kMarkSelected;
    return;
  }
  const std::string file = destpath_ + "install\\install.ini";
  for (const auto& folder : folders_) {
    if (folder.second == 0) continue;
    IgnoreErrors([&] {
      WriteIni("Package", folder.first, Cell(folder.second, 0) == kMarkSelected ? "1" : "0", file);
    });
  }
}

// The timer is stopped before unloading so WatchPlc cannot end the program after the choice has
// been saved.
void Addon::CmdOkClick() {
  WriteResult();
  IgnoreErrors([&] { SetBool("Timer1", "Enabled", false); });
  Unload();
}

// Cancel writes no result before ending the program.
void Addon::CmdCancelClick() {
  IgnoreErrors([&] { SetBool("Timer1", "Enabled", false); });
  EndProgram();
}

// Key code 12 toggles the current row. Shift+F4, F5 and F6 act as OK, deselect all and Cancel, but
// only when shift is exactly 1, so Shift combined with another modifier does nothing. keyCode is
// never changed.
void Addon::GridKeyDown(int& keyCode, int shift) {
  if (keyCode == kKeyToggle)
    ToggleRow();
  else if (shift == kShift && keyCode == kKeyF4)
    CmdOkClick();
  else if (shift == kShift && keyCode == kKeyF5)
    DeselectAll();
  else if (shift == kShift && keyCode == kKeyF6)
    CmdCancelClick();
}

// A failed first read counts as 0, and 0 or less leaves the form running. Otherwise the word's
// value picks the second address (5 gives "word[c5,>84]"). The form stays only when that read
// succeeds and gives 29; anything else stops the timer and ends the program.
void Addon::WatchPlc() {
  if (State().Interactive) return;
  int32_t state = 0;
  if (!plc::ReadData("/plc/datablock/word[c19,>128]", state)) state = 0;
  if (state <= 0) return;
  int32_t value = 0;
  bool read = plc::ReadData("/plc/datablock/word[c" + std::to_string(state) + ",>84]", value);
  if (read && value == 29) return;
  IgnoreErrors([&] { SetBool("Timer1", "Enabled", false); });
  EndProgram();
}

// Scaling is skipped when a window with that title exists, or when the screen is exactly 800 x
// 600. At 1024 x 768 both factors are 1.28.
void FormResolution(ui::Form& form) {
  double h = 1, v = 1;
  if (!OrDefault(false, [] { return sys::WindowExists("DAZ-Iruduveduvovu "); })) {
    h = ui::CurrentView().ScreenWidth() / 800.0;
    v = ui::CurrentView().ScreenHeight() / 600.0;
  }
  if (h == 1 && v == 1) return;
  // For the GridMask form only font sizes are scaled.
  const bool fontsOnly = form.Name() == "GridMask";
  auto scale = [&](const std::string& c, const std::string& prop, double factor, bool round) {
    if (!form.HasProp(c, prop)) return;
    double value = form.GetNumber(c, prop) * factor;
    form.SetNumber(c, prop, round ? std::round(value) : value);
  };
  for (const ui::Control* control : form.Controls()) {
    const std::string& c = control->name;
    if (control->kind == "Timer") continue;
    if (fontsOnly) {
      scale(c, "FontSize", h, true);
      continue;
    }
    // Lines have no box, so their end points are scaled: X by the width factor, Y by the height
    // factor, without rounding.
    if (control->kind == "Line") {
      scale(c, "X1", h, false);
      scale(c, "X2", h, false);
      scale(c, "Y1", v, false);
      scale(c, "Y2", v, false);
      continue;
    }
    // The height is computed once from the original value, so the write after the font change
    // restores the scaled height instead of scaling a height the font has already changed.
    double height = form.HasProp(c, "Height") ? std::round(form.GetNumber(c, "Height") * v) : 0;
    if (form.HasProp(c, "Height")) form.SetNumber(c, "Height", height);
    scale(c, "Left", h, false);
    scale(c, "Width", h, false);
    scale(c, "Top", v, false);
    scale(c, "FontSize", h, true);
    // A font change can resize a control.
    if (form.HasProp(c, "Height")) form.SetNumber(c, "Height", height);
  }
}

}  // namespace zel
