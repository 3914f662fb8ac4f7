/*
 * Builds names for travelling files from a board code and a counter kept on disk. The constructor
 * derives the code from the address and loads the counter; Next turns both into a name and
 * advances the counter in memory only. The caller must then call Save before a name is recorded or
 * used, or a crash could hand it out again.
 */
#include "netproc/travel_names.h"

#include <cerrno>
#include <charconv>
#include <system_error>

#include "platform/files.h"
#include "platform/safe_file.h"
#include "text/trim.h"

namespace tansy {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBase36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The exact range: zones 1-8, nets 1-4096, nodes 0-1023, point 0.
constexpr int kExactZones = 8;
constexpr int kExactNets = 4096;
constexpr int kExactNodes = 1024;
// These tie the ranges here to the constants of the header: changing one side alone stops the
// build instead of letting exact and hashed codes overlap.
static_assert(std::uint64_t{kExactZones} * kExactNets * kExactNodes == kExactCodes);
static_assert(kExactCodes < kBoardCodes);
static_assert(std::uint64_t{kBoardCodes} == 36ull * 36 * 36 * 36 * 36);
static_assert(kCounterCycle == 36 * 36 * 36);

// The counter file holds one short number: anything longer is no counter of tansy's.
constexpr std::size_t kMaxCounterBytes = 64;

// 64-bit FNV-1a over the address's numbers, each as two bytes, low byte first: the same
// on every machine.
std::uint64_t AddressHash(const Address& address) {
    std::uint64_t hash = 14'695'981'039'346'656'037ull;
    for (const std::int16_t part : {address.zone, address.net, address.node, address.point}) {
        // Going through 16 unsigned bits gives negative parts a fixed pattern: -1 is hashed as FF
        // FF.
        const unsigned bits = static_cast<std::uint16_t>(part);
        for (const unsigned byte : {bits & 0xFFu, bits >> 8u}) {
            hash ^= byte;
            hash *= 1'099'511'628'211ull;
        }
    }
    return hash;
}

// Fills the digits from the right and pads with zeros: 37 in three digits gives "011". A value too
// large for the width would lose its high digits, so TravelName reduces both numbers first.
void AppendBase36(std::string& name, std::uint32_t value, int digits) {
    std::string part(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        part[static_cast<std::size_t>(i)] = kBase36[value % 36];
        value /= 36;
    }
    name += part;
}

}  // namespace

std::uint32_t BoardCode(const Address& address) {
    const bool exact = address.point == 0 && address.zone >= 1 && address.zone <= kExactZones &&
                       address.net >= 1 && address.net <= kExactNets && address.node >= 0 &&
                       address.node < kExactNodes;
    if (exact) {
        // Zone 1, net 2, node 3 gives (0 * 4096 + 1) * 1024 + 3 = 1027, written "000SJ" in a name.
        return (static_cast<std::uint32_t>(address.zone - 1) * kExactNets +
                static_cast<std::uint32_t>(address.net - 1)) *
                   kExactNodes +
               static_cast<std::uint32_t>(address.node);
    }
    return kExactCodes +
           static_cast<std::uint32_t>(AddressHash(address) % (kBoardCodes - kExactCodes));
}

std::string TravelName(std::uint32_t code, std::uint32_t count, std::string_view extension) {
    std::string name;
    AppendBase36(name, code % kBoardCodes, 5);
    AppendBase36(name, count % kCounterCycle, 3);
    name += extension;
    return name;
}

TravelNames::TravelNames(const fs::path& spool, const Address& origin)
    : path_(spool / kCounterName), code_(BoardCode(origin)) {
    std::string bytes;
    try {
        bytes = platform::ReadBoundedFile(path_, kMaxCounterBytes);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory) return;
        // Only a file that cannot be a counter restarts the count. Any other read failure is
        // passed on, since the counter may be intact and starting from 0 would repeat names.
        if (error.code() != platform::FileError::kNotRegularFile &&
            error.code() != std::errc::file_too_large) {
            throw;
        }
        damage_ = path_.string() + " holds no count (" + error.what() +
                  "); this board's names are counted again from 0";
        return;
    }
    // One line: the count, blanks around it allowed.
    std::string_view count = bytes;
    // One line ending is taken off, LF or CR LF, before the blanks.
    if (count.ends_with('\n')) count.remove_suffix(1);
    if (count.ends_with('\r')) count.remove_suffix(1);
    count = text::Trim(count);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), value);
    // from_chars stops at the first character that is no digit, so the test of end is what refuses
    // "12x". A number too big for 32 bits shows in error, and 46656 itself fails the last test.
    if (count.empty() || error != std::errc() || end != count.data() + count.size() ||
        value >= kCounterCycle) {
        damage_ = path_.string() + " holds no count below " + std::to_string(kCounterCycle) +
                  "; this board's names are counted again from 0";
        return;
    }
    next_ = value;
}

std::string TravelNames::Next(formats::TakenNames& taken, std::string_view extension) {
    for (std::uint32_t tries = 0; tries < kCounterCycle; ++tries) {
        std::string name = TravelName(code_, next_, extension);
        // The counter moves on even when the name turns out to be taken, and wraps from 46655 to
        // 0, so the loop tries each count once before giving up.
        next_ = (next_ + 1) % kCounterCycle;
        unsaved_ = true;
        if (!taken.Contains(name)) {
            taken.Add(name);
            return name;
        }
    }
    throw std::system_error(EEXIST, std::generic_category(),
                            "all " + std::to_string(kCounterCycle) +
                                " names of this board wait in " + taken.Directory().string());
}

void TravelNames::Save() {
    if (!unsaved_) return;
    platform::ReplaceFile(path_, std::to_string(next_) + "\n");
    // Cleared only after the write succeeded: if ReplaceFile throws, the count stays pending and a
    // later Save tries again.
    unsaved_ = false;
}

}  // namespace tansy
