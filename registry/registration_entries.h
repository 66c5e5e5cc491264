// The registry records of an installed runtime: the install information
// below the CNC product key, the product registration and the product line
// of the shared base product (all below HKEY_LOCAL_MACHINE).
#pragma once
#include <string>

namespace zel {

// "6.3.2.15" gives "06.03.02.15", "6.3.2.4" gives "06.03.02.04",
// "6.10.2.15" gives "06.10.02.15", "" gives "000": every part of one
// character gets a leading "0".
std::string TwoDigitVersion(const std::string& version);

// The 19 language codes of the install information, in their order.
extern const char* const kInstallLanguages[19];

// Install information for the runtime of the given version text (the raw
// file version of f:\oem\panmain.exe); the previous entry goes first.
void WriteInstallInformation(const std::string& version);
// Product registration entry of the runtime installed at path.
void SetzenRegistryKAVRO(const std::string& path, const std::string& version);
// The product line ("QZ" or "FV"); written only when the shared base
// product's key exists.
void SetzenRegistryLine(const std::string& line);

}  // namespace zel
