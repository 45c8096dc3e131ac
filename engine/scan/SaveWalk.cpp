/*
 * Saves a folder tree by walking it on an explicit stack, giving each file its output name before
 * any of its data is written. Walk is the shared core: it sorts entries by role, makes the
 * folders, has NameFile claim names from one SaveNameSet, and leaves the data to WriteFile. With
 * several writers it only collects jobs, and WriteAll extracts them after the walk has ended.
 * CountFiles follows the same roles without writing. IncompleteFiles takes finished results and
 * turns those not whole into a report text.
 */
#include "engine/scan/SaveWalk.h"

#include <atomic>
#include <set>
#include <thread>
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

// A folder to skip is passed over, so the walk never enters it. A file to skip keeps the role
// File, because it still has to be counted and get a result.
Role RoleOf(const EntriesView& view, std::int64_t key) {
    if (view.IsFolder(key)) return view.SkipOnSave(key) ? Role::Pass : Role::Folder;
    return view.IsFile(key) ? Role::File : Role::Pass;
}

// A file the walk has met and named: its name is claimed in walk order, so the names come out
// the same whenever and on whichever thread the file is written.
struct FileJob {
    SavedFile file;
    std::u16string folder;  // the output folder it goes into
    std::u16string target;  // its name there
};

FileJob NameFile(const EntriesView& view, std::int64_t key, const std::u16string& outputPath, std::u16string source,
                 SaveNameSet& names) {
    FileJob job;
    job.file.key = key;
    job.file.source = std::move(source);
    job.folder = outputPath;
    // A skipped file claims no name, so it cannot push a later file of the same name to " (1)".
    if (view.SkipOnSave(key))
        job.file.outcome = SavedFile::Outcome::Skipped;
    else
        job.target = names.Claim(outputPath, SanitizeNameComponent(view.SaveName(key)));
    return job;
}

SavedFile WriteFile(const EntriesView& view, OutputFolder& output, FileJob job) {
    if (job.file.outcome == SavedFile::Outcome::Skipped) return std::move(job.file);
    const DumpResult result = view.Extract(job.file.key, output, job.folder, job.target);
    job.file.written = result.path;
    job.file.bytes = result.bytesWritten;
    job.file.zeroBytes = result.zeroBytes;
    job.file.missingBytes = result.missingBytes;
    job.file.overwritten = result.overwritten;
    // Ok here says only that the extraction succeeded; zeroed or missing bytes still make the file
    // Incomplete().
    job.file.outcome = result.ok ? SavedFile::Outcome::Ok : SavedFile::Outcome::Failed;
    return std::move(job.file);
}

// Writes the named files on `writers` threads, each result in its job's place.
void WriteAll(const EntriesView& view, OutputFolder& output, std::vector<FileJob>& jobs, unsigned writers,
              std::vector<SavedFile>& files) {
    // Sized before a thread starts, so elements never move while others write to them. Each index
    // is handed out once by `next`, so no two threads touch the same job or result and no lock is
    // needed.
    files.resize(jobs.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) files[i] = WriteFile(view, output, std::move(jobs[i]));
    };
    std::vector<std::thread> threads;
    // The calling thread is one of the writers: with `writers` 4, three threads are started and
    // work() below is the fourth.
    for (unsigned t = 1; t < writers; ++t) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
}

}  // namespace

