// The hash of file contents that a delivery's manifest records: SHA-256,
// from the platform's own hash service where it has one (CryptoAPI on
// Windows 2000 and later), else from the program's own code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zel::hash {

// SHA-256 of the file's content as 64 lower-case hexadecimal digits, and
// the number of bytes read. False when the file cannot be read.
bool FileSha256(const std::string& path, std::string& digest, uint64_t& size);
// The same for bytes in memory.
std::string Sha256Of(const void* data, size_t size);
// Which implementation answers ("CryptoAPI", "own code", "own code, SHA
// extensions"): the tests and the benchmark name it.
std::string Sha256Source();

}  // namespace zel::hash
