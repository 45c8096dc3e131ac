#pragma once
// SHA-256 for engine-probe, whose disk hashes are compared with sha256sum of qemu-img's raw
// output. It lives here so the engine itself depends on no hashing library. Uses the CPU's
// SHA instructions where there are some: the probe hashes whole disks of many GiB.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace probe {

class Sha256 {
public:
    Sha256();
    void Update(const void* data, std::size_t size);
    std::array<std::uint8_t, 32> Final();
    std::string FinalHex();

private:
    void Blocks(const std::uint8_t* data, std::size_t count);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_pending{};
    std::size_t m_pendingSize = 0;
    std::uint64_t m_totalBytes = 0;
    bool m_hardware;
};

}  // namespace probe
