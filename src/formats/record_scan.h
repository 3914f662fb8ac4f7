#pragma once
// The searches over the record file that the door and the network processor share. Both are
// plain substring tests after upper-casing a-z on both sides, over fields joined without
// separators and with their trailing blanks, so a text can match across a line end.
// They stream through a reused buffer of many records: memory does not grow with the file.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "formats/medical_record.h"
#include "formats/record_file.h"

namespace formats {

enum class ScanStep { kContinue, kStop };

// Called with the record number and the record for each match; kStop ends the scan.
using MatchHandler = std::function<ScanStep(std::int64_t number, const MedicalRecord& record)>;

// Diagnosis: records whose ten symptom lines (800 characters) contain both texts.
// first and second are compared as given after upper-casing; nothing is trimmed.
void ScanSymptoms(const RecordFile& file, std::string_view first, std::string_view second,
                  const MatchHandler& onMatch);

// Search word: records whose name and definition (50 + 960 characters) contain word.
// An empty word matches every record.
void ScanNameAndDefinition(const RecordFile& file, std::string_view word,
                           const MatchHandler& onMatch);

// Called with the index of the word that matched, the record number and the record.
using WordMatchHandler =
    std::function<void(std::size_t word, std::int64_t number, const MedicalRecord& record)>;

// ScanNameAndDefinition for many words in one pass over the file: for each record, first to
// last, onMatch is called for every word it holds, in the order of words.
void ScanNameAndDefinitionForWords(const RecordFile& file, std::span<const std::string> words,
                                   const WordMatchHandler& onMatch);

}  // namespace formats
