// The image page: what Browse and the VHD/VDI choices record and show, and Next's checks.

#include <gtest/gtest.h>

#include "app/res/ImagePageIds.h"
#include "app/wizard/DriveParsingModes.h"
#include "engine/disk/ImageSignature.h"
#include "tests/ui/support/PageHarness.h"

namespace vanterra::test {
namespace {

using wizard::VhdInputDialog;

class PageImage : public ::testing::Test {
protected:
    PageHarness run;
    VhdInputDialog* page = nullptr;
    HWND hwnd = nullptr;

    void SetUp() override {
        page = &run.OpenImagePage();
        hwnd = page->Handle();
    }
    std::wstring Text(int id) const { return PageHarness::Text(hwnd, id); }
    bool Shown(int id) const { return PageHarness::Shown(hwnd, id); }
};

TEST_F(PageImage, OpensWithDynamicDiskAndNothingChosen) {
    EXPECT_TRUE(PageHarness::Checked(hwnd, IDC_IMAGE_DYNAMIC_DISK));
    EXPECT_FALSE(PageHarness::Checked(hwnd, IDC_IMAGE_FIXED_DISK));
    EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_IMAGE_NEXT));
    EXPECT_TRUE(PageHarness::Enabled(hwnd, IDC_IMAGE_BROWSE));
    EXPECT_FALSE(Shown(IDC_IMAGE_SIZE));
    EXPECT_FALSE(Shown(IDC_IMAGE_VERSION));
    EXPECT_EQ(page->m_nImageKind, ImageKind::None);
    EXPECT_EQ(page->Choice().m_strExtentType, u"SPARSE");
}

TEST_F(PageImage, BrowseShowsTheSparseVmdkInformation) {
    run.Browse(WideFixture("parts", "info", "q20g.vmdk"));
    ASSERT_EQ(run.files.requests.size(), 1u);
    // A real filter list, VMDK first, with VHD, VDI and all files.
    ASSERT_EQ(run.files.requests[0].filters.size(), 4u);
    EXPECT_EQ(run.files.requests[0].filters[0].second, L"*.vmdk");
    EXPECT_EQ(run.files.requests[0].filters[3].second, L"*.*");

    EXPECT_EQ(page->m_nImageKind, ImageKind::Vmdk);
    EXPECT_EQ(run.app.m_nImagePageId, 142);
    EXPECT_TRUE(PageHarness::Enabled(hwnd, IDC_IMAGE_NEXT));
    EXPECT_TRUE(Shown(IDC_IMAGE_SIZE));
    EXPECT_TRUE(Shown(IDC_IMAGE_CYLINDERS));
    EXPECT_EQ(Text(IDC_IMAGE_SIZE), L"20480");
    EXPECT_EQ(Text(IDC_IMAGE_CYLINDERS), L"41610");
    EXPECT_EQ(Text(IDC_IMAGE_HEADS), L"16");
    EXPECT_EQ(Text(IDC_IMAGE_SECTORS), L"63");
    EXPECT_EQ(Text(IDC_IMAGE_VERSION).substr(0, 1), L"1");
    EXPECT_TRUE(run.prompts.boxes.empty());

    const ImageChoice choice = page->Choice();
    EXPECT_EQ(choice.m_nExactSectors, 41943040u);
    EXPECT_EQ(choice.m_strSizeText, u"20480");
}

TEST_F(PageImage, AFileWithoutInformationLeavesNoStaleSize) {
    run.Browse(WideFixture("parts", "info", "q20g.vmdk"));
    ASSERT_EQ(Text(IDC_IMAGE_SIZE), L"20480");
    // A monolithicFlat descriptor has no sparse header: nothing of the last image stays.
    run.Browse(WideFixture("parts", "disk", "flat.vmdk"));
    EXPECT_EQ(Text(IDC_IMAGE_SIZE), L"");
    EXPECT_EQ(Text(IDC_IMAGE_CYLINDERS), L"");
    const ImageChoice choice = page->Choice();
    EXPECT_EQ(choice.m_strSizeText, u"");
    EXPECT_EQ(choice.m_nExactSectors, 0u);
    // Without information shown the size is not required.
    PageHarness::Click(hwnd, IDC_IMAGE_NEXT);
    EXPECT_TRUE(run.prompts.boxes.empty() ||
                run.prompts.boxes.back().text == L"Make sure you have sufficient disk space at saving location of Image File");
}

