// The system transfer: the complete runtime system of one install type goes
// into the staging folder of a panel, with the job file that makes the
// panel install it at its next start.
#pragma once
#include <cstdint>
#include <string>

namespace zel {

namespace ui {
class Form;
}

// Install type codes of the command line; 5 and 6 are Q6 and NC with the
// QZ flag.
enum : int32_t {
  kTypeQ6 = 0,
  kTypeNC = 1,
  kTypeUpdate = 2,
  kTypeVX = 3,
  kTypeSlot = 4,
  kTypeQ6QZ = 5,
  kTypeNCQZ = 6,
};

// The Typ value of the job file for a code (after the QZ mapping) and the
// QZ flag; "" for a code outside 0 to 4.
std::string SystemTypValue(int32_t installType, bool qz);

// Stages the runtime of runtimeFolder under targetRoot\VELMORA\ and writes
// the job file; 0 done, 1 something failed, 2 cancelled, 3 quit after a
// failed copy. installType comes back with the QZ codes mapped to 0 and 1.
int32_t TransferSystemEx(ui::Form& progressForm, std::string runtimeFolder, std::string targetRoot,
                         int32_t& installType, bool localRun, const std::string& controlAddress);

// Writes the control address into the staged connection files of the
// current staging folder.
void SetControlAddress(const std::string& controlAddress, int32_t installType);

// Queues the runtime file set; false when a step failed (it was reported).
bool CopyRTFilesToOP(const std::string& runtimeFolder, const std::string& stagingFolder,
                     int32_t installType);

}  // namespace zel
