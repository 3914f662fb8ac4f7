// Speed of the diagnosis and search-word scans over a record file with no match.
//
//   formats_scan_bench generate RECORDS RECORD_FILE LINE_FILE
//       writes RECORDS generated records to RECORD_FILE, and the same records with a newline
//       after each to LINE_FILE (the form that grep reads);
//   formats_scan_bench [--file=RECORD_FILE] [benchmark options]
//       scans RECORD_FILE (by default 1,000 generated records in a temporary directory) and
//       prints the peak resident memory of the process at the end.
//
// bench/formats/scan.sh runs both sizes side by side with cat and grep.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formats/record_scan.h"

namespace {
namespace fs = std::filesystem;

// Texts that the generated records never hold: the scans run through without a match.
constexpr std::string_view kAbsentSymptom = "PURPLE TOES";
// Unlike the text above it, this word is in kWords, so generated symptom lines do hold it. The
// scan stays without a match only because of kAbsentSymptom.
constexpr std::string_view kOtherSymptom = "FEVER";
constexpr std::string_view kAbsentWord = "QUICKSILVER";

// Words of the kind the database holds, for text that looks like its records.
constexpr std::string_view kWords[] = {
    "FEVER",    "COUGH",    "HEADACHE",  "NAUSEA",       "VOMITING", "RASH",      "ITCHING",
    "SORE",     "THROAT",   "PAIN",      "CHEST",        "SKIN",     "INFECTION", "VIRUS",
    "BACTERIA", "CHRONIC",  "ACUTE",     "INFLAMMATION", "OF",       "THE",       "AND",
    "WITH",     "IN",       "A",         "IS",           "BLOOD",    "PRESSURE",  "HEART",
    "LUNGS",    "KIDNEYS",  "LIVER",     "STOMACH",      "JOINTS",   "MUSCLES",   "BONES",
    "FATIGUE",  "WEAKNESS", "DIZZINESS", "SWELLING",     "REDNESS",  "DRY",       "HIGH",
    "LOSS",     "APPETITE", "WEIGHT",    "SLEEP",        "WATER",    "HANDS",     "WASH",
    "VACCINE",  "DOCTOR",   "ADULTS",    "CHILDREN",     "WOMEN",    "MEN",       "OVER",
    "YEARS",    "OFTEN",    "USUALLY",   "SEVERE",       "MILD",     "DIET",      "EXERCISE",
};

// Makes pseudo-random text from one engine with a fixed seed, so repeated runs of the same build
// produce the same records. Line and Chance both draw from that engine: adding, dropping or
// reordering a call changes all the text that follows.
class TextMaker {
  public:
    // A line of up to width characters of words, possibly none.
    std::string Line(std::size_t width, std::size_t maxWords) {
        std::string line;
        const std::size_t words = std::uniform_int_distribution<std::size_t>(1, maxWords)(random_);
        for (std::size_t i = 0; i < words; ++i) {
            const std::string_view word = kWords[pick_(random_)];
            // The 1 stands for the joining space and is counted for the first word too. With width
            // 80, a line of 75 characters still takes RASH (75 + 4 + 1 = 80), while one of 70 ends
            // at INFLAMMATION (70 + 12 + 1 = 83); no shorter word is tried in its place.
            if (line.size() + word.size() + 1 > width) break;
            if (!line.empty()) line += ' ';
            line += word;
        }
        return line;
    }
    bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }

  private:
    std::mt19937 random_{1994};
    // Both bounds are inclusive, hence the - 1 to stay inside kWords.
    std::uniform_int_distribution<std::size_t> pick_{0, std::size(kWords) - 1};
};

// Fills the first used lines, or all N if used is larger, and leaves the rest as the caller set
// them.
template <std::size_t N>
void FillLines(std::array<formats::RecordLine, N>& lines, TextMaker& maker, std::size_t used,
               std::size_t maxWords) {
    for (std::size_t i = 0; i < used && i < N; ++i) {
        formats::Store(lines[i], maker.Line(formats::kLineLength, maxWords));
    }
}

