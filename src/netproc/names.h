#pragma once
// File names of the files that travel: which arrived files are queries and replies, and
// moves that give a file a name no waiting file has.

#include <filesystem>
#include <string>
#include <string_view>

#include "text/civil_time.h"

namespace tansy {

// True for a DOS 8.3 name with extension (".REP"): one to eight characters of letters,
// digits and _ - $ ! # % & ' ( ) @ ^ ` { } ~, then the extension, ignoring case.
bool IsPlainDosName(std::string_view name, std::string_view extension);

// True for the name of a file that arrived with extension: "*" + extension, or the mailer's
// name for a second file of a name that was still waiting, "*" + extension + "." + digits.
bool IsArrivedName(std::string_view name, std::string_view extension);

// Moves the file from into directory: under keepName when it is a plain DOS name with
// extension that no file in directory has (ignoring case), else under the first free name
// for now and extension. Never replaces a file. Returns the name it got.
std::string MoveUnderFreeName(const std::filesystem::path& from,
                              const std::filesystem::path& directory, std::string_view keepName,
                              std::string_view extension, const text::CivilTime& now);

}  // namespace tansy
