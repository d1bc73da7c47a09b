// Damaged and hostile entry data: sizes and CRC-32 checked as the bytes pass, entry data held to
// its own bytes, and entries that share bytes with others refused. Each case is one corruption
// of a valid fixture, checked through extraction, the byte-array read and the entry test alike.
#include "TestSupport.h"
#include "archive/ZipFileEx.h"
#include "platform/Exceptions.h"

namespace kestrune::test {
namespace {

// The tests compare whole message texts, so these strings have to match what the engine raises
// character for character.
constexpr char16_t kCrcMismatch[] = u"CRC が一致しません";
constexpr char16_t kSizeMismatch[] = u"サイズが一致しません";
constexpr char16_t kOverlap[] = u"項目のデータが他の項目またはセントラル ディレクトリと重なっています";
constexpr char16_t kStreamReadError[] = u"ストリームからの読み取りエラー";
constexpr char16_t kReadError[] = u"zip ファイルを読み取る際にエラーが発生しました";

// The bytes depend on the index alone, so each call with the same size gives the same data. The i
// / 91 term shifts the sequence as it goes on: index 1 gives 13, index 91 gives 1184 % 253 = 172.
TBytes Pattern(size_t size) {
    TBytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t((i * 13 + i / 91) % 253);
    return data;
}

// Three entries: the one under test (index 0), a neighbour behind it, and a last one.
TArchiveContents Fixture(uint16_t method, bool wrongCrc = false) {
    TArchiveContents contents;
    TEntryContents first{Ascii("first.bin"), Pattern(5000), method};
    first.wrongCrc = wrongCrc;
    // The order matters: the rows damage records 0 and 1 by index, and entry 2 stays untouched so
    // that it can show the archive still reads.
    contents.entries.push_back(first);
    contents.entries.push_back({Ascii("second.txt"), Ascii("second"), 0});
    contents.entries.push_back({Ascii("last.txt"), Ascii("last"), 8});
    return contents;
}

// One corruption and the failures it must cause. A wrong CRC is built in through wrongCrc, so
// those rows have an empty damage function; the others change the finished bytes.
struct TDamageRow {
    const char* fault;
    uint16_t method;
    bool wrongCrc;
    std::function<void(TBytes& archive, const TArchiveLayout& layout)> damage;
    std::u16string extractFailure;  // also what the entry test raises
    std::u16string bytesFailure;    // the byte-array read
};

// Adds delta to the little-endian 32-bit field at that offset. The sum is taken in 64 signed bits
// so that a negative delta works: 5000 with -10 becomes 4990. The top byte is widened before its
// shift because shifting it as an int could reach the sign bit.
void AddTo(TBytes& archive, size_t at, int64_t delta) {
    uint32_t value = uint32_t(archive[at] | archive[at + 1] << 8 | archive[at + 2] << 16 | uint32_t(archive[at + 3]) << 24);
    Put32At(archive, at, uint32_t(int64_t(value) + delta));
}

// The first entry holds 5000 bytes. Taking 10 from its uncompressed size leaves 4990, so data
// remains when the size is reached; adding 30 to the stored entry asks for 5030 bytes where 5000
// exist. One more compressed byte reaches into the next local header, and an extra-field length of
// 4 moves the data start 4 bytes on, so its end moves as far. Offset 0 is the first entry's local
// header, which the second record then shares.
const TDamageRow kDamage[] = {
    {"wrong CRC, stored", 0, true, [](TBytes&, const TArchiveLayout&) {}, kCrcMismatch, kCrcMismatch},
    {"wrong CRC, deflated", 8, true, [](TBytes&, const TArchiveLayout&) {}, kCrcMismatch, kCrcMismatch},
    {"deflate data goes on past UncompressedSize", 8, false,
     [](TBytes& a, const TArchiveLayout& l) { AddTo(a, l.centralHeaders[0] + kCentralUncompressedSizeField, -10); },
     kSizeMismatch, kSizeMismatch},
    {"stored data goes on past UncompressedSize", 0, false,
     [](TBytes& a, const TArchiveLayout& l) { AddTo(a, l.centralHeaders[0] + kCentralUncompressedSizeField, -10); },
     kSizeMismatch, kSizeMismatch},
    {"stored entry claims more than its CompressedSize: never reads on into the next header", 0, false,
     [](TBytes& a, const TArchiveLayout& l) { AddTo(a, l.centralHeaders[0] + kCentralUncompressedSizeField, 30); },
     kStreamReadError, kReadError},
    {"deflate data ends before UncompressedSize", 8, false,
     [](TBytes& a, const TArchiveLayout& l) { AddTo(a, l.centralHeaders[0] + kCentralUncompressedSizeField, 10); },
     kStreamReadError, kReadError},
    {"data runs into the next entry", 8, false,
     [](TBytes& a, const TArchiveLayout& l) { AddTo(a, l.centralHeaders[0] + kCentralCompressedSizeField, 1); }, kOverlap,
     kOverlap},
    {"the local header is longer than the central one says, so the data runs on", 0, false,
     [](TBytes& a, const TArchiveLayout& l) { a[l.localHeaders[0] + 28] = 4; }, kOverlap, kOverlap},
    {"two records point at one local header", 0, false,
     [](TBytes& a, const TArchiveLayout& l) { Put32At(a, l.centralHeaders[1] + kCentralLocalHeaderOffsetField, 0); },
     kOverlap, kOverlap},
};

class DamagedDataTest : public ::testing::Test {
protected:
    TTempDir dir;
    // Only names the folder and does not create it, so a test can tell whether extraction did.
    std::u16string Out() const { return dir.U16() + u"/out"; }
};

TEST_F(DamagedDataTest, EveryWayOfReadingAnEntryChecksIt) {
    for (const auto& row : kDamage) {
        SCOPED_TRACE(row.fault);
        const TArchiveContents contents = Fixture(row.method, row.wrongCrc);
        TBytes archive = BuildArchive(contents);
        // The offsets come from the same contents the archive was built from, not from its bytes,
        // so they hold whatever the row changes.
        row.damage(archive, LayoutOf(contents));
        TBytesStream stream(archive);
        TZipFileEx zip;
        // Opening has to succeed on each damaged archive; the faults come out when an entry is
        // read.
        zip.Open(stream, zmRead, false, 932);
        // All rows share one temporary folder, so what an earlier row left must go first.
        std::filesystem::remove_all(dir / "out");
        try {
            zip.ExtractAll(Out());
            ADD_FAILURE() << "extracted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), row.extractFailure);
            // The exception must also name the entry at fault, which is why this call is caught by
            // hand rather than through FailureOf.
            EXPECT_EQ(e.Subject(), u"first.bin");
        }
        TBytes data;
        EXPECT_EQ(FailureOf([&] { zip.Read(0, data); }), row.bytesFailure);
        EXPECT_EQ(FailureOf([&] { zip.TestEntry(0); }), row.extractFailure);
        // The archive stays usable: the last entry reads and tests clean.
        zip.TestEntry(2);
        zip.Read(2, data);
        EXPECT_EQ(data, Ascii("last"));
    }
}

TEST_F(DamagedDataTest, AFileThatFailsItsCheckLeavesNothing) {
    TArchiveContents contents;
    // A CRC can be judged only after the last byte, so a large entry has much data behind it when
    // the check fails.
    TEntryContents big{Ascii("big.bin"), Pattern(600000), 8};
    big.wrongCrc = true;
    contents.entries.push_back(big);
    TBytesStream stream(BuildArchive(contents));
    TZipFileEx zip;
    zip.Open(stream, zmRead, false, 932);
    EXPECT_EQ(FailureOf([&] { zip.ExtractAll(Out()); }), kCrcMismatch);
    EXPECT_EQ(TreeOf(dir / "out"), std::vector<std::string>{});
}

TEST_F(DamagedDataTest, EmptyEntriesAreCheckedToo) {
    TArchiveContents contents;
    // With no bytes to pass through, a check made only while data flows would miss this entry.
    TEntryContents empty{Ascii("empty.txt"), {}, 0};
    empty.wrongCrc = true;  // the CRC-32 of nothing is 0
    contents.entries.push_back(empty);
    TBytesStream stream(BuildArchive(contents));
    TZipFileEx zip;
    zip.Open(stream, zmRead, false, 932);
    EXPECT_EQ(FailureOf([&] { zip.ExtractAll(Out()); }), kCrcMismatch);
    TBytes data;
    EXPECT_EQ(FailureOf([&] { zip.Read(0, data); }), kCrcMismatch);
}

TEST_F(DamagedDataTest, AZipBombOfRecordsOverOneHeaderIsRefusedBeforeAnythingIsWritten) {
    TArchiveContents contents;
    contents.entries.push_back({Ascii("bomb-0.bin"), TBytes(1 << 20, 0), 8});
    for (int i = 1; i < 30; ++i) {
        TEntryContents copy{Ascii("bomb-" + std::to_string(i) + ".bin")};
        // Makes this record refer to entry 0's local header, so 29 records add names but no data
        // of their own.
        copy.sharesHeaderOf = 0;
        contents.entries.push_back(copy);
    }
    const TBytes archive = BuildArchive(contents);
    ASSERT_LT(archive.size(), 5000u);  // 30 MiB promised from a few KiB
    TBytesStream stream(archive);
    TZipFileEx zip;
    zip.Open(stream, zmRead, false, 932);
    EXPECT_EQ(zip.FileCount(), 30);  // listing stays possible
    EXPECT_EQ(FailureOf([&] { zip.ExtractAll(Out()); }), kOverlap);
    // Looks at the parent folder, so even an empty "out" would fail the test.
    EXPECT_EQ(TreeOf(dir.Path()), std::vector<std::string>{});
    // The first record is refused as well, although the header was written for it.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(FailureOf([&] { zip.TestEntry(i); }), kOverlap) << i;
}

TEST_F(DamagedDataTest, TheLastEntryMayNotRunIntoTheCentralDirectory) {
    const TArchiveContents contents = Fixture(0);
    TBytes archive = BuildArchive(contents);
    // One byte more takes the last entry's data into the central directory, as no other entry
    // follows it.
    AddTo(archive, LayoutOf(contents).centralHeaders[2] + kCentralCompressedSizeField, 1);
    TBytesStream stream(archive);
    TZipFileEx zip;
    zip.Open(stream, zmRead, false, 932);
    // The overlap counts against the entry that causes it; the first one still passes.
    zip.TestEntry(0);
    EXPECT_EQ(FailureOf([&] { zip.TestEntry(2); }), kOverlap);
}

}  // namespace
}  // namespace kestrune::test
