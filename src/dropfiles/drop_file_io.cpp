#include "dropfiles/internal/drop_file_io.h"

#include <cerrno>
#include <filesystem>

#include "platform/files.h"
#include "platform/screen_model.h"

namespace dropfiles::internal {

void Fail(std::errc code, int line, const std::string& what) {
    throw DropFileError(std::make_error_code(code), line, what);
}

void CannotOpen(const DropFileContext& context, const std::filesystem::path& path, int line) {
    auto& screen = context.console.Screen();
    screen.ClearWindow();
    context.console.Beep();
    screen.MoveCursor(19, 20);
    screen.SetAttribute(platform::MakeAttribute(12, 0));
    context.console.Write("Error reading System File!!");
    context.console.Present();
    context.clock.Delay(4);
    // Whatever kept it from opening, the door reports the file as not found.
    throw DropFileError(std::make_error_code(std::errc::no_such_file_or_directory), line,
                        "Error reading System File!! (cannot open " + path.string() + ")");
}

std::string ReadCheckedFile(const DropFileContext& context, const std::filesystem::path& path,
                            int line) {
    if (!platform::CanOpenForReading(path)) CannotOpen(context, path, line);
    return Trapped(line, [&] { return platform::ReadWholeFile(path); });
}

void ShowNotice(const DropFileContext& context, std::string_view text, int seconds) {
    context.console.Beep();
    context.console.Write(text);
    context.console.Present();
    context.clock.Delay(seconds);
}

std::string ReadRecord(const std::filesystem::path& path, std::uint64_t offset, std::size_t size,
                       int line) {
    std::string record = Trapped(line, [&] { return platform::ReadAt(path, offset, size); });
    if (record.size() < size) {
        Fail(std::errc::no_message_available, line,
             path.string() + " ends before the record at offset " + std::to_string(offset));
    }
    return record;
}

void WriteRecordInPlace(const std::filesystem::path& path, std::uint64_t offset,
                        std::string_view record) {
    const std::uintmax_t size = std::filesystem::file_size(path);
    if (offset + record.size() > size) {
        Fail(std::errc::no_message_available, 0,
             path.string() + " has no record at offset " + std::to_string(offset) +
                 "; it is not extended");
    }
    platform::WriteAt(path, offset, record);
}

}  // namespace dropfiles::internal
