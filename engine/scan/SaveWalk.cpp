#include "engine/scan/SaveWalk.h"

#include <set>
#include <utility>

#include "engine/fs/ResultTreeSink.h"
#include "engine/scan/NameSanitizer.h"
#include "engine/scan/SaveNameSet.h"

namespace vanterra {
namespace {

std::vector<std::int64_t> ChildrenOf(const EntriesView& view, std::int64_t folder) {
    return folder == kNoEntryKey ? view.TopLevelKeys() : view.Children(folder);
}

SavedFile WriteFile(const EntriesView& view, std::int64_t key, OutputFolder& output, const std::u16string& outputPath,
                    std::u16string source, SaveNameSet& names) {
    SavedFile file;
    file.key = key;
    file.source = std::move(source);
    const std::u16string name = view.Name(key);
    if (name == u"$BadClus") {
        file.outcome = SavedFile::Outcome::Skipped;
        return file;
    }
    const std::u16string target = names.Claim(outputPath, SanitizeNameComponent(name));
    const DumpResult result = view.Extract(key, output, outputPath, target);
    file.written = result.path;
    file.bytes = result.bytesWritten;
    file.zeroBytes = result.zeroBytes;
    file.outcome = result.ok ? SavedFile::Outcome::Ok : SavedFile::Outcome::Failed;
    return file;
}

}  // namespace

std::int64_t CountNtfsFiles(const EntriesView& view, std::int64_t folder) {
    std::int64_t count = 0;
    std::set<std::int64_t> seen;
    std::vector<std::int64_t> stack{folder};
    while (!stack.empty()) {
        const std::int64_t current = stack.back();
        stack.pop_back();
        for (const std::int64_t child : ChildrenOf(view, current)) {
            if (!seen.insert(child).second) continue;
            if (!view.IsFolder(child))
                ++count;
            else if (view.Name(child) != u".")
                stack.push_back(child);
        }
    }
    return count;
}

std::vector<SavedFile> SaveNtfsFolder(const EntriesView& view, std::int64_t folder, OutputFolder& output,
                                      const std::u16string& outputPath, const std::u16string& sourcePrefix,
                                      const std::function<void(std::int64_t, const SavedFile&)>& onFile) {
    std::vector<SavedFile> files;
    SaveNameSet names;
    std::set<std::int64_t> seen;
    std::int64_t counter = 0;
    struct Frame {
        std::vector<std::int64_t> children;
        std::size_t next = 0;
        std::u16string path;    // output folder of this level
        std::u16string source;  // source path of this level, ending in "/"
    };
    std::vector<Frame> stack;
    stack.push_back({ChildrenOf(view, folder), 0, outputPath, sourcePrefix});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.children.size()) {
            stack.pop_back();
            continue;
        }
        const std::int64_t child = frame.children[frame.next++];
        if (!seen.insert(child).second) continue;
        const std::u16string name = view.Name(child);
        if (view.IsFolder(child)) {
            if (name == u".") continue;
            std::u16string path = frame.path;
            if (!name.empty()) {
                const std::u16string target = names.Claim(frame.path, SanitizeNameComponent(name));
                std::u16string made;
                if (!output.MakeFolder(frame.path, target, made)) continue;
                path = made;
            }
            Frame inner{view.Children(child), 0, std::move(path), frame.source + name + u"/"};
            stack.push_back(std::move(inner));
            continue;
        }
        ++counter;
        SavedFile announce;
        announce.key = child;
        announce.source = frame.source + name;
        if (onFile) onFile(counter, announce);
        files.push_back(WriteFile(view, child, output, frame.path, frame.source + name, names));
    }
    return files;
}

SavedFile SaveNtfsFile(const EntriesView& view, std::int64_t key, OutputFolder& output, const std::u16string& outputPath,
                       const std::u16string& sourcePath) {
    SaveNameSet names;
    return WriteFile(view, key, output, outputPath, sourcePath, names);
}

}  // namespace vanterra
