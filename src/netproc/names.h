#pragma once
// File names of the files that travel: which arrived files are queries and replies, and
// moves that give a file a name no waiting file has.

#include <filesystem>
#include <string>
#include <string_view>

#include "formats/query_file.h"
#include "text/civil_time.h"

namespace tansy {

// True for a DOS 8.3 name with extension (".REP"): one to eight characters of letters,
// digits and _ - $ ! # % & ' ( ) @ ^ ` { } ~, then the extension, ignoring case.
bool IsPlainDosName(std::string_view name, std::string_view extension);

// True for the name of a file that arrived with extension: "*" + extension, or the mailer's
// name for a second file of a name that was still waiting, "*" + extension + "." + digits.
bool IsArrivedName(std::string_view name, std::string_view extension);

// The name a file arriving as keepName gets in the folder of taken: keepName when it is a
// plain DOS name with extension that no file there has (ignoring case), else the first free
// name for now and extension. The name is marked taken.
std::string ChooseName(formats::TakenNames& taken, std::string_view keepName,
                       std::string_view extension, const text::CivilTime& now);

// Moves the file from into the folder of taken, on the same file system, under the name
// ChooseName gives. Never replaces a file: a name taken meanwhile is passed over. Returns the
// name it got.
std::string MoveUnderFreeName(const std::filesystem::path& from, formats::TakenNames& taken,
                              std::string_view keepName, std::string_view extension,
                              const text::CivilTime& now);

}  // namespace tansy
