/*
 * Turns the command tail into a CommandLine in one pass over its words. The tail is split at
 * blanks, the first word is taken off as the configuration path unless it is LOCAL, and the rest
 * are sorted into settings and upper-cased flags. The booleans and the interrupt text are then
 * read from the finished flag list, so no path or setting can switch one on.
 */
#include "framework/command_line.h"

#include <algorithm>

#include "text/casing.h"
#include "text/trim.h"

namespace portico {
namespace {

std::vector<std::string> Words(std::string_view s) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        if (i > start) words.emplace_back(s.substr(start, i - start));
    }
    return words;
}

// The name before the first "=" decides, so "NODE=a=b" is a setting, while "=5" and "/A=B" end up
// as flags.
bool IsSetting(std::string_view word) {
    const auto equals = word.find('=');
    if (equals == 0 || equals == std::string_view::npos) return false;
    return word.substr(0, equals).find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") ==
           std::string_view::npos;
}

}  // namespace

CommandLine ParseCommandLine(std::string_view commandTail) {
    CommandLine line;
    const std::string_view trimmed = text::TrimLeft(commandTail);
    line.tail = text::ToUpper(trimmed);
    std::vector<std::string> words = Words(trimmed);
    // A leading LOCAL stays in words, so the loop below files it as a flag and configPath remains
    // empty.
    if (!words.empty() && text::ToUpper(words.front()) != "LOCAL") {
        line.configPath = words.front();
        words.erase(words.begin());
    }
    for (const std::string& word : words) {
        if (IsSetting(word)) {
            line.settings.push_back(word);
        } else {
            line.flags.push_back(text::ToUpper(word));
        }
    }

    const auto has = [&](std::string_view flag) {
        return std::find(line.flags.begin(), line.flags.end(), flag) != line.flags.end();
    };
    line.local = has("LOCAL");
    line.fossil = has("/FD");
    const auto slash = std::find_if(line.flags.begin(), line.flags.end(),
                                    [](const std::string& w) { return w.starts_with('/'); });
    const bool star = has("*");
    line.irqFromEnvironment = (slash != line.flags.end() || star) && has("%IRQ%");
    if (slash != line.flags.end()) {
        // A flag "/12" gives "12"; a bare "/" gives empty text, as substr may start at the end.
        line.irqText = slash->substr(1, 2);
    } else if (star) {
        // A "*" without a "/": the first two characters of the flags, as the old rule read
        // the start of the tail (normally no number, so 0).
        std::string joined;
        for (const std::string& w : line.flags)
            joined += (joined.empty() ? "" : " ") + w;
        line.irqText = joined.substr(0, 2);
    }
    return line;
}

}  // namespace portico
