#pragma once
// Every field of SessionInfo by its name, in the order of the record: the one list that the
// sysop's tools show a session by and that the drop-file round-trip checks compare.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "dropfiles/session_info.h"

namespace dropfiles {

using SessionMember = std::variant<std::string SessionInfo::*, std::int16_t SessionInfo::*,
                                   std::int32_t SessionInfo::*, DropFileType SessionInfo::*>;

struct SessionField {
    std::string_view name;  // as the record spells it: "userName"
    SessionMember member;
    bool secret = false;  // held only to be written back; never shown (the password)
};

// The fields in the order of the record (the kept values aside).
std::span<const SessionField> SessionFields();

// A text field's value, or a number's in decimal.
std::string FieldText(const SessionField& field, const SessionInfo& session);
bool IsNumber(const SessionField& field);

}  // namespace dropfiles