std::int64_t CountFiles(const EntriesView& view, std::int64_t folder) {
    std::int64_t count = 0;
    // An entry linked twice counts once, and a loop of links ends. A link back to `folder` itself
    // adds nothing, since its children are already in the set.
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

namespace {

// The walk of SaveFolder. With `files` null each result goes only to `progress`.
std::int64_t Walk(const EntriesView& view, std::int64_t folder, OutputFolder& output, const std::u16string& outputPath,
                  const std::u16string& sourcePrefix, SaveProgress* progress, unsigned writers,
                  std::vector<SavedFile>* files) {
    // Progress is told on the calling thread, file by file: it needs one writer.
    if (progress != nullptr || writers < 1 || files == nullptr) writers = 1;
    std::vector<FileJob> jobs;
    SaveNameSet names;
    std::set<std::int64_t> seen;
    std::int64_t counter = 0;
    // Decides the number BeforeFile gets: the first file is announced as 0 when the view counts
    // after writing, otherwise as 1.
    const bool countedAfter = view.CountedAfterWriting();
    struct Frame {
        std::vector<std::int64_t> children;
        std::size_t next = 0;
        std::u16string path;    // output folder of this level
        std::u16string source;  // source path of this level, ending in "/"
    };
    std::vector<Frame> stack;
    stack.push_back({ChildrenOf(view, folder), 0, outputPath, sourcePrefix});
    while (!stack.empty()) {
        // This reference dies when the stack grows or shrinks, so the path is moved out before the
        // pop and the inner frame is built before the push.
        Frame& frame = stack.back();
        if (frame.next >= frame.children.size()) {
            // A folder saved under no name of its own writes into its parent's output folder.
            const std::u16string done = std::move(frame.path);
            stack.pop_back();
            // While the parent still writes to the same output folder its names must stay claimed,
            // or a later file there could be given a name already used.
            if (stack.empty() || stack.back().path != done) names.Release(done);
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
            // The source path takes the entry's own name, not the sanitised one: "ROOT/" and a
            // folder "a" give "ROOT/a/", even when the folder has no output folder of its own.
            Frame inner{view.Children(child), 0, std::move(path), frame.source + name + u"/"};
            stack.push_back(std::move(inner));
            continue;
        }
        if (!countedAfter) ++counter;
        if (progress != nullptr) {
            SavedFile announce;
            announce.key = child;
            announce.source = frame.source + name;
            progress->BeforeFile(counter, announce);
        }
        FileJob job = NameFile(view, child, frame.path, frame.source + name, names);
        // The name is already claimed and held in the job, so the write can wait, even past the
        // release of this folder's names.
        if (writers > 1) {
            jobs.push_back(std::move(job));
            continue;
        }
        SavedFile written = WriteFile(view, output, std::move(job));
        if (countedAfter) ++counter;
        // Progress must see the result before the next line moves it away.
        if (progress != nullptr) progress->AfterFile(written);
        if (files != nullptr) files->push_back(std::move(written));
    }
    if (writers > 1) {
        WriteAll(view, output, jobs, writers, *files);
        // Nobody is told of single files in this mode, so they can be counted in one step.
        if (countedAfter) counter += static_cast<std::int64_t>(jobs.size());
    }
    return counter;
}

}  // namespace

std::vector<SavedFile> SaveFolder(const EntriesView& view, std::int64_t folder, OutputFolder& output,
                                  const std::u16string& outputPath, const std::u16string& sourcePrefix,
                                  SaveProgress* progress, unsigned writers) {
    std::vector<SavedFile> files;
    Walk(view, folder, output, outputPath, sourcePrefix, progress, writers, &files);
    return files;
}

std::int64_t SaveFolderFileByFile(const EntriesView& view, std::int64_t folder, OutputFolder& output,
                                  const std::u16string& outputPath, const std::u16string& sourcePrefix,
                                  SaveProgress& progress) {
    return Walk(view, folder, output, outputPath, sourcePrefix, &progress, 1, nullptr);
}

SavedFile SaveFile(const EntriesView& view, std::int64_t key, OutputFolder& output, const std::u16string& outputPath,
                   const std::u16string& sourcePath) {
    SaveNameSet names;
    // The name set is new and empty, so the file gets its sanitised name without a number,
    // whatever was saved before.
    return WriteFile(view, output, NameFile(view, key, outputPath, sourcePath, names));
}

void IncompleteFiles::Add(const SavedFile& file) {
    if (!file.Incomplete()) return;
    // Paths stop at the limit while the count goes on, so memory stays bounded. Both lists grow
    // together: Text reads them by one index.
    if (m_paths.size() < m_reportedPaths) {
        m_paths.push_back(file.source);
        m_overwritten.push_back(file.overwritten);
    }
    ++m_count;
}

std::u16string IncompleteFiles::Text(char16_t separator, std::u16string_view lead) const {
    if (m_count == 0) return {};
    std::u16string paths;
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
        std::u16string path = m_paths[i];
        for (char16_t& c : path)
            if (c == u'/') c = separator;
        paths += u"\n" + path;
        if (m_overwritten[i]) paths += u"  (overwritten by another file: written empty)";
    }
    // With a limit of 10 and 12 incomplete files, ten paths are listed and "..." follows; with
    // exactly 10 it does not.
    if (static_cast<std::size_t>(m_count) > m_reportedPaths) paths += u"\n...";
    return std::u16string(lead) +
           FormatText(u"%lld file(s) could not be saved completely (not written, shorter than their recorded size, "
                      u"overwritten, or parts that could not be read were written as zeros):",
                      {m_count}) +
           paths;
}

}  // namespace vanterra
