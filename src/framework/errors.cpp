#include "framework/errors.h"

#include <cerrno>
#include <initializer_list>

#include "platform/files.h"

namespace portico {
namespace {

// One row per number of the error log's table: its message, and the errno values that a
// failed system call reports as that number.
struct ErrorRow {
    int number;
    const char* message;
    std::initializer_list<int> errnos;
};

constexpr ErrorRow kErrors[] = {
    {1, "NEXT without FOR", {}},
    {2, "Syntax Error", {}},
    {3, "RETURN without GOSUB", {}},
    {4, "Out of DATA", {}},
    {5, "Illegal Function Call", {}},  // also a failure with no file-system meaning
    {6, "Overflow", {}},
    {7, "Out of Memory", {ENOMEM, EMFILE, ENFILE}},  // no memory, or no descriptors left
    {9, "Subscript out of range", {}},
    {10, "Duplicate Definition", {}},
    {11, "Division by Zero", {}},
    {13, "Type Mismatch", {}},
    {14, "Out of String Space", {EFBIG}},  // larger than any such file, and not read
    {24, "Device Timeout", {ETIMEDOUT}},
    {26, "FOR without NEXT", {}},
    {29, "WHILE without WEND", {}},
    {30, "WEND without WHILE", {}},
    {50, "FIELD overflow", {}},
    {52, "Bad File Number", {EBADF}},
    {53, "File not found", {ENOENT}},
    {54, "Bad File Mode", {EILSEQ}},  // binary bytes where a text file belongs
    {55, "File already OPEN", {}},
    {57, "Device I/O Error", {EIO}},                    // also whatever no other row names
    {58, "File Already Exists", {EEXIST, EADDRINUSE}},  // EADDRINUSE: a socket's name taken
    {61, "Disk Full", {ENOSPC, EDQUOT}},
    {62, "Input Past End", {ENODATA}},  // a file shorter than its format needs
    {63, "Bad record number", {ERANGE}},
    {64, "Bad file name", {ENAMETOOLONG, EINVAL}},
    {68, "Device unavailable", {ENXIO, ENODEV, EBUSY}},
    {70, "Permission denied", {EACCES, EPERM}},
    {75, "Path/File access error", {EROFS, EISDIR, ELOOP, ETXTBSY, ENOTTY}},
    {76, "Path not found", {ENOTDIR}},
};

constexpr int kIllegalFunctionCall = 5;
constexpr int kDeviceIoError = 57;
constexpr int kPathFileAccessError = 75;

// Each errno is one number's, and each number has one row.
constexpr bool EachOnce() {
    for (const ErrorRow& row : kErrors) {
        int rows = 0;
        for (const ErrorRow& other : kErrors)
            rows += other.number == row.number;
        if (rows != 1) return false;
        for (const int value : row.errnos) {
            int uses = 0;
            for (const ErrorRow& other : kErrors) {
                for (const int otherValue : other.errnos)
                    uses += otherValue == value;
            }
            if (uses != 1) return false;
        }
    }
    return true;
}
static_assert(EachOnce(), "an error number or an errno appears twice in the table");

}  // namespace

// A file or device of the wrong kind (a directory or a FIFO where a file belongs, a regular
// file where a serial line belongs) is a Path/File access error; permissions have their own
// number, so the banner tells them apart.
int ErrorNumberOf(const std::error_code& code) {
    if (code == platform::FileError::kNotRegularFile) return kPathFileAccessError;
    if (code.category() != std::generic_category() && code.category() != std::system_category()) {
        return kIllegalFunctionCall;
    }
    for (const ErrorRow& row : kErrors) {
        for (const int value : row.errnos) {
            if (value == code.value()) return row.number;
        }
    }
    return kDeviceIoError;
}

const char* ErrorMessage(int number) {
    for (const ErrorRow& row : kErrors) {
        if (row.number == number) return row.message;
    }
    return "Undefined error";
}

}  // namespace portico
