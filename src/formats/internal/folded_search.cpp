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

// a-z to A-Z in every lane, the same fold as text::UpperChar.
Block Fold(Block block) {
    const Block isLower = reinterpret_cast<Block>((block - 'a') < 26);
    return block - (isLower & 0x20);
}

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
    const Block first = Block{} + static_cast<std::uint8_t>(needle_.front());
    const Block last = Block{} + static_cast<std::uint8_t>(needle_.back());

    std::size_t start = 0;
    // Both loads of a block stay within the haystack.
    for (; start + kBlockSize <= starts; start += kBlockSize) {
        const Block candidates =
            (Fold(Load(bytes + start)) == first) & (Fold(Load(bytes + start + length - 1)) == last);
        if (!AnyLane(reinterpret_cast<Block>(candidates))) continue;
        for (std::uint32_t mask = LaneMask(reinterpret_cast<Block>(candidates)); mask != 0;
             mask &= mask - 1) {
            if (MatchesAt(bytes + start + static_cast<std::size_t>(__builtin_ctz(mask)), needle_)) {
                return true;
            }
        }
    }
    for (; start < starts; ++start) {
        if (MatchesAt(bytes + start, needle_)) return true;
    }
    return false;
}

}  // namespace formats::internal
