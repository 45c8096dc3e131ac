#pragma once
// Reading a signature settings file into the carving engine, for the default file and a
// user's file alike. Settings files are untrusted: a file is taken whole or not at all.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/ByteSource.h"
#include "engine/raw/RawSignatureSetting.h"

namespace vanterra {

class myJpg;

struct SettingsFileCheck {
    bool ok = false;
    // The first record that breaks a rule (its place in the file, from 0); -1 when the file
    // as a whole is wrong (too short, cut inside a record, promising records it lacks, or
    // more types than an engine serves).
    std::int64_t badRecord = -1;
    // The bad record breaks no other rule but has a start signature that blank space matches
    // (RawSettingFields.h): a file that looks sound, refused for what it would do to a carve.
    bool blankStart = false;
    std::vector<RawSignatureSetting> records;
};

// The records a settings file holds: the last record's index says how many are read from the
// start (so the last one begins within the first MiB), and every one of those keeps the rules
// (RawSettingFields.h), its start signature one that blank space does not match.
// `typesAlready` counts the types an engine holds before this file.
SettingsFileCheck ReadSettingsFile(const ByteSource& file, std::size_t typesAlready);

// Reads the file into `engine`; nothing is added unless the whole file is good.
SettingsFileCheck LoadSettingsInto(const ByteSource& file, myJpg& engine);

}  // namespace vanterra
