// The visualisation runtime's data object (HMI.clsLumiq): reads of PLC
// values by address text. On Windows the registered component; in a world,
// the values of plc.ini beside world.ini ([ReadData] <address>=<value>).
#pragma once
#include <cstdint>
#include <string>

namespace zel::plc {

// False when the object cannot be created or the read fails.
bool ReadData(const std::string& address, int32_t& value);

}  // namespace zel::plc
