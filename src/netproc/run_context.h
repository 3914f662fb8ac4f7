#pragma once
// What every step of a run works with: the configuration, its folders, the clock, the
// console and the netmail writer. The run owns them; the steps borrow them.

#include "netproc/console.h"
#include "netproc/folders.h"
#include "netproc/mail_config.h"
#include "netproc/netmail.h"
#include "platform/clock.h"

namespace tansy {

struct RunContext {
    const MailConfig& config;
    const Folders& folders;
    platform::Clock& clock;
    Console& console;
    NetmailWriter& netmail;
};

// Colours of the lines a step adds for one file: what was done, and what was refused.
inline constexpr Colour kFileColour{7, 0};
inline constexpr Colour kRefusalColour{12, 0};

}  // namespace tansy
