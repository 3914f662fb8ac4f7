#pragma once
// What the drop-file targets check beyond "no crash": a file read, written back after a visit
// and read again gives the session it gave the first time, field for field (SessionFields)
// and kept line for kept line. A difference stops the run, naming the field.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "dropfiles/formats.h"
#include "dropfiles/session_fields.h"
#include "dropfiles/session_info.h"
#include "fuzz/dropfiles/fuzz_input.h"

namespace fuzzing {

// A text format read as ReadDropFile reads it: Parse (a reader of formats.h, given the clock
// where it takes one) on a session as start-up left it, then the rules every reading ends with.
template <auto Parse>
dropfiles::SessionInfo ReadText(std::string_view bytes, dropfiles::SessionInfo session = {}) {
    if constexpr (std::is_invocable_v<decltype(Parse), std::string_view, const text::CivilTime&,
                                      dropfiles::SessionInfo&>) {
        Parse(bytes, kNow, session);
    } else {
        Parse(bytes, session);
    }
    dropfiles::DeriveNameAndMode(session);
    return session;
}

// The session as the door hands it to the writer after a visit of no minutes: the time left
// is what the file said.
inline dropfiles::SessionInfo AfterVisit(dropfiles::SessionInfo session) {
    session.timeLeft = session.minutesLeft;
    return session;
}

[[noreturn]] inline void Differs(std::string_view what, const std::string& expected,
                                 const std::string& actual) {
    std::fprintf(stderr, "round trip changed %.*s: \"%s\" came back as \"%s\"\n",
                 static_cast<int>(what.size()), what.data(), expected.c_str(), actual.c_str());
    std::abort();
}

// Stops unless the two sessions agree on every field but the excluded ones, and on every kept
// line.
inline void RequireSameSession(const dropfiles::SessionInfo& expected,
                               const dropfiles::SessionInfo& actual,
                               std::initializer_list<std::string_view> excluded = {}) {
    for (const dropfiles::SessionField& field : dropfiles::SessionFields()) {
        if (std::find(excluded.begin(), excluded.end(), field.name) != excluded.end()) continue;
        const std::string want = dropfiles::FieldText(field, expected);
        const std::string got = dropfiles::FieldText(field, actual);
        if (want != got) Differs(field.name, want, got);
    }
    for (const auto* kept : {&expected.kept.lines, &actual.kept.lines}) {
        for (const auto& [line, text] : *kept) {
            if (expected.kept.Line(line) != actual.kept.Line(line)) {
                Differs("kept line " + std::to_string(line), expected.kept.Line(line),
                        actual.kept.Line(line));
            }
        }
    }
}

// The lines of a text drop file as its readers count them: the text before a DOS end-of-file
// mark, cut after its count-th line end.
inline std::string_view FirstLines(std::string_view bytes, std::size_t count) {
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::size_t end = 0;
    for (std::size_t n = 0; n < count && end < bytes.size(); ++n) {
        const std::size_t lf = bytes.find('\n', end);
        end = lf == std::string_view::npos ? bytes.size() : lf + 1;
    }
    return bytes.substr(0, end);
}

// How many lines a writer wrote (each ends CR LF).
inline std::size_t LineCount(std::string_view written) {
    return static_cast<std::size_t>(std::count(written.begin(), written.end(), '\n'));
}

}  // namespace fuzzing
