/*
 * Checks the illness database as a file of 2770-byte records numbered from 1: how a length becomes
 * a count, what each access may open or create, and what reads and writes do at and past the end.
 * The tests build files of chosen lengths in a temporary directory, go through RecordFile, and
 * then compare raw bytes, so padding and leftovers count too. Two notions of size run through
 * them: Count rounds a partial last record to the nearest, while the damage report and the cutting
 * of a tail go by whole records only.
 */
#include "formats/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "support/small_file_system.h"
#include "support/temp_directory.h"

namespace {
using formats::kRecordLength;
using formats::MedicalRecord;
using formats::RecordFile;

// Begins with a blank record so that each byte outside the name is known. Tests can then compare
// whole records, not just names.
MedicalRecord Named(std::string_view name) {
    MedicalRecord record = MedicalRecord::Blank();
    formats::Store(record.illnessName, name);
    return record;
}

// Gives 0 when the action throws nothing. Only the number is kept, not its category, so this suits
// errno values; an exception of another type passes through and fails the test.
int ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

// Half a record is 1385 bytes, and only an exact half goes to the even side: 5.5 records count as
// 6, but 6.5 also count as 6, and 7.5 count as 8. One byte more than a half rounds up, as 1386
// shows.
TEST(RecordCount, RoundsHalfARecordToTheEvenNeighbour) {
    struct Case {
        std::uint64_t length;
        std::int64_t count;
    };
    const Case cases[] = {
        {0, 0},
        {1384, 0},
        {1385, 0},  // half of one record: the even neighbour is 0
        {1386, 1},
        {5 * kRecordLength, 5},
        {5 * kRecordLength + 1000, 5},
        {5 * kRecordLength + 1385, 6},
        {6 * kRecordLength + 1385, 6},
        {6 * kRecordLength + 1386, 7},
        {7 * kRecordLength + 1385, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(formats::RecordCount(c.length), c.count);
    }
}

class RecordFileTest : public testing::Test {
  protected:
    testing_support::TempDirectory dir_;
};

TEST_F(RecordFileTest, OnlyCreatingMakesAMissingFile) {
    const auto path = dir_ / "salvia.dat";
    for (const formats::Access access : {formats::Access::kReadOnly, formats::Access::kReadWrite}) {
        try {
            // The constructor itself has to throw; reaching the next line means that the file was
            // opened.
            RecordFile file(path, access);
            ADD_FAILURE() << "opened a missing file";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), ENOENT);
            EXPECT_NE(std::string(e.what()).find("cannot open " + path.string()), std::string::npos)
                << e.what();
        }
        // A refused open must not leave an empty file behind, which the next access would then
        // find.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    RecordFile file(path, formats::Access::kCreate);
    EXPECT_EQ(file.Count(), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

// A FIFO or a device in the database's place is refused at once, in every access: opening a
// FIFO that no one writes to would wait forever.
TEST_F(RecordFileTest, OnlyARegularFileIsADatabase) {
    // The FIFO is asserted because the test means nothing without it. The link shows that the
    // target's kind decides, not the link's.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.dat").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir_ / "zero.dat");
    for (const char* name : {"fifo.dat", "zero.dat"}) {
        for (const formats::Access access :
             {formats::Access::kReadOnly, formats::Access::kReadWrite, formats::Access::kCreate}) {
            SCOPED_TRACE(name);
            try {
                RecordFile file(dir_ / name, access);
                ADD_FAILURE() << "opened it";
            } catch (const std::system_error& e) {
                // Compares the whole error code, category included, so an errno that happened to
                // have the same number would not pass.
                EXPECT_EQ(e.code(), platform::FileError::kNotRegularFile);
            }
        }
    }
}

TEST_F(RecordFileTest, OpeningFailuresThrow) {
    EXPECT_EQ(ErrorOf([&] { RecordFile file(dir_ / "no" / "salvia.dat"); }), ENOENT);
    // Reading only never creates the file, and refuses to write.
    const auto path = dir_ / "salvia.dat";
    // The temporary object is destroyed at the end of this statement, before the file is opened
    // again for reading only.
    RecordFile{path, formats::Access::kCreate}.Write(1, Named("GOUT"));
    RecordFile file(path, formats::Access::kReadOnly);
    EXPECT_EQ(file.Count(), 1);
    EXPECT_EQ(ErrorOf([&] { file.Write(1, Named("GOUT")); }), EBADF);
}

TEST_F(RecordFileTest, WritesReadsAndAppends) {
    const auto path = dir_ / "salvia.dat";
    {
        // The inner block ends this object's life before the size is checked and the file is
        // opened anew, so what is read below comes from the file and not from the writer.
        RecordFile file(path, formats::Access::kCreate);
        file.Write(1, Named("ASTHMA"));
        file.Write(2, Named("BRONCHITIS"));
        file.Write(3, Named("CHICKENPOX"));
        file.Write(2, Named("MEASLES"));  // in place
        EXPECT_EQ(file.Count(), 3);
        // With 3 records the next number that can be written is 4. Number 5 would leave a hole,
        // and 0 lies below the first record.
        EXPECT_EQ(ErrorOf([&] { file.Write(5, Named("GAP")); }), EINVAL);
        EXPECT_EQ(ErrorOf([&] { file.Write(0, Named("NONE")); }), EINVAL);
    }
    // The two refused writes added nothing: 3 records of 2770 bytes make 8310.
    EXPECT_EQ(std::filesystem::file_size(path), 3 * kRecordLength);
    RecordFile file(path);
    MedicalRecord record{};
    file.Read(2, record);
    // MEASLES is shorter than the BRONCHITIS it replaced, so comparing every byte shows that no
    // letters of the old name remain.
    EXPECT_EQ(formats::RecordBytes(record), formats::RecordBytes(Named("MEASLES")));
    file.Read(3, record);
    // Ten letters and one blank: the name is padded with blanks, not ended by a zero byte.
    EXPECT_EQ(formats::View(record.illnessName).substr(0, 11), "CHICKENPOX ");
    EXPECT_EQ(ErrorOf([&] { file.Read(0, record); }), EINVAL);
    EXPECT_EQ(ErrorOf([&] { file.Read(-3, record); }), EINVAL);
}

TEST_F(RecordFileTest, MissingBytesOfAPartialLastRecordReadAsBlanks) {
    // Five records and half a sixth: it counts 6 and reads with the second half blank.
    std::string bytes(5 * kRecordLength, 'A');
    bytes += std::string(1385, 'B');
    const auto path = dir_.Write("salvia.dat", bytes);
    RecordFile file(path);
    ASSERT_EQ(file.Count(), 6);
    MedicalRecord record{};
    file.Read(6, record);
    EXPECT_EQ(formats::RecordBytes(record), std::string(1385, 'B') + std::string(1385, ' '));
    // A number past the end gives a blank record and no error, unlike 0 and negative numbers,
    // which throw EINVAL.
    file.Read(7, record);  // wholly beyond the end
    EXPECT_EQ(formats::RecordBytes(record), formats::RecordBytes(MedicalRecord::Blank()));
    EXPECT_EQ(std::filesystem::file_size(path), bytes.size());  // reading changes nothing
}

// The file has 4155 bytes, one and a half records, which count as 2. Record 3 starts at byte 5540,
// so 1385 blanks must fill the space before it, or MUMPS would land in the middle of record 2.
TEST_F(RecordFileTest, AppendingAfterAHalfRecordWritesItsMissingBlanks) {
    const auto path = dir_.Write("salvia.dat", std::string(kRecordLength + 1385, 'A'));
    RecordFile file(path);
    ASSERT_EQ(file.Count(), 2);
    file.Write(3, Named("MUMPS"));
    EXPECT_EQ(platform::ReadWholeFile(path), std::string(kRecordLength + 1385, 'A') +
                                                 std::string(1385, ' ') +
                                                 std::string(formats::RecordBytes(Named("MUMPS"))));
}

TEST_F(RecordFileTest, AnyByteIsData) {
    std::string bytes(kRecordLength, '\0');
    // 7 and 256 share no factor, so the first 256 bytes already take each value once, zero and
    // line ends among them. A read that treated the file as text would change some of them.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    const auto path = dir_.Write("salvia.dat", bytes);
    RecordFile file(path);
    MedicalRecord record{};
    file.Read(1, record);
    EXPECT_EQ(formats::RecordBytes(record), bytes);
}

}  // namespace

// A damaged file (bytes after the last whole record) says what is wrong and what mends it;
// a sound one says nothing. Its whole records read as they are.
TEST_F(RecordFileTest, AFileOfNoWholeNumberOfRecordsIsDamaged) {
    // The damage text counts full records only: 2769 bytes after the fifth still say "5 whole
    // records", although Count would round that file to 6. The rows also cover the singular "1
    // byte" and "1 whole record".
    struct Case {
        std::uint64_t length;
        const char* damage;  // nullptr: sound
    };
    const Case cases[] = {
        {0, nullptr},
        {5 * kRecordLength, nullptr},
        {1, "1 byte after its 0 whole records, short of a record"},
        {kRecordLength + 2, "2 bytes after its 1 whole record, short of a record"},
        {5 * kRecordLength + 646, "646 bytes after its 5 whole records, short of a record"},
        {5 * kRecordLength + 2769, "2769 bytes after its 5 whole records, short of a record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string bytes;
        // The records are named N1, N2 and so on, so the read further down can tell that it got
        // the fifth and not a neighbour.
        for (std::uint64_t n = 0; n < c.length / kRecordLength; ++n)
            bytes += formats::RecordBytes(Named("N" + std::to_string(n + 1)));
        bytes += std::string(c.length % kRecordLength, 'x');
        const RecordFile file(dir_.Write("salvia.dat", bytes), formats::Access::kReadOnly);
        EXPECT_EQ(file.TrailingBytes(), c.length % kRecordLength);
        const std::optional<std::string> damage = file.Damage();
        if (c.damage == nullptr) {
            EXPECT_FALSE(damage) << *damage;
            continue;
        }
        // Must stop the test on failure, since the lines below look inside the optional.
        ASSERT_TRUE(damage);
        EXPECT_EQ(damage->find(file.Path().string() + " is damaged: "), 0u) << *damage;
        EXPECT_NE(damage->find(c.damage), std::string::npos) << *damage;
        EXPECT_NE(damage->find("salvia-db repair"), std::string::npos) << *damage;
        if (c.length >= 5 * kRecordLength) {
            MedicalRecord record;
            file.Read(5, record);
            EXPECT_EQ(formats::View(record.illnessName).substr(0, 3), "N5 ");
        }
    }
}

TEST_F(RecordFileTest, CuttingTheTailKeepsTheWholeRecords) {
    const std::string whole = std::string(formats::RecordBytes(Named("ONE"))) +
                              std::string(formats::RecordBytes(Named("TWO")));
    // The tail of 2000 bytes is more than half a record, so this file counts 3. Cutting still
    // removes the tail and leaves 2: it does not round.
    RecordFile file(dir_.Write("salvia.dat", whole + std::string(2000, 'x')));
    file.CutTrailingBytes();
    EXPECT_EQ(platform::ReadWholeFile(file.Path()), whole);
    EXPECT_FALSE(file.Damage());
    file.CutTrailingBytes();  // a sound file stays as it is
    EXPECT_EQ(platform::ReadWholeFile(file.Path()), whole);
}

// A record added on a disk that fills up part-way through it: the file is left byte for byte
// as it was (no torn tail), and the failure says so, with the machine's reason said once.
// Each start leaves the file's last page part-used, so that the write gets some bytes in
// before the disk is full.
TEST_F(RecordFileTest, AnAppendOnAFullDiskLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        std::uint64_t records;
        std::uint64_t trailing;  // bytes of a torn record already at the end
    };
    // The new record is number 6 in each row and starts at byte 13850. The second file ends at
    // 14496, so its tail is overwritten; the third ends at 12580 and counts 5, so 1270 blanks go
    // in first. The record would end at 16620, past the 4096-byte page border at 16384, so part of
    // it fits before the space runs out.
    const Case cases[] = {
        {"sound file", 5, 0},
        {"a torn tail, overwritten by the append", 5, 646},
        {"a half record that counts, filled with blanks first", 4, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::SmallFileSystem disk(64 * 1024);
        // Where the small file system cannot be mounted, the whole test is skipped with the
        // reason, not failed.
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        std::string before;
        for (std::uint64_t n = 0; n < c.records; ++n)
            before += formats::RecordBytes(Named("R" + std::to_string(n + 1)));
        before += std::string(c.trailing, 'x');
        const std::filesystem::path path = disk.Path() / "salvia.dat";
        // The stream closes at the end of the statement, so the starting bytes are in the file
        // before Fill takes the remaining space; after it there would be no room for them.
        std::ofstream(path, std::ios::binary) << before;
        disk.Fill();

        RecordFile file(path);
        const std::int64_t number = file.Count() + 1;
        std::string what;
        try {
            file.Write(number, Named("NEW"));
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::no_space_on_device);
            what = e.what();
        }
        // Without an exception, what stays empty, and a write that wrongly succeeded is caught
        // here.
        ASSERT_FALSE(what.empty()) << "the write did not fail";
        const std::string after = platform::ReadWholeFile(path);
        EXPECT_EQ(after.size(), before.size());
        // Compared inside EXPECT_TRUE so that a failure does not print thousands of bytes; the
        // size check above gives the useful number.
        EXPECT_TRUE(after == before) << "the bytes changed";
        EXPECT_NE(what.find("(the file is left as it was)"), std::string::npos) << what;
        const std::string reason = std::strerror(ENOSPC);
        // The first and the last place of the reason are the same only if it is not repeated. This
        // guards against a message that adds the system's text when system_error already appends
        // it.
        EXPECT_EQ(what.find(reason), what.rfind(reason)) << what;
    }
}
