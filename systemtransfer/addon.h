// Addon: the choice of the add-on packages of a runtime delivery during a
// system transfer. The grid Grid1 lists the packages (mark, name, version
// on the panel, version of the delivery, base software, description); the
// answer goes into section Package of the staged install\install.ini.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms.h"

namespace zel {

// Marks of the grid's first column.
inline constexpr char kMarkSelected[] = "X";
inline constexpr char kMarkBlocked[] = "-----";

class Addon : public ui::Form {
 public:
  Addon();

  // Fills the grid from the packages under sRtDir\Install and shows the form
  // modally; returns after OK, at once when there is no package. Cancel
  // ends the program.
  void ShowTab(const std::string& sRtDir, const std::string& destpath);

  // The run of a panel list asks once: the form's answer goes into choice
  // (package folder name, chosen) instead of a panel's install.ini.
  void CollectChoice(std::map<std::string, bool>* choice) { collect_ = choice; }

  void FormLoad();
  // The mark of the grid's current row between "X" and empty.
  void ToggleRow();
  void DeselectAll();
  void CmdOkClick();
  void CmdCancelClick();
  void GridKeyDown(int& keyCode, int shift);
  // Timer1: the program ends when the machine leaves the state that allows
  // the update.
  void WatchPlc();

  // Grid cells; row 0 is the header.
  int Rows() const;
  std::string Cell(int row, int col) const;
  void SetCell(int row, int col, const std::string& text);

 private:
  void WriteResult();
  std::string destpath_;
  std::map<std::string, bool>* collect_ = nullptr;
  // Package folders with their grid row (0: the add-on set-up tool's folder).
  std::vector<std::pair<std::string, int>> folders_;
};

// A panel of a panel list: the packages chosen once for the whole run. The
// form is not shown then; each panel gets the chosen packages that its
// base software allows. nullptr (the default): the form asks.
void SetAddonChoiceForRun(const std::map<std::string, bool>* choice);

// Scales a form's controls to the screen (800 x 600 is the design size).
void FormResolution(ui::Form& form);

// The language code of the language text file: the two characters that
// begin six before its end; "uk" without one.
std::string AddonLanguageCode(const std::string& languageFile);

}  // namespace zel
