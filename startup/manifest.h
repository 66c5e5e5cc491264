// The delivery manifest: every transfer that stages a job writes, just
// before the job file, the relative path, size and SHA-256 of each file it
// staged, so that the panel can tell a complete delivery from one that a
// failing disk, a second transfer or a hand changed meanwhile. A panel that
// knows nothing of it never copies it: no job takes files from the staging
// folder's own level by pattern.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

// Its name in the staging folder.
inline constexpr char kManifestFile[] = "delivery.sha256";
// Key of the job file (section GLOBAL) by which a transfer says that it
// wrote the manifest ("1"): without the manifest such a job is refused.
inline constexpr char kManifestWrittenKey[] = "ManifestWritten";

struct ManifestEntry {
  std::string path;  // relative to the staging folder, backslashes
  uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

// Whether a relative path is one the manifest leaves out: the job file, the
// project's own job file (consumed by the job file's write) and the
// manifest itself.
bool OutsideManifest(const std::string& relativePath);

// The files below the staging folder (ending in a backslash) with their
// sizes and digests, without those left out, in path order (without regard
// to case). False when a folder cannot be listed, or when a file cannot be
// read (its entry then has no digest, and unreadable is set).
bool HashStagedFiles(const std::string& staging, std::vector<ManifestEntry>& files, bool& unreadable);

// Hashes every staged file and writes the manifest; false (with the error)
// when a file cannot be read or the manifest cannot be written.
bool WriteDeliveryManifest(const std::string& staging);

// The manifest's text for entries (one line each: digest, blank, size,
// blank, path; CR LF), and back. ParseManifest gives the number of the first
// line it cannot read (1-based), 0 when all are read.
std::string FormatManifest(const std::vector<ManifestEntry>& entries);
int ParseManifest(const std::string& text, std::vector<ManifestEntry>& entries);

}  // namespace zel
