// The list of the record's fields that the sysop's tools show and the round-trip checks
// compare: each row names its own member, and no member is listed twice.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dropfiles/session_fields.h"

namespace dropfiles::testing {
namespace {

// A value of each field's kind that a fresh record does not hold.
void SetMarked(const SessionField& field, SessionInfo& session) {
    std::visit(
        [&](auto member) {
            using Value = std::remove_cvref_t<decltype(session.*member)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                session.*member = "marked";
            } else {
                session.*member = static_cast<Value>(77);
            }
        },
        field.member);
}

// Setting one row's member changes that row's value and no other: a row that points at
// another field's member, or two rows on one member, show here.
TEST(SessionFields, EachRowIsItsOwnMember) {
    std::set<std::string_view> names;
    const SessionInfo fresh;
    for (const SessionField& row : SessionFields()) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_TRUE(names.insert(row.name).second) << "listed twice";
        SessionInfo session;
        SetMarked(row, session);
        for (const SessionField& other : SessionFields()) {
            const bool changed = FieldText(other, session) != FieldText(other, fresh);
            EXPECT_EQ(changed, other.name == row.name) << other.name;
        }
    }
}

}  // namespace
}  // namespace dropfiles::testing
