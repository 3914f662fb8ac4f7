/*
 * Tests a fixed byte range of each record against folded search texts and passes the hits to the
 * caller's handler. The public functions build their searchers once, then give ScanField the
 * range, a test and a handler. ScanField runs the test on the raw bytes in its buffer and builds a
 * MedicalRecord only for a hit, handling that hit before it tests the next record. The many-word
 * search depends on this order, because its test leaves the matching indexes in a vector that its
 * handler then reads.
 */
#include "formats/record_scan.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "formats/internal/folded_search.h"

namespace formats {
namespace {

// Records per read: about 260 KB, which stays in a core's second-level cache while the
// searches run over it.
constexpr std::int64_t kRecordsPerRead = 96;

// Calls onMatch for every record, first to last, whose bytes from offset for length
// satisfy matches; stops when onMatch says so. The count is taken once, at the start.
template <typename Matches>
void ScanField(const RecordFile& file, std::size_t offset, std::size_t length,
               const Matches& matches, const MatchHandler& onMatch) {
    const std::int64_t count = file.Count();
    const auto buffer = std::make_unique<char[]>(kRecordsPerRead * kRecordLength);
    for (std::int64_t first = 1; first <= count; first += kRecordsPerRead) {
        // The last block may be short: with 100 records, first = 1 reads 96 and first = 97 reads
        // min(96, 4) = 4.
        const std::int64_t records = std::min(kRecordsPerRead, count - first + 1);
        // ReadMany blanks what lies past the end of the file, so a trailing half record never
        // shows bytes left over from the previous block.
        file.ReadMany(first, std::span<char>(buffer.get(), records * kRecordLength));
        for (std::int64_t i = 0; i < records; ++i) {
            const char* record = buffer.get() + i * kRecordLength;
            if (!matches(std::string_view(record + offset, length))) continue;
            const MedicalRecord found = RecordFromBytes(std::string_view(record, kRecordLength));
            if (onMatch(first + i, found) == ScanStep::kStop) return;
        }
    }
}

}  // namespace

void ScanSymptoms(const RecordFile& file, std::string_view first, std::string_view second,
                  const MatchHandler& onMatch) {
    const internal::FoldedSearcher firstSymptom(first);
    const internal::FoldedSearcher secondSymptom(second);
    ScanField(
        file, kSymptomsOffset, sizeof(MedicalRecord::symptoms),
        [&](std::string_view symptoms) {
            // The texts may stand in either order and may overlap, so giving the same text twice
            // matches like giving it once.
            return firstSymptom.FoundIn(symptoms) && secondSymptom.FoundIn(symptoms);
        },
        onMatch);
}

void ScanNameAndDefinition(const RecordFile& file, std::string_view word,
                           const MatchHandler& onMatch) {
    const internal::FoldedSearcher searchWord(word);
    ScanField(
        file, 0, kNameLength + sizeof(MedicalRecord::definition),
        [&](std::string_view nameAndDefinition) { return searchWord.FoundIn(nameAndDefinition); },
        onMatch);
}

void ScanNameAndDefinitionForWords(const RecordFile& file, std::span<const std::string> words,
                                   const WordMatchHandler& onMatch) {
    // Without words no record can match, so the file is not read at all.
    if (words.empty()) return;
    std::vector<internal::FoldedSearcher> searchers;
    searchers.reserve(words.size());
    for (const std::string& word : words)
        searchers.emplace_back(word);
    std::vector<std::size_t> found;
    ScanField(
        file, 0, kNameLength + sizeof(MedicalRecord::definition),
        [&](std::string_view nameAndDefinition) {
            // Emptied for each record, or the handler would report words found in an earlier one.
            found.clear();
            for (std::size_t i = 0; i < searchers.size(); ++i) {
                if (searchers[i].FoundIn(nameAndDefinition)) found.push_back(i);
            }
            return !found.empty();
        },
        [&](std::int64_t number, const MedicalRecord& record) {
            for (const std::size_t i : found)
                onMatch(i, number, record);
            // WordMatchHandler returns nothing, so a caller cannot end this pass early.
            return ScanStep::kContinue;
        });
}

}  // namespace formats
