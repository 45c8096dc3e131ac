/*
 * Checks that the icon indices handed out by the shell lookup are valid positions in the small
 * system image list and depend on a name's extension. The first test compares the lookups of one
 * object with each other and with the list's size. The second repeats them with a fresh object on
 * another thread, since both threads must number the icons alike for an index to be passed between
 * them.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <thread>

#include "app/ui/CUseShGetFileInfo.h"

namespace vanterra::test {
namespace {

TEST(UiShellIcons, IndicesComeFromTheSmallSystemList) {
    ui::CUseShGetFileInfo icons;
    const HIMAGELIST list = icons.GetSystemImageList();
    ASSERT_NE(list, nullptr);
    int width = 0, height = 0;
    ImageList_GetIconSize(list, &width, &height);
    EXPECT_EQ(width, GetSystemMetrics(SM_CXSMICON));

    const int folder = icons.GetFolderIconIndex();
    const int text = icons.GetFileIconIndex(L"notes.txt");
    EXPECT_GE(folder, 0);
    EXPECT_GE(text, 0);
    EXPECT_NE(folder, text) << "a folder and a file show different icons";
    EXPECT_GE(icons.GetFileIconIndex(L"plain"), 0) << "a name without an extension still gets an icon";
    EXPECT_LT(folder, ImageList_GetImageCount(list));
    EXPECT_LT(text, ImageList_GetImageCount(list));
    EXPECT_EQ(icons.GetFileIconIndex(L"OTHER.TXT"), text) << "by extension, case ignored";
    // The dot in dir.d belongs to the folder, so only the last part of the path may decide the
    // extension.
    EXPECT_EQ(icons.GetFileIconIndex(L"C:\\dir.d\\noext"), icons.GetFileIconIndex(L"plain"));
    EXPECT_EQ(icons.FolderIconIndex(), folder);
    EXPECT_EQ(icons.FileIconIndex(u"report.txt"), text);
}

TEST(UiShellIcons, AWorkerThreadGetsTheSameIndices) {
    ui::CUseShGetFileInfo icons;
    const int onPage = icons.GetFileIconIndex(L"a.exe");
    // Start values that are no icon index, so a worker that never assigned them fails the
    // comparisons.
    int onWorker = -2;
    int folderOnWorker = -2;
    std::thread worker([&] {
        ui::CUseShGetFileInfo fresh;
        onWorker = fresh.GetFileIconIndex(L"b.exe");
        folderOnWorker = fresh.FolderIconIndex();
    });
    // The join comes before the reads because these are plain ints that the worker writes.
    worker.join();
    EXPECT_EQ(onWorker, onPage);
    EXPECT_EQ(folderOnWorker, icons.GetFolderIconIndex());
}

}  // namespace
}  // namespace vanterra::test
