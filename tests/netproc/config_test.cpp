// MAIL.CFG values, numbers and node.dat.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "netproc/address.h"
#include "netproc/mail_config.h"
#include "netproc/node_list.h"
#include "netproc/run_error.h"

namespace {

// The helper is called on bare lines, with no stream and no line end, so a failure here lies in
// the value rule and not in how ParseMailConfig splits or counts lines.
TEST(MailConfigTest, ValuesAreReadLikeInputItems) {
    struct Case {
        const char* line;
        const char* value;
    };
    // Quotes decide whether blanks survive: the quoted " spaced " keeps both of its blanks, while
    // unquoted values lose theirs at either end. A lone comma gives the same empty value as an
    // empty line.
    const Case cases[] = {
        {"2", "2"},
        {"   250", "250"},  // leading blanks skipped
        {"\t1", "1"},
        {"/bbs/door  ", "/bbs/door"},              // trailing blanks dropped
        {"/bbs/door,old", "/bbs/door"},            // a comma ends the value
        {"\"/bbs/my,door\"", "/bbs/my,door"},      // quotes keep it
        {"  \"/bbs/door\" ignored", "/bbs/door"},  // nothing after the closing quote counts
        {"\"/bbs/open", "/bbs/open"},              // an unclosed quote runs to the line end
        {"\" spaced \"", " spaced "},
        {"", ""},
        {",", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(tansy::ConfigValue(c.line), c.value);
    }
}

TEST(MailConfigTest, EightValuesAndOptionalSpoolFolderAndLimits) {
    std::istringstream in(
        "My BBS, ignored\r\n 2\r\n250, net\r\n\"1\"\r\n0\r\n/bbs/door\r\n"
        "\"/bbs/net,mail\"\r\n/bbs/in\r\n/bbs/spool\r\n10\r\n100\r\nnot read\r\n");
    const tansy::MailConfig config = tansy::ParseMailConfig(in, "MAIL.CFG");
    // The stored text is the cleaned value: the blank before 2, the comma and word after 250 and
    // the quotes around 1 are all gone.
    EXPECT_EQ(config.addressText, (std::array<std::string, 4>{"2", "250", "1", "0"}));
    EXPECT_EQ(config.origin.zone, 2);
    EXPECT_EQ(config.origin.net, 250);
    EXPECT_EQ(config.origin.node, 1);
    EXPECT_EQ(config.doorDirectory, "/bbs/door");
    EXPECT_EQ(config.netmailDirectory, "/bbs/net,mail");
    EXPECT_EQ(config.inboundDirectory, "/bbs/in");
    EXPECT_EQ(config.spoolDirectory, "/bbs/spool");
    EXPECT_EQ(config.maxRepliesPerQuery, 10);
    EXPECT_EQ(config.maxRepliesPerBoard, 100);
    // "250, net" gives no warning because the comma ends the value before the number is read. "250
    // ; net" in a later test has no comma, so its leftover text is reported.
    EXPECT_TRUE(config.warnings.empty()) << testing::PrintToString(config.warnings);

    // Exactly eight lines with bare line feeds and no line end after the last: the final value
    // still counts, and the three optional settings take their defaults.
    std::istringstream eight("x\n2\n250\n1\n0\nd\nn\ni");
    const tansy::MailConfig defaults = tansy::ParseMailConfig(eight, "MAIL.CFG");
    EXPECT_EQ(defaults.spoolDirectory, "");
    EXPECT_EQ(defaults.maxRepliesPerQuery, 25);
    EXPECT_EQ(defaults.maxRepliesPerBoard, 250);
}

// Lines 10 and 11 are read as the other numbers are, except that a value with no number is
// an error: read as 0, it would lift the limit.
TEST(MailConfigTest, TheLimitsOfLines10And11) {
    struct Case {
        const char* name;
        const char* lines;  // lines 9 on
        int perQuery;       // -1: the file is refused
        int perBoard;
        const char* said;  // the warning, or part of the error
    };
    const Case cases[] = {
        {"missing", "", 25, 250, nullptr},
        {"empty", "\n\n\n", 25, 250, nullptr},
        {"only line 10", "\n5\n", 5, 250, nullptr},
        {"zero lifts both", "\n0\n0\n", 0, 0, nullptr},
        {"one each", "\n1\n1\n", 1, 1, nullptr},
        {"the largest", "\n32767\n32767\n", 32767, 32767, nullptr},
        {"quoted, blanks", "\n \"30\"\n  40\n", 30, 40, nullptr},
        {"a comment after it", "\n40 ; per query\n\n", 40, 250,
         "line 10 of MAIL.CFG: \"; per query\" after the most replies to one query, 40, is not "
         "read"},
        {"negative", "\n-1\n\n", -1, 0,
         "line 10 of MAIL.CFG: \"-1\" is no number in 0..32767; write the most replies to one "
         "query there (0 for every match), or leave the line empty for 25"},
        {"a word", "\n\nmany\n", -1, 0,
         "line 11 of MAIL.CFG: \"many\" is no number in 0..32767; write the most replies to one "
         "board in one run there (0 for no limit), or leave the line empty for 250"},
        {"only a comment", "\n; replies\n", -1, 0, "line 10 of MAIL.CFG: \"; replies\" is no"},
        {"too large", "\n\n40000\n", -1, 0, "line 11 of MAIL.CFG: \"40000\" is no number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(std::string("x\n2\n250\n1\n0\nd\nn\ni\n") + c.lines);
        // Refused rows never look at perBoard, and their said must not be null, since it is passed
        // to find.
        if (c.perQuery < 0) {
            try {
                tansy::ParseMailConfig(in, "MAIL.CFG");
                // Reached only if nothing was thrown. ADD_FAILURE records the failure without
                // throwing, so the handler below cannot hide it.
                ADD_FAILURE() << "read";
            } catch (const tansy::RunError& e) {
                // A substring match lets a row give just the start of a long error, whereas
                // warnings are compared whole further down.
                EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
            }
            continue;
        }
        const tansy::MailConfig config = tansy::ParseMailConfig(in, "MAIL.CFG");
        EXPECT_EQ(config.maxRepliesPerQuery, c.perQuery);
        EXPECT_EQ(config.maxRepliesPerBoard, c.perBoard);
        // The whole list is compared, so an extra warning fails the row too. The null test comes
        // first because a std::string must not be built from a null pointer.
        EXPECT_EQ(config.warnings,
                  c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
    }
}

// A number is the leading number of its value; the rest of the line (a comment) is not read,
// and the sysop is told. The numbers are written back in decimal, as queries and replies
// carry them.
TEST(MailConfigTest, NumbersAreTheLeadingNumberAndTheRestIsAWarning) {
    struct Case {
        const char* name;
        const char* zoneLine;
        std::int16_t zone;
        const char* warning;  // null: none
    };
    const Case cases[] = {
        {"a plain number", "2", 2, nullptr},
        {"a comment after it", "2  ; our zone", 2,
         "line 2 of MAIL.CFG: \"; our zone\" after the zone 2 is not read"},
        {"a word right after it", "21st", 21,
         "line 2 of MAIL.CFG: \"st\" after the zone 21 is not read"},
        {"a sign", "+3", 3, nullptr},
        {"trailing blanks", "4   ", 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(std::string("x\n") + c.zoneLine + "\n250 ; net\n1\n\nd\nn\ni\n");
        const tansy::MailConfig config = tansy::ParseMailConfig(in, "MAIL.CFG");
        EXPECT_EQ(config.origin.zone, c.zone);
        EXPECT_EQ(config.origin.net, 250);
        EXPECT_EQ(config.origin.point, 0);  // an empty line reads as 0
        // The text is rebuilt from the number that was read: "+3" becomes "3" and "21st" becomes
        // "21".
        EXPECT_EQ(config.addressText,
                  (std::array<std::string, 4>{std::to_string(c.zone), "250", "1", "0"}));
        // Warnings are expected in the order of the file's lines, 2, 3 and then 5, and the vector
        // comparison depends on that order.
        std::vector<std::string> expected;
        if (c.warning) expected.emplace_back(c.warning);
        expected.emplace_back("line 3 of MAIL.CFG: \"; net\" after the net 250 is not read");
        expected.emplace_back(
            "line 5 of MAIL.CFG: the point \"\" holds no number; it is read as 0");
        EXPECT_EQ(config.warnings, expected);
    }
}

TEST(MailConfigTest, ShortFilesAndNumbersOutOfRangeEndTheRun) {
    // In turn: an empty file, seven lines with the inbound folder missing, a net and a zone too
    // big for 16 bits, a zone line with no number, and a negative node. An empty point is read as
    // 0, but a zone without a number ends the run.
    for (const char* text : {"", "x\n2\n250\n1\n0\nd\nn\n", "x\n2\n99999\n1\n0\nd\nn\ni\n",
                             "x\n-40000\n250\n1\n0\nd\nn\ni\n", "x\n; zone 2\n250\n1\n0\nd\nn\ni\n",
                             "x\n2\n250\n-1 ; node\n0\nd\nn\ni\n"}) {
        SCOPED_TRACE(text);
        std::istringstream in(text);
        EXPECT_THROW(tansy::ParseMailConfig(in, "MAIL.CFG"), tansy::RunError);
    }
}

TEST(AddressTest, NumbersAreTheLeadingDecimalNumber) {
    struct Case {
        const char* text;
        // An empty optional means the number does not fit in 16 bits. Text with no number gives 0
        // instead, so callers that must tell "abc" from "0" need a check of their own.
        std::optional<std::int16_t> value;
    };
    const Case cases[] = {
        {"250", 250},  {"  2", 2},       {"2 zone", 2},
        {"abc", 0},    {"", 0},          {"-5", -5},
        {"+7", 7},     {"32767", 32767}, {"-32768", -32768},
        {"32768", {}}, {"-32769", {}},   {"99999999999999999999", {}},
        {"1 5", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tansy::ReadNumber(c.text), c.value);
    }
    // A point of 0 is left out of the text; any other is added after a dot.
    EXPECT_EQ(tansy::FullText({2, 250, 1, 0}), "2:250/1");
    EXPECT_EQ(tansy::FullText({2, 250, 1, 5}), "2:250/1.5");
}

TEST(NodeListTest, GroupsOfFourLines) {
    // Two groups followed by two empty lines, which must not be taken for the start of a third
    // group.
    std::istringstream in("2\r\n250\r\n2\r\n0\r\n1\r\n 123\r\n45\r\n6\r\n\r\n\r\n");
    const auto boards = tansy::ParseNodeList(in, "node.dat");
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[0].address.node, 2);
    EXPECT_EQ(boards[1].address.net, 123);
    EXPECT_EQ(boards[1].address.point, 6);
    // The blank before 123 stays in the text although the number is read as 123, unlike the
    // address of MAIL.CFG, which is stored cleaned.
    EXPECT_EQ(tansy::DestinationText(boards[1]), "1: 123/45.6");  // as written

    std::istringstream empty("");
    EXPECT_TRUE(tansy::ParseNodeList(empty, "node.dat").empty());
    // The first text has one whole group and a single line of the next; the second has a node
    // above 32767. Both are refused, while the empty list above is valid.
    for (const char* text : {"2\n250\n2\n0\n1\n", "2\n250\n70000\n0\n"}) {
        SCOPED_TRACE(text);
        std::istringstream bad(text);
        EXPECT_THROW(tansy::ParseNodeList(bad, "node.dat"), tansy::RunError);
    }
}

}  // namespace
