/*
 * Recognises the names of travelling files and gives a file a name that is free in its new folder.
 * ChooseName() keeps a fitting name or asks TakenNames for another, and MoveUnderFreeName() then
 * moves the file, trying further names if one turns out to be taken. Both mark names in the
 * caller's TakenNames, so later calls with the same object see them.
 */
#include "netproc/names.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "formats/query_file.h"
#include "netproc/file_moves.h"
#include "text/casing.h"

namespace tansy {
namespace fs = std::filesystem;

namespace {

// The dot is not among them, so a base name with a second dot, as in "A.B.REP", is refused.
bool IsDosNameCharacter(char c) {
    constexpr std::string_view kPunctuation = "_-$!#%&'()@^`{}~";
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           kPunctuation.find(c) != std::string_view::npos;
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view end) {
    // The length is tested first, as the subtraction would wrap round for a name shorter than end.
    return name.size() >= end.size() &&
           text::EqualsIgnoringCase(name.substr(name.size() - end.size()), end);
}

}  // namespace

bool IsPlainDosName(std::string_view name, std::string_view extension) {
    if (!EndsWithIgnoringCase(name, extension)) return false;
    const std::string_view base = name.substr(0, name.size() - extension.size());
    return !base.empty() && base.size() <= 8 &&
           std::all_of(base.begin(), base.end(), IsDosNameCharacter);
}

// With ".REP", "A.REP" and "A.REP.2" pass, while ".REP" and ".REP.2" fail for want of a base name.
bool IsArrivedName(std::string_view name, std::string_view extension) {
    if (EndsWithIgnoringCase(name, extension)) return name.size() > extension.size();
    const std::size_t dot = name.rfind('.');
    // A name ending in a dot has to be refused here, since all_of is true for no digits at all.
    if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
    const std::string_view digits = name.substr(dot + 1);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           EndsWithIgnoringCase(name.substr(0, dot), extension) && dot > extension.size();
}

std::string ChooseName(formats::TakenNames& taken, std::string_view keepName,
                       std::string_view extension, const text::CivilTime& now) {
    std::string name(keepName);
    if (!IsPlainDosName(name, extension) || taken.Contains(name)) {
        name = taken.FreeName(now, extension);
    }
    taken.Add(name);
    return name;
}

std::string MoveUnderFreeName(const fs::path& from, formats::TakenNames& taken,
                              std::string_view keepName, std::string_view extension,
                              const text::CivilTime& now) {
    std::string name = ChooseName(taken, keepName, extension, now);
    // A name taken between the look and the move is passed over.
    for (int tries = 0; tries < 100; ++tries) {
        if (MoveFileNoReplace(from, taken.Directory() / name)) return name;
        name = taken.FreeName(now, extension);
        // Marked even before the next try, so that a name that fails again is not offered once
        // more.
        taken.Add(name);
    }
    throw std::system_error(
        EEXIST, std::generic_category(),
        "cannot find a free name in " + taken.Directory().string() + " for " + from.string());
}

}  // namespace tansy
