/*
 * Checks stored messages byte by byte, then the writer that numbers them and the scan that finds
 * attachments still to be sent. Most tests start from one sample message and change a single part,
 * so the expected offsets follow from the exact layout test. Numbering and scanning work on real
 * files in a Board's netmail folder.
 */
#include "netproc/netmail.h"

#include <gtest/gtest.h>

#include "board.h"
#include "netproc/run_error.h"

namespace {
using tansy::MessageKind;
using tansy_testing::Board;
using tansy_testing::kBoardTime;

// Builds a fixed-width header field: the text, one NUL, then blanks up to the width. The text must
// be shorter than the width, or resize() would cut off the NUL.
std::string Field(std::string_view text, std::size_t width) {
    std::string field(text);
    field += '\0';
    field.resize(width, ' ');
    return field;
}

// The sample goes from 2:250/1 to 2:250/2 as message 2, with both points 0, so no point lines are
// expected in its text.
tansy::NetMessage QueryMessage() {
    return {.kind = MessageKind::kQuery,
            .subject = "/bbs/door/tansy.out/03050905.SLV",
            .from = {2, 250, 1, 0},
            .to = {2, 250, 2, 0},
            .written = kBoardTime,
            .number = 2};
}

TEST(NetmailTest, MessageBytesAreLaidOutExactly) {
    const std::string bytes = tansy::NetMessageBytes(QueryMessage());
    // The header is 36 + 36 + 72 + 20 + 26 = 190 bytes. Its 13 numbers are 16 bits each, low byte
    // first, so net 250 is \xfa\0; the explicit length 26 keeps the NULs, which would otherwise
    // end the string.
    const std::string expected =
        Field("Salvia Net Processor V 1.0", 36) + Field("Salvia Net Processor V 1.0.0", 36) +
        Field("/bbs/door/tansy.out/03050905.SLV", 72) +
        "05 Mar 95  14:05:09 "  // 5 March 1995 14:05:09, a blank and no NUL
        + std::string(
              "\0\0"      // times read
              "\x02\0"    // destination node
              "\x01\0"    // origin node
              "\0\0"      // cost
              "\xfa\0"    // origin net 250
              "\xfa\0"    // destination net
              "\x02\0"    // destination zone
              "\x02\0"    // origin zone
              "\0\0"      // destination point
              "\0\0"      // origin point
              "\0\0"      // reply to
              "\x91\x01"  // attribute 401 = 0x0191
              "\0\0",     // next reply
              26) +
        "\x01"
        "FLAGS KFS \r\n"
        "\x01"
        "MSGID: 2:250/1 67145402\r\n"
        "\x01"
        "INTL 2:250/2 2:250/1\r\n"
        "\x01"
        "PID: Tansy v1.00 hollis100\r\n";
    EXPECT_EQ(bytes, expected);
    // The attribute lies at 164 + 11 * 2 = 186, and the text starts right after the header at 190.
    // Other tests patch or read these offsets.
    EXPECT_EQ(bytes.substr(186, 2), "\x91\x01");
    EXPECT_EQ(bytes[190], '\x01');
}

TEST(NetmailTest, ReplyNamesPointsAndDates) {
    tansy::NetMessage message = QueryMessage();
    message.kind = MessageKind::kReply;
    message.from.point = 7;
    message.to.point = 3;
    message.written = {1995, 12, 31, 23, 59, 58, 0};
    const std::string bytes = tansy::NetMessageBytes(message);
    EXPECT_EQ(bytes.substr(0, 72),
              Field("Salvia Tansy V 1.0", 36) + Field("Salvia Tansy V 1.0.0", 36));
    EXPECT_EQ(bytes.substr(144, 20), "31 Dec 95  23:59:58 ");
    // The destination point comes first, at 164 + 8 * 2 = 180, then the origin point. The length
    // is given because the bytes contain NULs.
    EXPECT_EQ(bytes.substr(180, 4), std::string("\x03\0\x07\0", 4));  // points
    // INTL never carries points; FMPT and TOPT do, and MSGID names the origin point.
    EXPECT_NE(bytes.find("\x01MSGID: 2:250/1.7 "), std::string::npos);
    EXPECT_NE(bytes.find("\x01INTL 2:250/2 2:250/1\r\n\x01"
                         "FMPT 7\r\n\x01TOPT 3\r\n"),
              std::string::npos);
}

TEST(NetmailTest, SerialsDifferPerMessage) {
    // The same value appears in hexadecimal in the MSGID line of the layout test. Number and time
    // both have to affect it, or two messages of one run, or one number used again a second later,
    // would share an identifier.
    EXPECT_EQ(tansy::MessageSerial(kBoardTime, 2), 0x67145402u);
    EXPECT_NE(tansy::MessageSerial(kBoardTime, 2), tansy::MessageSerial(kBoardTime, 3));
    text::CivilTime next = kBoardTime;
    next.second += 1;
    EXPECT_NE(tansy::MessageSerial(kBoardTime, 2), tansy::MessageSerial(next, 2));
}

TEST(NetmailTest, ASubjectThatDoesNotFitIsAnErrorNeverACutPath) {
    tansy::NetMessage message = QueryMessage();
    // The field has 72 bytes, so 1 + 70 characters and the NUL fill it exactly. One more must
    // throw, since a shortened path would name a different file or none.
    message.subject = "/" + std::string(70, 'a');  // 71 bytes and the NUL fit
    EXPECT_EQ(tansy::NetMessageBytes(message).substr(72, 72), message.subject + '\0');
    message.subject += "b";
    EXPECT_THROW(tansy::NetMessageBytes(message), tansy::RunError);
}

// The next number is one above the highest leading number among the .msg files, but at least 2.
// README.MSG counts as 0, which would give 1, so the lower limit applies; a missing folder gives 2
// as well.
TEST(NetmailTest, NumberingStartsAtTwoAndFollowsTheHighestMessage) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::uint64_t next;
    };
    const Case cases[] = {
        {"empty folder", {}, 2},
        {"only the high-water mark", {"1.msg"}, 2},
        {"7 and 12 in any case", {"7.MSG", "12.msg"}, 13},
        {"README.MSG counts 0", {"README.MSG"}, 2},
        {"leading digits count", {"40abc.msg", "3.msg"}, 41},
        {"other files do not count", {"99.txt", "5.msg"}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        for (const std::string& file : c.files)
            Board::Write(board.netmail / file, "x");
        EXPECT_EQ(tansy::NextMessageNumber(board.netmail), c.next);
    }
    EXPECT_EQ(tansy::NextMessageNumber("/nonexistent/netmail"), 2u);
}

