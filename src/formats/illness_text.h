#pragma once
// The illness source text: the medical record file written as plain text that a sysop keeps
// in an editor and under version control. One block per illness:
//
//   Name: INFLUENZA
//   Definition:
//     A VIRAL INFECTION OF THE NOSE, THROAT AND LUNGS THAT COMES ON SUDDENLY.
//   Body parts:
//     NOSE, THROAT, AIRWAYS AND LUNGS
//   Risk group: BOTH SEXES, ALL AGES; MOST SEVERE IN THE ELDERLY AND THE VERY YOUNG
//   Symptoms:
//     HIGH FEVER
//     DRY COUGH
//   Cause: INFLUENZA VIRUSES, SPREAD BY DROPLETS FROM COUGHS AND SNEEZES
//   Prevention:
//     A FLU VACCINE EVERY AUTUMN.
//
// - "Name:" starts an illness; the other fields follow in any order, each at most once, and
//   a field left out is blank. Field names are read ignoring case.
// - Name, Risk group and Cause take their text on the same line, after the colon and one
//   blank. Definition (12 lines), Body parts (2), Symptoms (10) and Prevention (8) take
//   theirs on the lines below, each indented by two blanks; further blanks are part of the
//   text. An empty line inside such a field is an empty line of the field; empty lines at
//   its end are dropped.
// - Lines starting with "#" are comments; empty lines between illnesses are ignored.
// - The name holds 50 characters, every other line 80; trailing blanks do not count.
//   Longer texts and extra lines are errors: nothing is cut.
// - Text is stored upper-cased (a-z to A-Z), as the door's record editor stores it. Bytes
//   are code page 437, one character each. \xHH stands for the byte HH exactly (not
//   upper-cased: \x61 is a lower-case a), \\ for a backslash; control characters (bytes
//   0-31 and 127) can only be written this way.
// - Lines end with LF or CR LF.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/medical_record.h"

namespace formats {

// A problem of a source text, at its line (from 1).
struct SourceError {
    std::size_t line;
    std::string message;

    bool operator==(const SourceError&) const = default;
};

// Reads a source text. onRecord gets each illness in order as long as no problem has been
// found; the problems come back in line order (at most 100, the last one saying so), and
// none means the whole text was read.
std::vector<SourceError> ParseIllnessText(
    std::string_view text, const std::function<void(const MedicalRecord&)>& onRecord);

// The block of one illness in the source text, lines ending with CR LF, followed by an
// empty line. ParseIllnessText reads it back into exactly the same record.
std::string FormatIllness(const MedicalRecord& record);

// bytes as text of the source form: control characters, the backslash and a-z written as
// \xHH (or \\), so that the text reads back as the same bytes and prints harmlessly.
std::string EscapeText(std::string_view bytes);

}  // namespace formats
