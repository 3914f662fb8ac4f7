#pragma once
// What the door's campaigns share on top of campaign.h: how a door's end is checked, and the
// main() of a campaign that runs a list of cases in rounds.

#include <initializer_list>
#include <sstream>
#include <string>

#include "campaigns/campaign.h"
#include "e2e/support/e2e.h"

namespace campaign {

// A failure "end: <how the door ended>" unless it ended one of the ways wanted.
inline void ExpectEnd(Outcome& outcome, const e2e::ExitStatus& status,
                      std::initializer_list<e2e::ExitStatus> wanted) {
    for (const e2e::ExitStatus& ok : wanted) {
        if (status == ok) return;
    }
    std::ostringstream how;
    how << status;
    outcome.failures.push_back("end: " + how.str());
}

// main() of a campaign of cases: --runs is the number of rounds of every case.
inline int RunCases(int argc, char** argv, const char* program, std::size_t cases, const Run& run,
                    const std::string& title, const TableColumns& columns) {
    Options options = ParseOptions(
        argc, argv, {.runs = 1, .jobs = 2},
        (std::string("usage: ") + program + " [--runs ROUNDS] [--seed S] [--jobs J] [--only N]")
            .c_str());
    options.runs *= static_cast<int>(cases);
    const std::vector<Outcome> outcomes = RunAll(options, [&](int number, std::mt19937& random) {
        return run(number % static_cast<int>(cases), random);
    });
    return PrintTable(title + " (seed " + std::to_string(options.seed) + ")", outcomes, columns);
}

}  // namespace campaign
