// MAIL.CFG and node.dat readers on any bytes: a value, a list or a RunError, nothing else.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "netproc/mail_config.h"
#include "netproc/node_list.h"
#include "netproc/query_answer.h"
#include "netproc/run_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        std::istringstream in(bytes);
        tansy::ParseMailConfig(in, "MAIL.CFG");
    } catch (const tansy::RunError&) {
    }
    try {
        std::istringstream in(bytes);
        for (const tansy::Destination& board : tansy::ParseNodeList(in, "node.dat")) {
            (void)tansy::DestinationText(board);
        }
    } catch (const tansy::RunError&) {
    }
    // The same bytes as the address lines of an arrived query.
    formats::QueryFile query;
    std::istringstream lines(bytes);
    for (std::string& line : query.address)
        std::getline(lines, line);
    (void)tansy::ReplyDestination(query);
    return 0;
}
