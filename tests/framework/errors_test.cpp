#include "framework/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <string_view>
#include <system_error>

#include "platform/files.h"

namespace {

// What a failed call is logged as: the number and the message sysops look up.
TEST(ErrorNumbers, FailuresMapToTheLogsVocabulary) {
    const struct {
        std::error_code code;
        int number;
        std::string_view message;
    } cases[] = {
        {{ENOENT, std::generic_category()}, 53, "File not found"},
        {{ENOTDIR, std::generic_category()}, 76, "Path not found"},
        {{ENOSPC, std::generic_category()}, 61, "Disk Full"},
        {{EDQUOT, std::system_category()}, 61, "Disk Full"},
        {{EACCES, std::generic_category()}, 70, "Permission denied"},
        {{EPERM, std::system_category()}, 70, "Permission denied"},
        {{EISDIR, std::generic_category()}, 75, "Path/File access error"},
        {platform::FileError::kNotRegularFile, 75, "Path/File access error"},
        {{EEXIST, std::generic_category()}, 58, "File Already Exists"},
        {{EMFILE, std::generic_category()}, 7, "Out of Memory"},
        {{ENODATA, std::generic_category()}, 62, "Input Past End"},
        {{EFBIG, std::generic_category()}, 14, "Out of String Space"},
        // An errno no row names, and a failure that is not the system's.
        {{EPIPE, std::generic_category()}, 57, "Device I/O Error"},
        {std::make_error_code(std::future_errc::broken_promise), 5, "Illegal Function Call"},
    };
    for (const auto& [code, number, message] : cases) {
        SCOPED_TRACE(code.message());
        EXPECT_EQ(portico::ErrorNumberOf(code), number);
        EXPECT_EQ(portico::ErrorMessage(number), message);
    }
}

// The log never shows "Undefined error" for a failure of the system: every errno's number
// has its message.
TEST(ErrorNumbers, EveryNumberAFailedCallGetsHasItsMessage) {
    for (int value = 1; value < 4096; ++value) {
        for (const std::error_category* category :
             {&std::generic_category(), &std::system_category()}) {
            const int number = portico::ErrorNumberOf({value, *category});
            EXPECT_NE(std::string_view(portico::ErrorMessage(number)), "Undefined error")
                << "errno " << value << " gives " << number;
        }
    }
    EXPECT_EQ(std::string_view(portico::ErrorMessage(8)), "Undefined error");
}

}  // namespace
