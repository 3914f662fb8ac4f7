#include "formats/internal/folded_search.h"

#include <cstdint>
#include <cstring>

#include "text/casing.h"

namespace formats::internal {
namespace {

// Sixteen bytes that the compiler keeps in one vector register (SSE2 on x86-64, NEON on
// ARM) through its vector extension.
using Block = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t kBlockSize = sizeof(Block);

Block Load(const char* bytes) {
    Block block;
    std::memcpy(&block, bytes, kBlockSize);
    return block;
}

Block Broadcast(std::uint8_t byte) {
    return Block{} + byte;
}

// A byte compared with a needle byte c, once folded, is equal to it exactly when
// (byte | bit) == (c | bit), where bit is 0x20 for a letter and 0 otherwise: the only bytes
// that the 0x20 bit turns into a lower-case letter are that letter and its capital. One OR
// and one compare per lane, instead of folding the block.
struct FoldedByte {
    explicit FoldedByte(char upper)
        : bit(Broadcast(static_cast<unsigned char>(upper - 'A') < 26 ? 0x20 : 0)),
          value(Broadcast(static_cast<std::uint8_t>(upper)) | bit) {}

    Block Equal(Block block) const { return reinterpret_cast<Block>((block | bit) == value); }

    Block bit;
    Block value;
};

// The lanes of block that are not 0, one bit each.
std::uint32_t LaneMask(Block block) {
    std::uint32_t mask = 0;
    for (std::size_t lane = 0; lane < kBlockSize; ++lane) {
        mask |= static_cast<std::uint32_t>(block[lane] != 0) << lane;
    }
    return mask;
}

bool AnyLane(Block block) {
    std::uint64_t halves[2];
    std::memcpy(halves, &block, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// True when needle stands at at, comparing folded bytes (the first and last are known to
// match already when the caller comes from the block filter, and are compared again).
bool MatchesAt(const char* at, std::string_view needle) {
    for (std::size_t i = 0; i < needle.size(); ++i) {
        if (text::UpperChar(at[i]) != needle[i]) return false;
    }
    return true;
}

}  // namespace

FoldedSearcher::FoldedSearcher(std::string_view needle) : needle_(text::ToUpper(needle)) {}

// For sixteen start positions at a time, the first byte of the needle is compared with the
// sixteen bytes there and its last byte with the sixteen bytes needle length - 1 further on;
// only start positions where both agree are compared in full. In text that does not hold
// the needle, almost no position survives the filter, so the search runs at the speed of
// the block compares.
bool FoldedSearcher::FoundIn(std::string_view haystack) const {
    const std::size_t length = needle_.size();
    if (length == 0) return true;
    if (length > haystack.size()) return false;
    const std::size_t starts = haystack.size() - length + 1;
    const char* bytes = haystack.data();
    const FoldedByte first(needle_.front());
    const FoldedByte last(needle_.back());
    auto candidates = [&](std::size_t at) {
        return first.Equal(Load(bytes + at)) & last.Equal(Load(bytes + at + length - 1));
    };
    auto matchAmong = [&](std::size_t at, Block lanes) {
        for (std::uint32_t mask = LaneMask(lanes); mask != 0; mask &= mask - 1) {
            if (MatchesAt(bytes + at + static_cast<std::size_t>(__builtin_ctz(mask)), needle_)) {
                return true;
            }
        }
        return false;
    };

    std::size_t start = 0;
    // Four blocks of start positions per round, one branch for all; every load stays
    // within the haystack.
    for (; start + 4 * kBlockSize <= starts; start += 4 * kBlockSize) {
        const Block lanes[] = {candidates(start), candidates(start + kBlockSize),
                               candidates(start + 2 * kBlockSize),
                               candidates(start + 3 * kBlockSize)};
        if (!AnyLane((lanes[0] | lanes[1]) | (lanes[2] | lanes[3]))) continue;
        for (std::size_t i = 0; i < 4; ++i) {
            if (matchAmong(start + i * kBlockSize, lanes[i])) return true;
        }
    }
    for (; start + kBlockSize <= starts; start += kBlockSize) {
        const Block lanes = candidates(start);
        if (AnyLane(lanes) && matchAmong(start, lanes)) return true;
    }
    for (; start < starts; ++start) {
        if (MatchesAt(bytes + start, needle_)) return true;
    }
    return false;
}

}  // namespace formats::internal
