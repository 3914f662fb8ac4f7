#pragma once
// Queries that arrived from other boards: each is read and searched for in the local record
// file (all of them in one pass over it); every illness whose name or definition holds the
// search word goes back to the asking board as one reply file, attached to a message; the
// query is deleted once every reply and every message is in place, so that a run cut short
// loses no query and the next one answers none twice.
//
// Only members ask (see members.h): a query naming a board that node.dat does not list, or
// this board itself, is shown on the console and in the machine's log and deleted
// unanswered. What a query gets is bounded by lines 10 and 11 of MAIL.CFG (see
// reply_limits.h): the first matches in record order, and the queries of a board that has
// had its replies of the run wait in the inbound, untouched, for the next run.
//
// The reply file (read by the door, which needs line 3 and shows the rest as it stands):
//   From : Tansy @ <zone>:<net>/<node>.<point>     this board, MAIL.CFG lines 2-5
//   Date : MM-DD-YYYY at HH:MM:SS
//   <the asking caller's name, query line 5>
//   ILLNESS: <the 50 characters of the name>
//   DEFINITION:            then each definition line not starting with a blank
//   BODY PARTS INVOLVED:   then both body-parts lines
//   SEX AFFECTED:          then the sex / age of high risk line
//   SYMPTOMS:              then each symptom line not starting with a blank
//   CAUSE:                 then the cause line
//   PREVENTION:            then each prevention line not starting with a blank
// Record lines are their first 79 characters, trailing blanks kept; every line ends in CR LF.
//
// A query comes from outside: one that is not a regular file is left alone, and one that no
// door wrote (lines too long, control characters, too few lines, an address out of range)
// is shown on the console and deleted unanswered. The run goes on with the next file.

#include <optional>
#include <string>
#include <string_view>

#include "formats/medical_record.h"
#include "formats/query_file.h"
#include "formats/record_file.h"
#include "netproc/address.h"
#include "netproc/run_context.h"

namespace tansy {

// The reply to caller about record, written at now by the board of config.
std::string ReplyText(const MailConfig& config, const text::CivilTime& now, std::string_view caller,
                      const formats::MedicalRecord& record);

struct DestinationReading {
    std::optional<Destination> destination;
    std::string fault;  // why there is none
};

// The asking board: query lines 1-4, each read as a MAIL.CFG value (the door copies them
// from there). Zone and net must lie in 1..32767, node and point in 0..32767.
DestinationReading ReplyDestination(const formats::QueryFile& query);

// Answers every query of the inbound folder ("*.SLV", and "*.SLV.<n>" as the mailer names a
// second file of a waiting name) from the record file, which the run has checked is there
// when queries wait; the replies go to the asking member as node.dat writes its address.
void AnswerQueries(RunContext& run);

}  // namespace tansy