// Starts from a blank record because the fields are only partly filled: half of the records, on
// average, get 12 definition lines and the others 6, and symptoms and prevention vary in the same
// way.
formats::MedicalRecord MakeRecord(TextMaker& maker) {
    formats::MedicalRecord record = formats::MedicalRecord::Blank();
    formats::Store(record.illnessName, maker.Line(formats::kNameLength, 3));
    FillLines(record.definition, maker, maker.Chance(0.5) ? 12 : 6, 14);
    FillLines(record.bodyParts, maker, 2, 5);
    formats::Store(record.riskGroup, maker.Line(formats::kLineLength, 8));
    FillLines(record.symptoms, maker, maker.Chance(0.5) ? 10 : 5, 3);
    formats::Store(record.cause, maker.Line(formats::kLineLength, 10));
    FillLines(record.prevention, maker, maker.Chance(0.5) ? 8 : 4, 12);
    return record;
}

// Makes and writes one record at a time, so memory use does not grow with the count. The line file
// ends up one byte per record longer than the record file. A count of zero or less gives two empty
// files.
int Generate(long records, const char* recordPath, const char* linePath) {
    std::ofstream recordFile(recordPath, std::ios::binary);
    std::ofstream lineFile(linePath, std::ios::binary);
    TextMaker maker;
    for (long n = 0; n < records; ++n) {
        const formats::MedicalRecord record = MakeRecord(maker);
        const std::string_view bytes = formats::RecordBytes(record);
        recordFile.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        lineFile.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        lineFile.put('\n');
    }
    // Closing flushes what is still buffered, so the check below also catches a write that fails
    // only at that point. An earlier failure, such as a file that did not open, stays set in the
    // stream until then.
    recordFile.close();
    lineFile.close();
    if (!recordFile || !lineFile) {
        std::perror("cannot write the generated files");
        return 1;
    }
    return 0;
}

void ScanSymptoms(benchmark::State& state, const fs::path& path) {
    // Opened once, outside the timed loop, so the rate leaves out the cost of opening.
    const formats::RecordFile file(path);
    std::int64_t matches = 0;
    for (auto _ : state) {
        formats::ScanSymptoms(file, kAbsentSymptom, kOtherSymptom,
                              [&](std::int64_t, const formats::MedicalRecord&) {
                                  ++matches;
                                  return formats::ScanStep::kContinue;
                              });
    }
    // The count runs over all iterations; a single match means the file does not suit this
    // measurement, and the run is reported as an error.
    if (matches != 0) state.SkipWithError("the absent symptom was found");
    // Each iteration counts as one pass over the whole file: 3 iterations over 1,000,000 bytes
    // make 3,000,000.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

void ScanNameAndDefinition(benchmark::State& state, const fs::path& path) {
    const formats::RecordFile file(path);
    std::int64_t matches = 0;
    for (auto _ : state) {
        formats::ScanNameAndDefinition(file, kAbsentWord,
                                       [&](std::int64_t, const formats::MedicalRecord&) {
                                           ++matches;
                                           return formats::ScanStep::kContinue;
                                       });
    }
    if (matches != 0) state.SkipWithError("the absent word was found");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

long PeakResidentKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives this value in kilobytes. It is the high-water mark of the whole process, so
    // generating the records counts too when that happened in this run.
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string_view(argv[1]) == "generate") {
        return Generate(std::atol(argv[2]), argv[3], argv[4]);
    }
    fs::path path;
    fs::path temporary;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--file=")) {
            // 7 is the length of the prefix. If the option is repeated the last one wins, and an
            // empty value leads to generated records as if it were absent.
            path = arg.substr(7);
        } else {
            // Everything else, the program name included, goes on to the benchmark library.
            args.push_back(argv[i]);
        }
    }
    if (path.empty()) {
        // A writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/salvia-scan-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            std::perror("cannot create a temporary directory");
            return 1;
        }
        temporary = pattern;
        path = temporary / "salvia.dat";
        if (Generate(1000, path.c_str(), (temporary / "salvia.txt").c_str()) != 0) return 1;
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // The path must be settled by now, as it is bound to the benchmark here. Real time makes
    // waiting for the file count in the rate.
    benchmark::RegisterBenchmark("ScanSymptoms", ScanSymptoms, path)->UseRealTime();
    benchmark::RegisterBenchmark("ScanNameAndDefinition", ScanNameAndDefinition, path)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Must follow the runs, which open the file by its path. With --file, temporary is empty and
    // nothing is deleted.
    if (!temporary.empty()) fs::remove_all(temporary);
    std::printf("peak RSS: %ld KB\n", PeakResidentKilobytes());
    return 0;
}
