#pragma once
// Names of the files that travel (the copies of queries tansy attaches and the replies it
// writes), unique across the network. Every board of a network may work in the same second,
// and a receiving mailer takes a second file of one name, size and time for the first, so a
// name is made from who writes it and how many it has written, never from the time:
//
//   BBBBBCCC.SLV     eight characters of 0-9 and A-Z, and the extension (.SLV or .REP)
//   BBBBB            this board's code, from its address (five base-36 digits)
//   CCC              this board's counter (three base-36 digits)
//
// The board code (36^5 = 60,466,176 codes) is exact for the addresses boards have: a node
// (point 0) of zone 1-8 with net 1-4096 and node 0-1023 has the code
// ((zone - 1) * 4096 + net - 1) * 1024 + node, below 2^25 = 33,554,432, which no other
// address has. Any other address (a point, a zone above 8, a larger net or node) gets one of
// the 26,911,744 codes above those from a hash of its four numbers: two such boards share a
// code with a chance of 1 in 26.9 million, among 100 of them in one network about 1 in 5,400.
// Boards that share no code never send two files of one name.
//
// The counter lives in the spool folder (tansy.seq, one decimal number: the next count) and
// is read and written only under the journal's lock. It is saved past every name handed out
// before the journal records the name (TravelNames::Save), so that no crash can hand out
// again a name that may already have been sent; a crash in between only skips names. It comes
// round after 46,656 names, and a counter file that is lost or damaged starts again from 0;
// both are harmless: a name is never given while a file of that name waits in the spool
// folder (TakenNames), so the tosser never sees two waiting files of one name, and a
// receiving mailer that still holds an older file of the name (sent runs, so seconds, before)
// keeps the new one beside it, as its time differs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "formats/query_file.h"
#include "netproc/address.h"

namespace tansy {

// The counter's file in the spool folder.
inline constexpr const char* kCounterName = "tansy.seq";

// Names of one board before its counter comes round: 36^3.
inline constexpr std::uint32_t kCounterCycle = 46'656;
// Board codes: 36^5, the first kExactCodes of them the exact ones.
inline constexpr std::uint32_t kBoardCodes = 60'466'176;
inline constexpr std::uint32_t kExactCodes = 1u << 25;

// The code of the board at address (see above).
std::uint32_t BoardCode(const Address& address);

// The name of count (taken modulo kCounterCycle) of the board with code: eight base-36
// digits and extension.
std::string TravelName(std::uint32_t code, std::uint32_t count, std::string_view extension);

class TravelNames {
  public:
    // Reads the counter of the board at origin from spool/tansy.seq. A file that is missing
    // starts the count at 0; one that holds no count starts it at 0 too, and Damage() says so.
    // Throws std::system_error when the file cannot be read for another reason.
    TravelNames(const std::filesystem::path& spool, const Address& origin);

    // The next name of the count with extension that taken does not hold; it is added to
    // taken. Throws std::system_error (EEXIST) when all kCounterCycle names are taken.
    std::string Next(formats::TakenNames& taken, std::string_view extension);

    // Puts the counter on disk, past every name handed out so far (nothing when it is
    // already there). Throws std::system_error.
    void Save();

    // What was wrong with the counter file when it was read, for the sysop; empty when nothing.
    const std::string& Damage() const { return damage_; }

  private:
    std::filesystem::path path_;
    std::uint32_t code_;
    std::uint32_t next_ = 0;
    bool unsaved_ = false;
    std::string damage_;
};

}  // namespace tansy
