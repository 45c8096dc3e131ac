/*
 * Collects the writes of one output file in the folder's own byte vector. The file object holds
 * only a reference to its folder, so the folder must outlive it.
 */
#include "engine/scan/BoundedMemoryFolder.h"

namespace vanterra {

class BoundedMemoryFile final : public OutputFile {
public:
    explicit BoundedMemoryFile(BoundedMemoryFolder& folder) : m_folder(folder) {}

    bool Write(const void* data, std::size_t count) override {
        std::vector<std::uint8_t>& bytes = m_folder.m_bytes;
        // Subtracting cannot wrap, since this check keeps the held size within the bound, whereas
        // a sum could overflow. With a bound of 100 and 60 bytes held, 40 more fit and 41 fail.
        // Failure is permanent, so a later small write cannot leave a partial file.
        if (m_failed || count > m_folder.m_mostBytes - bytes.size()) {
            m_failed = true;
            bytes.clear();
            return false;
        }
        const auto* first = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + count);
        return true;
    }
    bool SetTimes(const FileTimes&) override { return true; }
    bool Close() override {
        m_folder.m_complete = !m_failed;
        return !m_failed;
    }

private:
    BoundedMemoryFolder& m_folder;
    bool m_failed = false;
};

std::unique_ptr<OutputFile> BoundedMemoryFolder::MakeFile(const std::u16string& parent, std::u16string_view name,
                                                         std::u16string& made) {
    m_bytes.clear();
    m_complete = false;
    made = JoinPath(parent, name);
    return std::make_unique<BoundedMemoryFile>(*this);
}

}  // namespace vanterra
