#pragma once
// How a scan ended, as data the scan page turns into its end steps: which steps run, in which
// order, with which boxes and texts. A parser returns one from every scan and rebuild, so the
// page has no branch per file system. Whatever the steps, the page is idle afterwards: the
// busy flag is cleared and, unless the outcome keeps them, the buttons that act on a running
// job are hidden.

#include <string>
#include <vector>

namespace vanterra {

enum class ScanResult {
    Done,               // the volume was read
    Stopped,            // the user's stop request ended it early; what was found is kept
    NotThisFileSystem,  // the volume does not carry the file system the parser reads
    Failed,             // the volume was recognised but could not be read, or a rebuild found
                        // nothing to show; `reason` says why
};

enum class BoxStyle {
    Titled,  // the application title as caption, the information icon, OK
    Plain,   // no caption and no icon, OK
};

struct EndStep {
    enum class Kind {
        Placeholders,  // top-level folders get their placeholder child
        ExpandRoot,    // the parser's root item is expanded
        RecycleNames,  // the recycle-bin pass renames what it can
        EnableBack,
        Box,           // a message box: `style`, `text`
        Status,        // the status line := `text`
        HideProgress,  // the progress bar is hidden
    };
    Kind kind = Kind::Status;
    BoxStyle style = BoxStyle::Titled;
    std::u16string text;

    friend bool operator==(const EndStep&, const EndStep&) = default;
};

// What a rebuild that found no entry to show says.
inline constexpr char16_t kNothingRebuiltText[] = u"No files or folders could be rebuilt with the chosen options.";

struct ScanOutcome {
    ScanResult result = ScanResult::Done;
    std::u16string reason;
    std::vector<EndStep> steps;
    // Pause, Resume and Stop stay shown after the steps (a refusal that leaves the page as the
    // scan found it); otherwise they are hidden.
    bool jobControlsStay = false;

    // The end most scans share: placeholders, the recycle-bin pass when the file system has
    // one, Back, the completion box, "Processing done..." and the progress bar hidden.
    static ScanOutcome CommonEnd(ScanResult result, bool recycleNames, BoxStyle style, std::u16string box,
                                 bool hideProgress = true);
    // The end of a rebuild that has nothing to show: Back, a box and the status line saying
    // why, the progress bar hidden; the tree keeps its root alone. Never called complete.
    static ScanOutcome NothingRebuilt(std::u16string reason = kNothingRebuiltText);
    ScanOutcome& Then(EndStep::Kind kind, std::u16string text = {}, BoxStyle style = BoxStyle::Titled);
};

}  // namespace vanterra
