// CopyDlg: the progress dialog of the engineering PC's operations, and the
// project transfer to a panel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms.h"

namespace zel {

class CopyDlg : public ui::Form {
 public:
  CopyDlg();

  // Stages the project sProject on the panel whose d: share is sDestShare;
  // the result of the copy run (0 done, 1 a file failed, 2 cancelled,
  // 3 quit after a failed copy).
  int32_t TransferProject(const std::string& sProject, const std::string& sDestShare);
  // Queues the project file set from source into target (both ending in a
  // backslash); a connection folder gets only the files common to all.
  void CopyProjectFilesToOP(const std::string& source, const std::string& target,
                            bool connectionOnly);

  // Fills a new project folder from the runtime folder; the project path
  // comes back with its trailing backslash. The result of the copy run.
  int32_t MakeNewProject(const std::string& sRuntimePath, std::string& sProjectPath);
  // Brings a project to the runtime's level; both paths come back with
  // their trailing backslash. The result of the copy run.
  int32_t UpdateProject(std::string& sRuntimePath, std::string& sProjectPath);

  void FormLoad();
  void FormUnload();
  void CmdCancelClick();
  void CmdEndClick();

  // The items of List1, and one more (the list shows it).
  std::vector<std::string>& ListItems();
  void AddListItem(const std::string& item);
};

// The one progress dialog of the program.
CopyDlg& ProgressDialog();
// A fresh progress dialog (tests).
void ResetProgressDialog();

// Lists in List1 of dialog the screens of the screen list file that the
// staged softkey definitions below oemFolder name, and removes them there.
void CheckSoftkeyScreens(const std::string& oemFolder, CopyDlg& dialog,
                         const std::string& languageFolder, const std::string& screenListFile);
void RemoveSoftkeyEntry(const std::string& screen, const std::string& oemFolder, CopyDlg& dialog,
                        const std::vector<std::string>& languageCodes,
                        const std::string& languageFolder);

// The transfer time as transfer.ver holds it: "hh:mm:ss dd.mm.yyyy".
std::string TransferTimeText(uint64_t fileTime);

}  // namespace zel
