// The query reader on any bytes: it must neither crash nor keep more than its line limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "formats/query_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const formats::QueryReading reading = formats::ReadQueryFile(in);
    if (reading.query) {
        const formats::QueryFile& query = *reading.query;
        for (const std::string* line : {&query.sender, &query.addressee, &query.dateLine,
                                        &query.searchWord, &query.address[0]}) {
            if (line->size() > formats::kMaxQueryLineLength) std::abort();
        }
    } else if (formats::FaultText(reading).empty()) {
        std::abort();
    }
    return 0;
}
