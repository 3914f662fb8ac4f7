/*
 * Writes the text in a loop, since one write may take only part of it, and gives up silently at
 * the first error or when nothing is taken.
 */
#include "platform/posix/caller_notice.h"

#include <unistd.h>

#include "platform/descriptor.h"

namespace platform::posix {

void TellCaller(const PortRequest& request, std::string_view text) {
    if (!request.fossil || !request.connectTo.empty()) return;
    const int fd = request.descriptor == 0 ? STDOUT_FILENO : request.descriptor;
    while (!text.empty()) {
        const ssize_t written =
            RetryOnInterrupt([&] { return ::write(fd, text.data(), text.size()); });
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace platform::posix
