#include "framework/errors.h"

#include <cerrno>

#include "platform/files.h"

namespace portico {

// A file or device of the wrong kind (a directory or a FIFO where a file belongs, a regular
// file where a serial line belongs) is a Path/File access error; permissions have their own
// number, so the banner tells them apart.
int ErrorNumberOf(const std::error_code& code) {
    if (code == platform::FileError::kNotRegularFile) return 75;  // Path/File access error
    if (code.category() != std::generic_category() && code.category() != std::system_category()) {
        return 5;  // Illegal Function Call: a failure with no file-system meaning
    }
    switch (code.value()) {
        case ENOENT:
            return 53;  // File not found
        case ENOTDIR:
            return 76;  // Path not found
        case ENOSPC:
        case EDQUOT:
            return 61;  // Disk Full
        case EACCES:
        case EPERM:
            return 70;  // Permission denied
        case EROFS:
        case EISDIR:
        case ELOOP:
        case ETXTBSY:
        case ENOTTY:
            return 75;  // Path/File access error
        case EFBIG:
            return 14;  // Out of String Space: larger than any such file, and not read
        case EILSEQ:
            return 54;  // Bad File Mode: binary bytes where a text file belongs
        case EEXIST:
        case EADDRINUSE:  // a socket's name another program holds
            return 58;    // File Already Exists
        case ENAMETOOLONG:
        case EINVAL:
            return 64;  // Bad file name
        case EMFILE:
        case ENFILE:
            return 7;  // no descriptors left: Out of Memory
        case ENOMEM:
            return 7;  // Out of Memory
        case EIO:
            return 57;  // Device I/O Error
        case ENXIO:
        case ENODEV:
        case EBUSY:
            return 68;  // Device unavailable
        case ETIMEDOUT:
            return 24;  // Device Timeout
        case EBADF:
            return 52;  // Bad File Number
        case ENODATA:
            return 62;  // Input Past End: a file shorter than its format needs
        case ERANGE:
            return 63;  // Bad record number
        default:
            return 57;
    }
}

const char* ErrorMessage(int number) {
    switch (number) {
        case 1:
            return "NEXT without FOR";
        case 2:
            return "Syntax Error";
        case 3:
            return "RETURN without GOSUB";
        case 4:
            return "Out of DATA";
        case 5:
            return "Illegal Function Call";
        case 6:
            return "Overflow";
        case 7:
            return "Out of Memory";
        case 9:
            return "Subscript out of range";
        case 10:
            return "Duplicate Definition";
        case 11:
            return "Division by Zero";
        case 13:
            return "Type Mismatch";
        case 14:
            return "Out of String Space";
        case 24:
            return "Device Timeout";
        case 26:
            return "FOR without NEXT";
        case 29:
            return "WHILE without WEND";
        case 30:
            return "WEND without WHILE";
        case 50:
            return "FIELD overflow";
        case 52:
            return "Bad File Number";
        case 53:
            return "File not found";
        case 54:
            return "Bad File Mode";
        case 55:
            return "File already OPEN";
        case 57:
            return "Device I/O Error";
        case 58:
            return "File Already Exists";
        case 61:
            return "Disk Full";
        case 62:
            return "Input Past End";
        case 63:
            return "Bad record number";
        case 64:
            return "Bad file name";
        case 68:
            return "Device unavailable";
        case 70:
            return "Permission denied";
        case 75:
            return "Path/File access error";
        case 76:
            return "Path not found";
        default:
            return "Undefined error";
    }
}

}  // namespace portico
