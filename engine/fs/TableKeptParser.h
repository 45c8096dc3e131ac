#pragma once
// A parser whose entries live in one EntryTable keyed by index (FAT16, FAT32, exFAT, NTFS):
// the view's questions about names, folders, deletion, records and children are answered from
// the table the same way for all of them. What differs (sizes, texts, the layout of a file,
// NTFS's top level) each parser answers itself.

#include "engine/fs/EntryTable.h"
#include "engine/fs/VolumeParser.h"

namespace vanterra {

class TableKeptParser : public VolumeParser {
public:
    // `table` is the parser's own member: kept by reference, used only once constructed.
    explicit TableKeptParser(EntryTable& table) : m_table(table) {}

    // The root's children (the entries whose parent is key 0), in key order.
    std::vector<std::int64_t> TopLevelKeys() const override { return m_table.KeysUnder(0); }
    bool IsRecord(std::int64_t key) const override { return m_table.IsRecord(key); }
    std::vector<std::int64_t> Children(std::int64_t key) const override { return m_table.Children(key); }
    bool HasChildren(std::int64_t key) const override { return m_table.HasChildren(key); }
    std::u16string Name(std::int64_t key) const override { return m_table.Name(key); }
    bool IsFolder(std::int64_t key) const override { return m_table.IsFolder(key); }
    bool IsDeleted(std::int64_t key) const override { return m_table.IsDeleted(key); }
    void Rename(std::int64_t key, std::u16string name) override { m_table.SetName(key, name); }

protected:
    bool ValidIndex(std::int64_t key) const { return m_table.Valid(key); }

private:
    EntryTable& m_table;
};

}  // namespace vanterra
