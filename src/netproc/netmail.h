#pragma once
// Stored netmail messages: one file N.msg per message in the netmail directory, a 190-byte
// header (all integers 16-bit little-endian) followed by the text.
//
//   offset  size  field
//        0    36  sender name, NUL, blanks      "Salvia Net Processor V 1.0" / "Salvia Tansy V 1.0"
//       36    36  receiver name, NUL, blanks    the same with ".0" added
//       72    72  subject, NUL, blanks          the attached file's absolute path
//      144    20  date and time                 "05 Mar 95  14:05:09" and a blank
//      164     2  times read                    0
//      166     2  destination node
//      168     2  origin node
//      170     2  cost                          0
//      172     2  origin net
//      174     2  destination net
//      176     2  destination zone
//      178     2  origin zone
//      180     2  destination point
//      182     2  origin point
//      184     2  reply to                      0
//      186     2  attributes                    0x0191: private, file attached, kill when
//                                               sent, local
//      188     2  next reply                    0
//      190        ^AFLAGS KFS, a blank, CR LF, then one CR LF line each:
//                 ^AMSGID: <origin> <8-hex serial>, ^AINTL <destination> <origin>,
//                 ^AFMPT <point> and ^ATOPT <point> when a point is not 0,
//                 ^APID: Tansy v1.00 hollis100
//
// The tosser exports lower-case N.msg with N of 2 or more (1.msg is the folder's
// high-water mark, which it keeps for itself), reads the subject as the path of the file to
// send, and routes by INTL, FMPT and TOPT. Messages are created exclusively: a number that
// is taken is passed over, never overwritten.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "netproc/address.h"
#include "netproc/console.h"
#include "platform/clock.h"
#include "text/civil_time.h"

namespace tansy {

enum class MessageKind { kQuery, kReply };

inline constexpr std::size_t kHeaderLength = 190;
inline constexpr std::size_t kSubjectOffset = 72;
inline constexpr std::size_t kSubjectLength = 72;
inline constexpr std::size_t kAttributeOffset = 186;
// The longest subject: the field holds the path and its NUL.
inline constexpr std::size_t kMaxSubjectLength = kSubjectLength - 1;

inline constexpr std::uint16_t kAttributes = 0x0191;
inline constexpr std::uint16_t kSentAttribute = 0x0008;
inline constexpr std::uint16_t kLocalAttribute = 0x0100;

struct NetMessage {
    MessageKind kind = MessageKind::kQuery;
    std::string subject;  // the attached file's path
    Address from;
    Address to;
    text::CivilTime written;
    std::uint64_t number = 0;  // the message's number, part of its MSGID serial
};

// "05 Mar 95  14:05:09 ": the 20 bytes of the date field.
std::string DateField(const text::CivilTime& t);

// The MSGID serial of message number written at t: 22 bits of the seconds since 1970 and
// the number's low 10 bits. Messages written in the same second differ in their numbers,
// and those of one second and number recur only after 48 days.
std::uint32_t MessageSerial(const text::CivilTime& t, std::uint64_t number);

// The message's bytes. Throws RunError when the subject does not fit its field.
std::string NetMessageBytes(const NetMessage& message);

// The number a stored message's name stands for: the leading digits of the part before
// ".msg" (any case), 0 when there are none.
std::uint64_t MessageNumberOf(std::string_view name);

// The next free message number in directory: one more than the highest number of its *.msg
// files, and never below 2. A missing directory gives 2.
std::uint64_t NextMessageNumber(const std::filesystem::path& directory);

// The paths that the unsent messages of directory attach: the subjects of its *.msg files
// that have the Local attribute and not the Sent one. Backslashes read as slashes.
std::set<std::string> UnsentAttachments(const std::filesystem::path& directory);

// Writes this board's messages into the netmail directory. A message is written whole under
// a temporary name first (PrepareMessage), then, once the run has flushed it and recorded
// it, put in place under the next free number (PublishMessage): the tosser never sees a
// message half-written, and a number taken meanwhile (by the tosser importing mail) is
// passed over, never overwritten.
class NetmailWriter {
  public:
    NetmailWriter(std::filesystem::path directory, Address origin, platform::Clock& clock,
                  Console& console);

    // Takes the next number afresh from the directory.
    void Rescan();

    // Writes the message of kind that attaches attachedFile (an absolute path) and goes to
    // destination under a temporary name in the directory; returns that name. Throws
    // RunError when the path does not fit the subject, std::system_error when the message
    // cannot be written.
    std::string PrepareMessage(const std::filesystem::path& attachedFile, MessageKind kind,
                               const Destination& destination);

    // Puts the prepared message in place as the next free N.msg and shows its number and the
    // "Sending" line. Returns the number.
    std::uint64_t PublishMessage(const std::string& temporary,
                                 const std::filesystem::path& attachedFile,
                                 const Destination& destination);

    // PrepareMessage, a flush, PublishMessage: one message on its own.
    std::uint64_t WriteNetMsg(const std::filesystem::path& attachedFile, MessageKind kind,
                              const Destination& destination);

    const std::filesystem::path& Directory() const { return directory_; }

  private:
    std::filesystem::path directory_;
    Address origin_;
    platform::Clock& clock_;
    Console& console_;
    std::uint64_t planned_ = 2;  // the number a prepared message expects (its MSGID serial)
    std::uint64_t next_ = 2;     // the first number a published message tries
};

}  // namespace tansy