TEST_F(PageImage, NextRefusesWhatIsMissing) {
    run.Browse(WideFixture("parts", "info", "q20g.vmdk"));
    // Information shown and the size emptied by hand.
    PageHarness::SetText(hwnd, IDC_IMAGE_SIZE, L"");
    PageHarness::Click(hwnd, IDC_IMAGE_NEXT);
    ASSERT_EQ(run.prompts.boxes.size(), 1u);
    EXPECT_EQ(run.prompts.boxes[0].kind, FakePrompts::Kind::Exclamation);
    EXPECT_EQ(run.prompts.boxes[0].text, L"Hard disk Size cannot be left blank.");
    EXPECT_TRUE(IsWindowVisible(hwnd));

    // An emptied path edit.
    PageHarness::SetText(hwnd, IDC_IMAGE_PATH, L"");
    PageHarness::Click(hwnd, IDC_IMAGE_NEXT);
    ASSERT_EQ(run.prompts.boxes.size(), 2u);
    EXPECT_EQ(run.prompts.boxes[1].kind, FakePrompts::Kind::Information);
    EXPECT_EQ(run.prompts.boxes[1].text, L"Please browse vmdk File ");
}

TEST_F(PageImage, NextWithATypedPathNeverBrowsed) {
    PageHarness::SetText(hwnd, IDC_IMAGE_PATH, L"C:\\typed.vmdk");
    EnableWindow(GetDlgItem(hwnd, IDC_IMAGE_NEXT), TRUE);  // as after an earlier Browse
    PageHarness::Click(hwnd, IDC_IMAGE_NEXT);
    ASSERT_EQ(run.prompts.boxes.size(), 1u);
    EXPECT_EQ(run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
    EXPECT_EQ(run.prompts.boxes[0].text, L"nothing selected...");
}

TEST_F(PageImage, VhdAndVdiChoicesSetTheirKindOnlyWithAFile) {
    run.Browse(WideFixture("parts", "disk", "parts.vmdk"));
    ASSERT_EQ(page->m_nImageKind, ImageKind::Vmdk);
    // The VHD command cancelled: the VMDK stays readable as a VMDK.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_IMAGE_OPEN_VHD, BN_CLICKED), 0);
    EXPECT_EQ(page->m_nImageKind, ImageKind::Vmdk);

    // Browse under the VHD filter runs the VHD command's steps.
    run.Browse(WideFixture("parts", "disk", "parts.vhd"), 2);
    EXPECT_EQ(page->m_nImageKind, ImageKind::Vhd);
    EXPECT_EQ(Text(IDC_IMAGE_SIZE_UNIT), L"300 MB");
    EXPECT_TRUE(Shown(IDC_IMAGE_SIZE_UNIT));
    EXPECT_FALSE(Shown(IDC_IMAGE_SIZE));

    run.files.choices.push_back(ui::IFilePicker::Choice{WideFixture("parts", "disk", "parts.vdi"), 3});
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_IMAGE_OPEN_VDI, BN_CLICKED), 0);
    EXPECT_EQ(page->m_nImageKind, ImageKind::Vdi);
    EXPECT_EQ(Text(IDC_IMAGE_SIZE_UNIT), L"300 MB");

    // A VMDK under the VHD command is read as the VMDK it is, and said.
    run.files.choices.push_back(ui::IFilePicker::Choice{WideFixture("parts", "disk", "parts.vmdk"), 2});
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_IMAGE_OPEN_VHD, BN_CLICKED), 0);
    ASSERT_FALSE(run.prompts.boxes.empty());
    EXPECT_EQ(run.prompts.boxes.back().text,
              L"The file is a sparse VMDK, not a VHD image as chosen: it is read as a sparse VMDK.");
    EXPECT_EQ(page->m_nImageKind, ImageKind::Vmdk);
}

