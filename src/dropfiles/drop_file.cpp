// Placeholder until the readers and writers land: every drop file is refused.
#include "dropfiles/drop_file.h"

namespace dropfiles {

void ReadDropFile(SessionInfo&, const DropFileContext&) {
    throw DropFileError(std::make_error_code(std::errc::no_such_file_or_directory), 0, "no drop-file readers");
}

void WriteDropFile(const SessionInfo&, const DropFileContext&) {}

}  // namespace dropfiles
