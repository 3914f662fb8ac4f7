#pragma once
// What the door's campaigns share: their command line (how many runs, the seed, how many run
// at once), runs spread over worker processes, and the table each prints at the end.
//
// A run is a function of its number and a random generator seeded from the campaign's seed
// and that number, so a failing run can be repeated alone (--only N). Each run returns one
// Outcome: its group (a row of the table), the checks it failed, the figure it measured.
// Workers are forked, each taking every J-th run, and report their outcomes through a pipe.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace campaign {

// A build under the sanitizers runs the programs several times slower: the campaigns' time
// budgets are for the real build, and stretch there (CI runs both).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
inline constexpr bool kSanitized = false;
#endif

inline double TimeBudgetMs(double ms) {
    return kSanitized ? 4 * ms : ms;
}

struct Options {
    int runs = 0;
    unsigned seed = 1;
    int jobs = 1;
    std::optional<int> only{};  // repeat this run alone
    double minutes = 0;         // for a campaign that runs for a time
};

// --runs N --seed S --jobs J --only N --minutes M; defaults from the campaign.
inline Options ParseOptions(int argc, char** argv, Options defaults, const char* usage) {
    Options options = defaults;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s\n", usage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (flag == "--runs") {
            options.runs = std::atoi(value());
        } else if (flag == "--seed") {
            options.seed = static_cast<unsigned>(std::strtoul(value(), nullptr, 10));
        } else if (flag == "--jobs") {
            options.jobs = std::max(1, std::atoi(value()));
        } else if (flag == "--only") {
            options.only = std::atoi(value());
        } else if (flag == "--minutes") {
            options.minutes = std::atof(value());
        } else {
            std::fprintf(stderr, "%s\n", usage);
            std::exit(2);
        }
    }
    return options;
}

// What one run found.
struct Outcome {
    std::string group{};                  // the row it counts in
    std::vector<std::string> failures{};  // the checks it failed, each with a word of detail
    double figure = 0;                    // what it measured (milliseconds, bytes...)
    double reference = 0;                 // the same measure of a reference program, taken
                                          // beside the figure, under the same load
    std::map<std::string, int> counts{};  // things it saw, added up per group
};

using Run = std::function<Outcome(int number, std::mt19937& random)>;

namespace internal {

inline std::string Encode(const Outcome& o) {
    std::ostringstream out;
    out << o.group << '\t' << o.figure << '\t' << o.reference << '\t' << o.failures.size() << '\t'
        << o.counts.size();
    for (const std::string& f : o.failures)
        out << '\t' << f;
    for (const auto& [name, count] : o.counts)
        out << '\t' << name << '\t' << count;
    std::string line = out.str();
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line + "\n";
}

inline Outcome Decode(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    Outcome o;
    if (fields.size() < 5) {
        o.group = "?";
        o.failures.push_back("a worker's report was cut short");
        return o;
    }
    o.group = fields[0];
    o.figure = std::atof(fields[1].c_str());
    o.reference = std::atof(fields[2].c_str());
    const std::size_t failures = std::strtoul(fields[3].c_str(), nullptr, 10);
    const std::size_t counts = std::strtoul(fields[4].c_str(), nullptr, 10);
    std::size_t at = 5;
    for (std::size_t i = 0; i < failures && at < fields.size(); ++i)
        o.failures.push_back(fields[at++]);
    for (std::size_t i = 0; i < counts && at + 1 < fields.size(); ++i, at += 2)
        o.counts[fields[at]] = std::atoi(fields[at + 1].c_str());
    return o;
}

inline Outcome OneRun(const Run& run, int number, unsigned seed) {
    std::mt19937 random(seed * 1000003u + static_cast<unsigned>(number));
    try {
        return run(number, random);
    } catch (const std::exception& e) {
        return {"?", {std::string("the run itself failed: ") + e.what()}};
    }
}

}  // namespace internal

// Every run, spread over options.jobs workers; the outcomes in the order of the runs.
inline std::vector<Outcome> RunAll(const Options& options, const Run& run) {
    std::vector<int> numbers;
    if (options.only) {
        numbers.push_back(*options.only);
    } else {
        for (int i = 0; i < options.runs; ++i)
            numbers.push_back(i);
    }
    std::vector<Outcome> outcomes(numbers.size());
    const int jobs = std::min<int>(options.jobs, static_cast<int>(numbers.size()));
    if (jobs <= 1) {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            outcomes[i] = internal::OneRun(run, numbers[i], options.seed);
            if (!outcomes[i].failures.empty()) {
                std::fprintf(stderr, "run %d (%s): %s\n", numbers[i], outcomes[i].group.c_str(),
                             outcomes[i].failures.front().c_str());
            }
        }
        return outcomes;
    }
    std::vector<std::pair<pid_t, int>> workers;
    for (int worker = 0; worker < jobs; ++worker) {
        int ends[2];
        if (::pipe(ends) != 0) std::abort();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            for (std::size_t i = static_cast<std::size_t>(worker); i < numbers.size();
                 i += static_cast<std::size_t>(jobs)) {
                const Outcome o = internal::OneRun(run, numbers[i], options.seed);
                if (!o.failures.empty()) {
                    std::fprintf(stderr, "run %d (%s): %s\n", numbers[i], o.group.c_str(),
                                 o.failures.front().c_str());
                }
                const std::string line = std::to_string(i) + "\t" + internal::Encode(o);
                if (::write(ends[1], line.data(), line.size()) < 0) ::_exit(3);
            }
            ::_exit(0);
        }
        ::close(ends[1]);
        workers.emplace_back(pid, ends[0]);
    }
    for (auto& [pid, fd] : workers) {
        std::string data;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            data.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        ::waitpid(pid, nullptr, 0);
        std::istringstream in(data);
        for (std::string line; std::getline(in, line);) {
            const std::size_t tab = line.find('\t');
            const std::size_t index = std::strtoul(line.substr(0, tab).c_str(), nullptr, 10);
            if (index < outcomes.size()) outcomes[index] = internal::Decode(line.substr(tab + 1));
        }
    }
    for (Outcome& o : outcomes) {
        if (o.group.empty()) o = {"?", {"a worker died before it reported the run"}};
    }
    return outcomes;
}

