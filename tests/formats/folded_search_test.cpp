/*
 * Checks a case-folding substring search in three ways: planted needles at known places, random
 * bytes compared with an upper-case-both-sides search, and hand-picked byte pairs that must stay
 * distinct. In each check a searcher is built from the needle and then asked about a haystack.
 */
#include "formats/internal/folded_search.h"

#include <gtest/gtest.h>

#include <random>

#include "text/casing.h"

namespace {
using formats::internal::FoldedSearcher;

// Upper-cases both sides and uses a plain find, so an empty needle counts as found even in an
// empty haystack.
bool Reference(std::string_view haystack, std::string_view needle) {
    return text::ToUpper(haystack).find(text::ToUpper(needle)) != std::string::npos;
}

// Every needle length against every placement: the block filter and the byte-by-byte tail
// must agree with a plain search, at the start, in the middle and at the very end.
TEST(FoldedSearch, FindsANeedleAtEveryPositionAndNothingElse) {
    for (std::size_t length = 1; length <= 40; ++length) {
        std::string needle;
        for (std::size_t i = 0; i < length; ++i)
            needle += static_cast<char>('a' + i % 26);
        std::string nearMiss = needle;  // first and last byte right, one in the middle wrong
        // Lengths 1 and 2 have no byte between the first and the last, so they get no near miss.
        if (length > 2) nearMiss[length / 2] = '#';
        for (std::size_t size = length; size <= 70; ++size) {
            for (std::size_t at = 0; at + length <= size; ++at) {
                SCOPED_TRACE(testing::Message() << length << " in " << size << " at " << at);
                std::string haystack(size, '.');
                haystack.replace(at, length, text::ToUpper(needle));
                EXPECT_TRUE(FoldedSearcher(needle).FoundIn(haystack));
                if (length > 2) {
                    haystack.replace(at, length, nearMiss);
                    EXPECT_FALSE(FoldedSearcher(needle).FoundIn(haystack));
                }
            }
        }
        // The haystack is one byte shorter than the needle; for length 1 it is empty.
        EXPECT_FALSE(FoldedSearcher(needle).FoundIn(needle.substr(1)));
    }
}

TEST(FoldedSearch, AgreesWithAPlainSearchOnAnyBytes) {
    std::mt19937 random(7);
    // The last pair of letters, 0xE1 and 0xC1, lies 0x20 apart just as 'a' and 'A' do.
    const char alphabet[] = {'a', 'A', 'b', 'B', '\0', '\xE1', '\xC1', ' '};
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<int> size(0, 90);
    for (int round = 0; round < 20000; ++round) {
        std::string haystack(static_cast<std::size_t>(size(random)), ' ');
        for (char& c : haystack)
            c = alphabet[pick(random)];
        // Needles of 0 to 5 bytes from eight values are short enough to be found often, and the
        // empty one is included.
        std::string needle(static_cast<std::size_t>(size(random) % 6), ' ');
        for (char& c : needle)
            c = alphabet[pick(random)];
        ASSERT_EQ(FoldedSearcher(needle).FoundIn(haystack), Reference(haystack, needle))
            << testing::PrintToString(haystack) << " / " << testing::PrintToString(needle);
    }
}

TEST(FoldedSearch, OnlyAToZAreFolded) {
    EXPECT_TRUE(FoldedSearcher("fever").FoundIn("HAY FEVER"));
    EXPECT_TRUE(FoldedSearcher("").FoundIn(""));
    EXPECT_FALSE(FoldedSearcher("\x81").FoundIn("\x9A"));  // u and U with diaeresis
    // '[' (0x5B) and '{' (0x7B) also differ by 0x20 but lie just past the letters; '@' and '`' lie
    // just before them.
    EXPECT_FALSE(FoldedSearcher("[").FoundIn("{"));
    EXPECT_FALSE(FoldedSearcher("@").FoundIn("`"));
}

}  // namespace
