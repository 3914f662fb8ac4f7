#pragma once
// A drop file's shape against its name. Hosts are set up by hand, and a DOOR.SYS saved under
// the name DOOR32.SYS (or the reverse) reads as a caller of empty fields on a wrong line: the
// name from a speed line, no port at all. The first lines of these formats tell them apart:
//   DOOR.SYS    line 1 the port, "COMn:" (the colon optional) or "LOCAL"
//   DOOR32.SYS  line 1 the comm type 0, 1 or 2; line 2 the handle, a whole number
// Other formats have no such line and pass.

#include <filesystem>
#include <string_view>

#include "dropfiles/session_info.h"

namespace dropfiles::internal {

// Refuses bytes of a drop file of the given type whose first lines are not that format's
// with a ConfigurationError (Bad File Mode, the reader's line) that names the line and what it
// holds, and asks whether the file is the other format where it looks like one.
void RequireShape(DropFileType type, std::string_view bytes, const std::filesystem::path& path,
                  int line);

}  // namespace dropfiles::internal
