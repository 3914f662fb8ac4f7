#pragma once
// What the features that show records share besides ShowRecord: where the record file is and
// the question asked after each record.

#include <filesystem>

#include "door/salvia.h"

namespace salvia {

// "salvia.dat" in the door's directory, found ignoring case.
std::filesystem::path RecordFilePath(Salvia& app);

// Asks "MORE : [Y/N] : " for one key; false when the answer is N or n. Anything else,
// Enter and the time-out included, goes on.
bool WantsMore(Salvia& app);

}  // namespace salvia
