#include "randomidentifier.h"

#include <QRandomGenerator>

#include <array>
#include <bit>
#include <cstdint>

namespace {

// xoshiro256** (Blackman and Vigna): four words of state, a few cycles per 64 bits.
class Xoshiro256 {
public:
    Xoshiro256() noexcept
    {
        // An all-zero state would only ever give zeros; the system generator never gives that.
        QRandomGenerator::system()->fillRange(state.data(), state.size());
    }

    std::uint64_t next() noexcept
    {
        const std::uint64_t result = std::rotl(state[1] * 5, 7) * 9;
        const std::uint64_t t = state[1] << 17;
        state[2] ^= state[0];
        state[3] ^= state[1];
        state[1] ^= state[2];
        state[0] ^= state[3];
        state[2] ^= t;
        state[3] = std::rotl(state[3], 45);
        return result;
    }

private:
    std::array<std::uint64_t, 4> state{};
};

} // namespace

QUuid randomIdentifier() noexcept
{
    thread_local Xoshiro256 generator;
    const std::uint64_t high = generator.next();
    const std::uint64_t low = generator.next();
    // Version 4 in the top nibble of time_hi, variant 10xx in the top bits of clock_seq.
    const auto timeHigh = static_cast<ushort>(((high & 0xffffu) & 0x0fffu) | 0x4000u);
    const auto clockSeq = static_cast<uchar>(((low >> 56) & 0x3fu) | 0x80u);
    return QUuid(static_cast<uint>(high >> 32), static_cast<ushort>(high >> 16), timeHigh, clockSeq,
                 static_cast<uchar>(low >> 48), static_cast<uchar>(low >> 40), static_cast<uchar>(low >> 32),
                 static_cast<uchar>(low >> 24), static_cast<uchar>(low >> 16), static_cast<uchar>(low >> 8),
                 static_cast<uchar>(low));
}
