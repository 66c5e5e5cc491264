// Windows' own message texts, so both builds report the same descriptions.
#include <string>

#include "platform/errors.h"

namespace zel {

namespace {

// One table entry: an error code and the fixed text that ErrorText returns for it.
struct Message {
  // ErrorText matches this code exactly; no code appears twice in kMessages, so the first match is
  // the only one.
  uint32_t code;
  // Each text is a string literal, so it lives for the whole program; ErrorText copies it into the
  // std::string it returns.
  const char* text;
};

// Entries are listed in ascending code order, but ErrorText scans the whole table and does not
// depend on that order, so a new entry can go anywhere. A code that is not listed, such as 7, gets
// the generic text.
const Message kMessages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough storage is available to process this command."},
    {13, "The data is invalid."},
    {15, "The system cannot find the drive specified."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33,
     "The process cannot access the file because another process has locked a portion of the "
     "file."},
    {38, "Reached the end of the file."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {67, "The network name cannot be found."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {145, "The directory is not empty."},
    {161, "The specified path is invalid."},
    {183, "Cannot create a file when that file already exists."},
    {203, "The system could not find the environment option that was entered."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1314, "A required privilege is not held by the client."},
    {1813, "The specified resource type cannot be found in the image file."},
    {1814, "The specified resource name cannot be found in the image file."},
};

}  // namespace

// Gives the listed text for a known code and a generic one otherwise, so the result is never
// empty.
std::string ErrorText(uint32_t code) {
  // A linear scan; the table is short and lookups only happen when an error is reported.
  for (const Message& m : kMessages)
    if (m.code == code) return m.text;
  // Example: ErrorText(7) finds no entry and returns "Error 7", with the code written in decimal.
  return "Error " + std::to_string(code);  // as FormatMessage gives none
}

}  // namespace zel
