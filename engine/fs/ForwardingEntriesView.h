#pragma once
// An entries view that answers every question with another view's answer, for views that
// change one thing about a parser's entries (what happens around an extraction) and read the
// rest as they are. Renaming is not passed on: such a view is for reading.

#include "engine/fs/EntriesView.h"

namespace vanterra {

class ForwardingEntriesView : public EntriesView {
public:
    explicit ForwardingEntriesView(const EntriesView& inner) : m_inner(inner) {}

    std::vector<std::int64_t> TopLevelKeys() const override { return m_inner.TopLevelKeys(); }
    bool IsRecord(std::int64_t key) const override { return m_inner.IsRecord(key); }
    std::vector<std::int64_t> Children(std::int64_t key) const override { return m_inner.Children(key); }
    bool HasChildren(std::int64_t key) const override { return m_inner.HasChildren(key); }
    std::u16string Name(std::int64_t key) const override { return m_inner.Name(key); }
    bool IsFolder(std::int64_t key) const override { return m_inner.IsFolder(key); }
    bool IsDeleted(std::int64_t key) const override { return m_inner.IsDeleted(key); }
    EntryColumnTexts GetTimesText(std::int64_t key) const override { return m_inner.GetTimesText(key); }
    std::int64_t Size(std::int64_t key) const override { return m_inner.Size(key); }
    std::u16string GetSizeText(std::int64_t key) const override { return m_inner.GetSizeText(key); }
    DumpResult Extract(std::int64_t key, OutputFolder& output, const std::u16string& folder,
                       std::u16string_view name) const override {
        return m_inner.Extract(key, output, folder, name);
    }
    void Rename(std::int64_t, std::u16string) override {}
    bool IsFile(std::int64_t key) const override { return m_inner.IsFile(key); }
    bool SkipOnSave(std::int64_t key) const override { return m_inner.SkipOnSave(key); }
    std::u16string SaveName(std::int64_t key) const override { return m_inner.SaveName(key); }
    std::u16string SavingSizeText(std::int64_t key) const override { return m_inner.SavingSizeText(key); }
    bool CountedAfterWriting() const override { return m_inner.CountedAfterWriting(); }
    bool IsSaveableFolder(std::int64_t key) const override { return m_inner.IsSaveableFolder(key); }

protected:
    const EntriesView& Inner() const { return m_inner; }

private:
    const EntriesView& m_inner;
};

}  // namespace vanterra
