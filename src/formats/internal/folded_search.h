#pragma once
// Substring search with a-z folded to A-Z, straight over the bytes of the record buffer:
// nothing is copied or upper-cased ahead of the search.

#include <string>
#include <string_view>

namespace formats::internal {

class FoldedSearcher {
  public:
    // Searches for needle upper-cased (a-z only).
    explicit FoldedSearcher(std::string_view needle);

    // True when the needle occurs in haystack with its a-z read as A-Z. An empty needle
    // occurs everywhere.
    bool FoundIn(std::string_view haystack) const;

  private:
    std::string needle_;
};

}  // namespace formats::internal
