// The block search against a plain search of the upper-cased text. The first byte of the
// input gives the needle's length; the needle follows, then the haystack.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/internal/folded_search.h"
#include "text/casing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view needle = input.substr(0, data[0] % 64);
    const std::string_view haystack = input.substr(needle.size());
    const bool expected = text::ToUpper(haystack).find(text::ToUpper(needle)) != std::string::npos;
    if (formats::internal::FoldedSearcher(needle).FoundIn(haystack) != expected) std::abort();
    return 0;
}
