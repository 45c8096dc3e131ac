#include "engine/scan/SaveWalk.h"

#include <set>
#include <utility>

#include "engine/base/NumberText.h"
#include "engine/fs/ResultTreeSink.h"
#include "engine/scan/NameSanitizer.h"
#include "engine/scan/SaveNameSet.h"

namespace vanterra {
namespace {

std::vector<std::int64_t> ChildrenOf(const EntriesView& view, std::int64_t folder) {
    return folder == kNoEntryKey ? view.TopLevelKeys() : view.Children(folder);
}

enum class Role { Folder, File, Pass };

Role RoleOf(const EntriesView& view, std::int64_t key) {
    if (view.IsFolder(key)) return view.SkipOnSave(key) ? Role::Pass : Role::Folder;
    return view.IsFile(key) ? Role::File : Role::Pass;
}

SavedFile WriteFile(const EntriesView& view, std::int64_t key, OutputFolder& output, const std::u16string& outputPath,
                    std::u16string source, SaveNameSet& names) {
    SavedFile file;
    file.key = key;
    file.source = std::move(source);
    if (view.SkipOnSave(key)) {
        file.outcome = SavedFile::Outcome::Skipped;
        return file;
    }
    const std::u16string target = names.Claim(outputPath, SanitizeNameComponent(view.SaveName(key)));
    const DumpResult result = view.Extract(key, output, outputPath, target);
    file.written = result.path;
    file.bytes = result.bytesWritten;
    file.zeroBytes = result.zeroBytes;
    file.outcome = result.ok ? SavedFile::Outcome::Ok : SavedFile::Outcome::Failed;
    return file;
}

}  // namespace

std::int64_t CountFiles(const EntriesView& view, std::int64_t folder) {
    std::int64_t count = 0;
    std::set<std::int64_t> seen;
    std::vector<std::int64_t> stack{folder};
    while (!stack.empty()) {
        const std::int64_t current = stack.back();
        stack.pop_back();
        for (const std::int64_t child : ChildrenOf(view, current)) {
            if (!seen.insert(child).second) continue;
            switch (RoleOf(view, child)) {
            case Role::File: ++count; break;
            case Role::Folder: stack.push_back(child); break;
            case Role::Pass: break;
            }
        }
    }
    return count;
}

std::vector<SavedFile> SaveFolder(const EntriesView& view, std::int64_t folder, OutputFolder& output,
                                  const std::u16string& outputPath, const std::u16string& sourcePrefix,
                                  SaveProgress* progress) {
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
        const Role role = RoleOf(view, child);
        if (role == Role::Pass) continue;
        const std::u16string name = view.Name(child);
        if (role == Role::Folder) {
            std::u16string path = frame.path;
            const std::u16string saveName = view.SaveName(child);
            if (!saveName.empty()) {
                const std::u16string target = names.Claim(frame.path, SanitizeNameComponent(saveName));
                std::u16string made;
                if (!output.MakeFolder(frame.path, target, made)) continue;
                path = made;
            }
            Frame inner{view.Children(child), 0, std::move(path), frame.source + name + u"/"};
            stack.push_back(std::move(inner));
            continue;
        }
        ++counter;
        if (progress != nullptr) {
            SavedFile announce;
            announce.key = child;
            announce.source = frame.source + name;
            progress->BeforeFile(counter, announce);
        }
        files.push_back(WriteFile(view, child, output, frame.path, frame.source + name, names));
        if (progress != nullptr) progress->AfterFile(files.back());
    }
    return files;
}

SavedFile SaveFile(const EntriesView& view, std::int64_t key, OutputFolder& output, const std::u16string& outputPath,
                   const std::u16string& sourcePath) {
    SaveNameSet names;
    return WriteFile(view, key, output, outputPath, sourcePath, names);
}

std::u16string IncompleteFilesText(const std::vector<SavedFile>& files, std::size_t reportedPaths,
                                   char16_t separator) {
    std::int64_t count = 0;
    std::u16string paths;
    for (const SavedFile& file : files) {
        if (!file.Incomplete()) continue;
        if (static_cast<std::size_t>(count) < reportedPaths) {
            std::u16string path = file.source;
            for (char16_t& c : path)
                if (c == u'/') c = separator;
            paths += u"\n" + path;
        }
        ++count;
    }
    if (count == 0) return {};
    if (static_cast<std::size_t>(count) > reportedPaths) paths += u"\n...";
    return FormatText(
               u"%lld file(s) could not be saved completely (not written, or parts that could not be read were written as zeros):",
               {count}) +
           paths;
}

}  // namespace vanterra