TEST(NetmailTest, WriterSkipsATakenNumberAndShowsEachMessage) {
    Board board;
    tansy::NetmailWriter writer(board.netmail, {2, 250, 1, 0}, board.clock, board.console);
    // The scan is done once, and the writer counts on from there. It starts at 2, finds that
    // taken, writes 3 and then uses 4 without another scan.
    writer.Rescan();
    // Another program takes number 2 after the scan: it is passed over, never overwritten.
    Board::Write(board.netmail / "2.msg", "someone else's");
    const tansy::Destination to{{2, 250, 2, 0}, {"2", "250", "2", "0"}};
    EXPECT_EQ(writer.WriteNetMsg("/x/tansy.out/A.SLV", MessageKind::kQuery, to), 3u);
    EXPECT_EQ(writer.WriteNetMsg("/x/tansy.out/A.SLV", MessageKind::kQuery, to), 4u);
    EXPECT_EQ(Board::Read(board.netmail / "2.msg"), "someone else's");
    EXPECT_EQ(Board::Subject(board.netmail / "4.msg"), "/x/tansy.out/A.SLV");
    // The address shown is built from the destination's texts, so point 0 appears as .0, unlike in
    // FullText, which leaves it out.
    EXPECT_EQ(board.console.Texts(),
              (std::vector<std::string>{"Writing NetMsg # 3", "Sending A.SLV 2:250/2.0",
                                        "Writing NetMsg # 4", "Sending A.SLV 2:250/2.0"}));
}

TEST(NetmailTest, UnsentAttachmentsAreLocalMessagesNotYetSent) {
    Board board;
    // Writes a valid message and then replaces its attribute at offset 186, low byte first, so
    // each file differs only in subject and attribute.
    auto write = [&](const char* name, const char* subject, std::uint16_t attributes) {
        tansy::NetMessage message = QueryMessage();
        message.subject = subject;
        std::string bytes = tansy::NetMessageBytes(message);
        bytes[186] = static_cast<char>(attributes & 0xFF);
        bytes[187] = static_cast<char>(attributes >> 8);
        Board::Write(board.netmail / name, bytes);
    };
    write("2.msg", "/s/UNSENT.SLV", 0x0191);
    write("3.msg", "/s/SENT.SLV", 0x0191 | tansy::kSentAttribute);
    // 0x0011 marks a private message with a file attached but lacks the local bit 0x0100, so its
    // file is not one this board has to keep.
    write("4.msg", "/s/ARRIVED.SLV", 0x0011);  // tossed in from another board: not local
    write("5.msg", "\\s\\DOS.REP", 0x0191);
    Board::Write(board.netmail / "6.msg", "short");
    // Backslashes in a subject come back as slashes, so the paths can be compared with those of
    // the spool folder. The sent message, the arrived one and the file too short for a header are
    // left out.
    EXPECT_EQ(tansy::UnsentAttachments(board.netmail),
              (std::set<std::string>{"/s/DOS.REP", "/s/UNSENT.SLV"}));
}

}  // namespace