// Bytes as a C string would show them, for a failure's detail.
inline std::string Shown(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

// The p-th percentile (0-100) of figures, the nearest rank; 0 for none.
inline double Percentile(std::vector<double> figures, double p) {
    if (figures.empty()) return 0;
    std::sort(figures.begin(), figures.end());
    const auto rank = static_cast<std::size_t>(
        std::max(1.0, std::ceil(p / 100.0 * static_cast<double>(figures.size()))));
    return figures[std::min(rank, figures.size()) - 1];
}

// The table of a campaign: a row per group with its runs, failures and figures, then a line
// per check that failed anywhere. Returns the exit code: 1 when any run failed.
struct TableColumns {
    std::string figure = "worst";       // the heading of the figure columns ("ms", "bytes")
    bool percentiles = false;           // p50 and p99 besides the worst
    std::vector<std::string> counts{};  // the names in Outcome::counts to show, in order
    std::vector<std::string> maxima{};  // of those, the ones a row shows the largest of, not
                                        // the sum
};

inline int PrintTable(const std::string& title, const std::vector<Outcome>& outcomes,
                      const TableColumns& columns) {
    std::map<std::string, std::vector<const Outcome*>> groups;
    std::vector<std::string> order;
    for (const Outcome& o : outcomes) {
        if (groups.find(o.group) == groups.end()) order.push_back(o.group);
        groups[o.group].push_back(&o);
    }
    std::sort(order.begin(), order.end());
    int width = 34;
    for (const std::string& name : order)
        width = std::max(width, static_cast<int>(name.size()) + 1);
    std::printf("%s\n", title.c_str());
    std::printf("%-*s %5s %8s", width, "", "runs", "failures");
    for (const std::string& name : columns.counts)
        std::printf(" %*s", static_cast<int>(std::max<std::size_t>(name.size(), 6)), name.c_str());
    if (columns.percentiles) std::printf(" %8s %8s", "p50", "p99");
    std::printf(" %8s\n", columns.figure.c_str());
    const auto row = [&](const std::string& name, const std::vector<const Outcome*>& runs) {
        std::vector<double> figures;
        int failed = 0;
        std::map<std::string, int> counts;
        for (const Outcome* o : runs) {
            figures.push_back(o->figure);
            if (!o->failures.empty()) ++failed;
            for (const auto& [count, value] : o->counts) {
                const bool largest = std::find(columns.maxima.begin(), columns.maxima.end(),
                                               count) != columns.maxima.end();
                counts[count] = largest ? std::max(counts[count], value) : counts[count] + value;
            }
        }
        std::printf("%-*s %5zu %8d", width, name.c_str(), runs.size(), failed);
        for (const std::string& count : columns.counts)
            std::printf(" %*d", static_cast<int>(std::max<std::size_t>(count.size(), 6)),
                        counts[count]);
        if (columns.percentiles)
            std::printf(" %8.1f %8.1f", Percentile(figures, 50), Percentile(figures, 99));
        std::printf(" %8.1f\n",
                    figures.empty() ? 0.0 : *std::max_element(figures.begin(), figures.end()));
    };
    std::vector<const Outcome*> all;
    for (const std::string& name : order) {
        row(name, groups[name]);
        all.insert(all.end(), groups[name].begin(), groups[name].end());
    }
    if (order.size() > 1) row("all", all);
    std::map<std::string, int> checks;
    int failedRuns = 0;
    for (const Outcome& o : outcomes) {
        if (!o.failures.empty()) ++failedRuns;
        for (const std::string& f : o.failures)
            ++checks[f.substr(0, f.find(':'))];
    }
    for (const auto& [check, count] : checks)
        std::printf("  failed: %-40s %d\n", check.c_str(), count);
    std::printf("runs: %zu passed, %d failed\n", outcomes.size() - failedRuns, failedRuns);
    return failedRuns == 0 ? 0 : 1;
}

}  // namespace campaign
