#pragma once
// What the features that show records share besides ShowRecord: where the record file is and
// the question asked after each record.

#include <filesystem>
#include <optional>

#include "door/salvia.h"
#include "formats/record_file.h"

namespace salvia {

// "salvia.dat" in the door's directory, found ignoring case.
std::filesystem::path RecordFilePath(Salvia& app);

// The record file opened for reading, or nothing when there is none: the caller then sees
// what an empty database shows, and the error log tells the sysop which file was missing.
// The file is never created here. Any other failure to open it is thrown as before.
std::optional<formats::RecordFile> OpenRecordsToRead(Salvia& app);

// Asks "MORE : [Y/N] : " for one key; false when the answer is N or n. Anything else,
// Enter and the time-out included, goes on.
bool WantsMore(Salvia& app);

}  // namespace salvia
