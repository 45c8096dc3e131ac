#pragma once
// Recording fakes of the parser-facing interfaces: the result tree, the icon source and an
// output folder in memory.

#include <cstdint>
#include <map>
#include <memory>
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
        explicit Out(File& f) : m_file(f) {}
        bool Write(const void* data, std::size_t count) override {
            const auto* p = static_cast<const std::uint8_t*>(data);
            m_file.bytes.insert(m_file.bytes.end(), p, p + count);
            return true;
        }
        bool SetTimes(const FileTimes& times) override {
            m_file.times = times;
            return true;
        }
        bool Close() override {
            m_file.closed = true;
            return true;
        }

    private:
        File& m_file;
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
        return std::make_unique<Out>(files[made]);
    }
    bool Exists(const std::u16string& parent, std::u16string_view name) override {
        return files.count(Join(parent, name)) != 0;
    }
    std::map<std::u16string, File> files;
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