// The kind comes from the file, not from the Open dialog's filter: a VHD or VDI chosen under the
// VMDK filter (a path typed there) is read as what it is, its information shown, and the later
// pages build its own reader.
TEST(PageImageKinds, AVhdOrVdiUnderTheVmdkFilterIsReadAsWhatItIs) {
    const struct {
        const char* file;
        ImageKind kind;
        const wchar_t* notice;
    } cases[] = {
        {"kinds.vhd", ImageKind::Vhd, L"The file is a VHD image, not a sparse VMDK as chosen: it is read as a VHD image."},
        {"kinds.vdi", ImageKind::Vdi, L"The file is a VDI image, not a sparse VMDK as chosen: it is read as a VDI image."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PageHarness fresh;
        VhdInputDialog& image = fresh.OpenImagePage();
        fresh.Browse(WideFixture("disk", "kinds", c.file), 1);
        ASSERT_EQ(fresh.prompts.boxes.size(), 1u);
        EXPECT_EQ(fresh.prompts.boxes[0].kind, FakePrompts::Kind::Information);
        EXPECT_EQ(fresh.prompts.boxes[0].text, c.notice);
        EXPECT_EQ(image.m_nImageKind, c.kind);
        EXPECT_EQ(PageHarness::Text(image.Handle(), IDC_IMAGE_SIZE_UNIT), L"8 MB");
        EXPECT_TRUE(PageHarness::Shown(image.Handle(), IDC_IMAGE_SIZE_UNIT));
        EXPECT_FALSE(PageHarness::Shown(image.Handle(), IDC_IMAGE_SIZE));

        // Next says nothing more and hands on the kind read.
        PageHarness::Click(image.Handle(), IDC_IMAGE_NEXT);
        EXPECT_EQ(fresh.prompts.Count(c.notice), 1);
        ASSERT_NE(PageHarness::Visible<wizard::DriveParsingModes>(), nullptr);
        EXPECT_EQ(fresh.app.m_imageChoice.m_nImageKind, c.kind);
    }
}

// A file that is no disk image is named so, and Next builds nothing from it; only Fixed Disk
// (the flat reading, chosen by the user) takes a file without any image header.
TEST_F(PageImage, AFileThatIsNoDiskImageIsNamedSo) {
    const std::wstring notImage(kNotDiskImageText.begin(), kNotDiskImageText.end());
    const std::wstring tooSmall(kTooSmallForDiskText.begin(), kTooSmallForDiskText.end());
    const struct {
        const char* file;
        const std::wstring& text;
    } cases[] = {{"text.vmdk", notImage}, {"tiny.vmdk", tooSmall}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::size_t before = run.prompts.boxes.size();
        run.Browse(WideFixture("disk", "kinds", c.file));
        ASSERT_EQ(run.prompts.boxes.size(), before + 1);
        EXPECT_EQ(run.prompts.boxes.back().text, c.text);
        EXPECT_FALSE(Shown(IDC_IMAGE_SIZE));
        EXPECT_FALSE(Shown(IDC_IMAGE_VERSION));
        EXPECT_EQ(Text(IDC_IMAGE_SIZE), L"");

        PageHarness::Click(hwnd, IDC_IMAGE_NEXT);
        ASSERT_EQ(run.prompts.boxes.size(), before + 2);
        EXPECT_EQ(run.prompts.boxes.back().text, c.text);
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_EQ(PageHarness::Visible<wizard::DriveParsingModes>(), nullptr);
    }

    PageHarness::Click(hwnd, IDC_IMAGE_FIXED_DISK);
    const std::size_t before = run.prompts.boxes.size();
    run.Browse(WideFixture("disk", "kinds", "text.vmdk"));
    PageHarness::Click(hwnd, IDC_IMAGE_NEXT);
    // Only the partition search's reminder.
    ASSERT_EQ(run.prompts.boxes.size(), before + 1);
    EXPECT_EQ(run.prompts.boxes.back().text, L"Make sure you have sufficient disk space at saving location of Image File");
    EXPECT_EQ(run.app.m_imageChoice.m_strExtentType, u"FLAT");
}

TEST_F(PageImage, FixedDiskIsReadAsAFlatExtent) {
    PageHarness::Click(hwnd, IDC_IMAGE_FIXED_DISK);
    EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_IMAGE_VMDK_SPLIT));
    EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_IMAGE_IS_DESCRIPTER));
    run.Browse(WideFixture("parts", "disk", "disk.raw"));
    EXPECT_EQ(Text(IDC_IMAGE_PATH), WideFixture("parts", "disk", "disk.raw"));
    EXPECT_FALSE(Shown(IDC_IMAGE_VERSION));
    EXPECT_EQ(run.app.m_nImagePageId, 142);
    const ImageChoice choice = page->Choice();
    EXPECT_EQ(choice.m_nImageKind, ImageKind::Vmdk);
    EXPECT_EQ(choice.m_strExtentType, u"FLAT");
    EXPECT_FALSE(choice.m_bVmdkSplit);
}

TEST_F(PageImage, IsDescripterLocksTheSplitChoice) {
    PageHarness::Click(hwnd, IDC_IMAGE_VMDK_SPLIT);
    PageHarness::Click(hwnd, IDC_IMAGE_IS_DESCRIPTER);
    EXPECT_FALSE(PageHarness::Checked(hwnd, IDC_IMAGE_VMDK_SPLIT));
    EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_IMAGE_VMDK_SPLIT));
    EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_IMAGE_EXTENT_TYPE));
    PageHarness::Click(hwnd, IDC_IMAGE_IS_DESCRIPTER);
    EXPECT_TRUE(PageHarness::Enabled(hwnd, IDC_IMAGE_VMDK_SPLIT));
    EXPECT_EQ(page->Choice().m_strExtentType, u"SPARSE");
}

}  // namespace
}  // namespace vanterra::test
