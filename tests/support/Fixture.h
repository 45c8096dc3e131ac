#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vanterra::test {

// Path of `file` inside the unpacked archive tests/fixtures/<family>/<archive>.tar.xz
// (tests/fixtures/README.md lists the archives and their files).
//
// With VANTERRA_FIXTURES set, the archives were unpacked beforehand by
// tests/fixtures/unpack.sh and the path is $VANTERRA_FIXTURES/<family>/<archive>/<file>;
// that is the only way under Wine. Otherwise the archive is unpacked natively (xz and tar)
// once per process into a temporary folder that is removed at exit.
// Throws std::runtime_error when the archive cannot be unpacked or holds no such file.
std::string FixturePath(const std::string& family, const std::string& archive,
                        const std::string& file);

// The whole content of a file, read at once (an image of many MiB is read in one call, not a
// byte at a time); empty when the file cannot be opened.
std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path);

// FileBytes of FixturePath(family, archive, file).
std::vector<std::uint8_t> FixtureBytes(const std::string& family, const std::string& archive,
                                       const std::string& file);

// The whole text of tests/fixtures/<family>/<name>, an expected file such as "mbr.expected"
// ($VANTERRA_FIXTURES/<family>/<name> when that is set). Throws when it cannot be read.
std::string FixtureText(const std::string& family, const std::string& name);

// The rows of an expected file whose first field is `kind`, split at tabs, without the kind:
// FixtureRows("disk", "mbr.expected", "marker") gives {{"4194303"}, {"12582911"}}.
std::vector<std::vector<std::string>> FixtureRows(const std::string& family,
                                                  const std::string& name,
                                                  const std::string& kind);

// The 512 bytes the fixture scripts write into a marker sector: 32 records of 16 ASCII bytes,
// record i being "VT", the sector number in 10 decimal digits, ":", i in 2 digits and "\n".
std::string MarkerSector(std::uint64_t sector);

}  // namespace vanterra::test
