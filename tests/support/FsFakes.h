#pragma once
// Recording fakes of the parser-facing interfaces: the result tree, the icon source and an
// output folder in memory.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/LocalTime.h"
#include "engine/base/OutputFolder.h"
#include "engine/fs/EntriesView.h"
#include "engine/fs/IconSource.h"
#include "engine/fs/ResultTreeSink.h"
#include "tests/support/Md5.h"

namespace vanterra::test {

struct TreeCall {
    std::string what;  // "insert", "expand", "text" or "deleteAll"
    TreeItem parent = kNoTreeItem;
    std::u16string text;
    int image = 0;
    std::int64_t key = 0;
    bool red = false;
    TreeItem item = kNoTreeItem;
};

class RecordingTree final : public ResultTreeSink {
public:
    TreeItem InsertItem(TreeItem parent, std::u16string_view text, int image, std::int64_t key, bool red) override {
        calls.push_back({"insert", parent, std::u16string(text), image, key, red, ++m_next});
        return m_next;
    }
    void Expand(TreeItem item) override { calls.push_back({"expand", kNoTreeItem, u"", 0, 0, false, item}); }
    void SetItemText(TreeItem item, std::u16string_view text) override {
        calls.push_back({"text", kNoTreeItem, std::u16string(text), 0, 0, false, item});
    }
    void DeleteAll() override { calls.push_back({"deleteAll", kNoTreeItem, u"", 0, 0, false, 0}); }
    std::vector<TreeCall> calls;

private:
    TreeItem m_next = 0;
};

// Folder icon 1; files 10 + the length of their extension, 2 without one.
class FakeIcons final : public IconSource {
public:
    int FolderIconIndex() override { return 1; }
    int FileIconIndex(std::u16string_view name) override {
        const auto dot = name.rfind(u'.');
        return dot == std::u16string_view::npos ? 2 : 10 + static_cast<int>(name.size() - dot - 1);
    }
};

// A zone a fixed number of seconds ahead of UTC (behind when negative), all year.
class FixedOffsetTime : public LocalTime {
public:
    explicit FixedOffsetTime(std::int64_t seconds) : m_offset(seconds * static_cast<std::int64_t>(kTicksPerSecond)) {}
    bool ToLocal(FileTime utc, CivilTime& local) const override {
        return FileTimeToCivil(utc + static_cast<FileTime>(m_offset), local);
    }
    bool ToUtc(const CivilTime& local, FileTime& utc) const override {
        FileTime ticks = 0;
        if (!CivilToFileTime(local, ticks) || (m_offset > 0 && ticks < static_cast<FileTime>(m_offset))) return false;
        utc = ticks - static_cast<FileTime>(m_offset);
        return true;
    }

private:
    std::int64_t m_offset;  // ticks
};

class UtcTime final : public FixedOffsetTime {
public:
    UtcTime() : FixedOffsetTime(0) {}
};

class MemoryOutputFolder final : public OutputFolder {
public:
    struct File {
        std::vector<std::uint8_t> bytes;
        FileTimes times;
        bool closed = false;
    };
    class Out final : public OutputFile {
    public:
        Out(MemoryOutputFolder& folder, File& f, bool failing) : m_folder(folder), m_file(f), m_failing(failing) {}
        bool Write(const void* data, std::size_t count) override {
            if (m_failing) return false;
            // A full disk takes what room is left, then refuses the rest.
            const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_folder.room));
            const auto* p = static_cast<const std::uint8_t*>(data);
            m_file.bytes.insert(m_file.bytes.end(), p, p + taken);
            m_folder.room -= taken;
            m_diskFull = taken < count;
            return !m_diskFull;
        }
        bool SetTimes(const FileTimes& times) override {
            m_file.times = times;
            return true;
        }
        bool Close() override {
            m_file.closed = true;
            return true;
        }
        bool DiskFull() const override { return m_diskFull; }

    private:
        MemoryOutputFolder& m_folder;
        File& m_file;
        bool m_failing;
        bool m_diskFull = false;
    };
    // Paths here always use "/", whatever the system's separator.
    static std::u16string Join(const std::u16string& parent, std::u16string_view name) {
        return parent + u"/" + std::u16string(name);
    }
    bool MakeFolder(const std::u16string& parent, std::u16string_view name, std::u16string& made) override {
        made = Join(parent, name);
        return true;
    }
    std::unique_ptr<OutputFile> MakeFile(const std::u16string& parent, std::u16string_view name,
                                         std::u16string& made) override {
        if (!IsPlainNameComponent(name)) return nullptr;
        made = Join(parent, name);
        files[made] = File{};
        return std::make_unique<Out>(*this, files[made], failing.count(made) != 0);
    }
    bool Exists(const std::u16string& parent, std::u16string_view name) override {
        return files.count(Join(parent, name)) != 0;
    }
    std::map<std::u16string, File> files;
    // Bytes the folder's disk takes before it is full.
    std::uint64_t room = UINT64_MAX;
    // Files (by the path made) whose writes fail, for another reason than room.
    std::set<std::u16string> failing;
};

// The MD5 of the bytes the view writes for `key` (as sleuthkit's icat digests are given), or
// "failed" when it writes no file.
inline std::string ExtractedMd5(const EntriesView& view, std::int64_t key) {
    MemoryOutputFolder out;
    const DumpResult r = view.Extract(key, out, u"o", u"f");
    if (!r.ok || out.files.empty()) return "failed";
    return Md5::Of(out.files.begin()->second.bytes);
}

}  // namespace vanterra::test
