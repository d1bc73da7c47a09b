/*
 * Writes archives through TZipFileEx, mostly into a memory stream, and checks the result twice
 * over: raw bytes at the record offsets, and what the engine reads back after opening them again.
 * An archive goes through Open, Add and Close, and since the central directory and the end record
 * come out in Close, the bytes are looked at after it. One TZipFileEx often serves several
 * archives in turn, and its stream has to outlive it or its Close. Refused calls are compared by
 * their message, and what was there before must survive them. The folder tests work on real files
 * in a temporary directory.
 */
#include <sys/stat.h>

#include "TestSupport.h"
#include "archive/ZipFileEx.h"
#include "archive/ZipRecordCodec.h"
#include "platform/Exceptions.h"

namespace kestrune::test {
namespace {

using Local = TLocalHeaderRecord::Offset;
using Central = TCentralHeaderRecord::Offset;
using End = TDirectoryEndRecord::Offset;
using Zip64End = TZip64DirectoryEndRecord::Offset;
using Locator = TZip64LocatorRecord::Offset;


// The signature and 18 zero bytes, 22 in all: with no entries, the counts, the directory's size
// and offset and the comment length are all zero.
TEST(WriteTest, AnEmptyArchiveIsTheBareEndRecord) {
    TMemoryStream stream;
    TZipFileEx zip;
    zip.Open(stream, zmWrite, true, 932);
    zip.Close();
    EXPECT_EQ(stream.Bytes(), Bytes("50 4b 05 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
}

// Walks the whole file by offsets. The local header takes 30 bytes, so the name stands at 30, the
// data at 37 and the directory at 40; its one record takes 46 + 7 = 53 bytes, which puts the end
// record at 93 and the end of the file at 115. The last check on the size shows that nothing else
// was written.
TEST(WriteTest, StoredEntryHeadersByteByByte) {
    TMemoryStream stream;
    TZipFileEx zip;
    zip.Open(stream, zmWrite, true, 932);
    zip.Add(Ascii("abc"), u"表.txt", kMethodStored);
    zip.Close();
    const TBytes& b = stream.Bytes();
    const TBytes name = Bytes("e8 a1 a8 2e 74 78 74");
    EXPECT_EQ(Hex(TBytes(b.begin(), b.begin() + 4)), "504b0304");
    EXPECT_EQ(U16At(b, Local::RequiredVersion), 20);
    EXPECT_EQ(U16At(b, Local::Flag), 0x0800);  // UTF-8
    EXPECT_EQ(U16At(b, Local::CompressionMethod), 0);
    // The expected value comes from the tests' own bitwise CRC-32, so a fault in the engine's CRC
    // cannot confirm itself.
    EXPECT_EQ(U32At(b, Local::CRC32), BitwiseCrc32(Ascii("abc")));
    EXPECT_EQ(U32At(b, Local::CompressedSize), 3u);
    EXPECT_EQ(U32At(b, Local::UncompressedSize), 3u);
    EXPECT_EQ(U16At(b, Local::FileNameLength), name.size());
    EXPECT_EQ(U16At(b, Local::ExtraFieldLength), 0);
    const size_t nameAt = TLocalHeaderRecord::kSize;
    EXPECT_EQ(TBytes(b.begin() + nameAt, b.begin() + nameAt + 7), name);
    EXPECT_EQ(TBytes(b.begin() + nameAt + 7, b.begin() + nameAt + 10), Ascii("abc"));
    const size_t central = nameAt + 10;
    EXPECT_EQ(Hex(TBytes(b.begin() + central, b.begin() + central + 4)), "504b0102");
    EXPECT_EQ(U16At(b, central + Central::MadeByVersion), 20);
    EXPECT_EQ(U32At(b, central + Central::CRC32), BitwiseCrc32(Ascii("abc")));
    // Zero because this is the first entry and nothing stands before its local header.
    EXPECT_EQ(U32At(b, central + Central::LocalHeaderOffset), 0u);
    const size_t end = central + TCentralHeaderRecord::kSize + name.size();
    EXPECT_EQ(Hex(TBytes(b.begin() + end, b.begin() + end + 4)), "504b0506");
    EXPECT_EQ(U16At(b, end + End::TotalEntryCount), 1);
    EXPECT_EQ(U32At(b, end + End::CentralDirectorySize), TCentralHeaderRecord::kSize + name.size());
    EXPECT_EQ(U32At(b, end + End::CentralDirectoryOffset), central);
    EXPECT_EQ(b.size(), end + TDirectoryEndRecord::kSize);
}

// Covers entries without data and sources that are not at their start. The infos are taken before
// Close, so sizes, CRC-32 and offsets must be right as soon as Add returns.
TEST(WriteTest, EmptyDataAndStreamPositions) {
    TMemoryStream stream;
    TZipFileEx zip;
    zip.Open(stream, zmWrite, true, 932);
    zip.Add(TBytes{}, u"empty-deflated", kMethodDeflated);
    zip.Add(TBytes{}, u"empty-stored", kMethodStored);
    TBytes thousand(1000);
    for (size_t i = 0; i < thousand.size(); ++i) thousand[i] = uint8_t(i * 31);
    TBytesStream source(thousand);
    // Add reads from the current position to the end: 900 of the 1000 bytes go into this entry and
    // the source is left at 1000. The next Add from the same source therefore finds nothing and
    // makes an empty entry, not an error.
    source.SetPosition(100);
    zip.Add(source, u"tail", kMethodDeflated);
    EXPECT_EQ(source.Position(), 1000);
    zip.Add(source, u"at-end", kMethodDeflated);
    const auto infos = zip.FileInfos();
    // Deflate needs an end even for no data: a block header of 3 bits and an end code of 7 make 10
    // bits, rounded up to 2 bytes. The stored entry below has no such cost and takes 0.
    EXPECT_EQ(infos[0].CompressedSize, 2u);
    EXPECT_EQ(infos[0].UncompressedSize, 0u);
    EXPECT_EQ(infos[0].CRC32, 0u);
    EXPECT_EQ(infos[1].CompressedSize, 0u);
    EXPECT_EQ(infos[2].UncompressedSize, 900u);
    EXPECT_EQ(infos[2].CRC32, BitwiseCrc32(TBytes(thousand.begin() + 100, thousand.end())));
    EXPECT_EQ(infos[3].UncompressedSize, 0u);
    // Each local header begins right after the data before it; the directory after the last.
    for (size_t i = 1; i < infos.size(); ++i)
        EXPECT_EQ(infos[i].LocalHeaderOffset,
                  infos[i - 1].LocalHeaderOffset + TLocalHeaderRecord::kSize + infos[i - 1].FileNameLength + infos[i - 1].CompressedSize);
    zip.Close();
    const TBytes& b = stream.Bytes();
    const auto& last = infos.back();
    // Without an archive comment the end record is the last 22 bytes of the file, so it can be
    // found from the back.
    EXPECT_EQ(U32At(b, b.size() - TDirectoryEndRecord::kSize + End::CentralDirectoryOffset),
              last.LocalHeaderOffset + TLocalHeaderRecord::kSize + last.FileNameLength + last.CompressedSize);

    TBytesStream reread(b);
    zip.Open(reread, zmRead, false, 932);
    TBytes data;
    zip.Read(u"tail", data);
    EXPECT_EQ(data, TBytes(thousand.begin() + 100, thousand.end()));
}

// Pins which check comes first when a call could be refused, and that a refused call writes
// nothing.
TEST(WriteTest, ChecksAndTheirOrder) {
    TMemoryStream stream;
    TZipFileEx zip;
    EXPECT_EQ(FailureOf([&] { zip.Add(Ascii("x"), u"x", kMethodDeflated); }), u"ファイルは書き込み用に開いておく必要があります");
    zip.Open(stream, zmWrite, true, 932);
    // Method 12 has no handler here and is turned down before the local header goes out; the
    // stream is still empty afterwards.
    EXPECT_EQ(FailureOf([&] { zip.Add(Ascii("x"), u"x", 12); }), u"圧縮方法のサポートが登録されていません: BZIP2");
    EXPECT_TRUE(stream.Bytes().empty());
    zip.Add(Ascii("x"), u"x", kMethodStored);
    // The entry already written has a UTF-8 name, so the setting can no longer change. Setting the
    // value it already has passes, as the next call shows.
    EXPECT_EQ(FailureOf([&] { zip.SetUTF8Support(false); }), u"Zip ファイルは空でなければなりません");
    zip.SetUTF8Support(true);  // the same value: accepted
    EXPECT_EQ(FailureOf([&] { zip.SetFileComment(5, u"c"); }), u"引数が範囲外です");
    // Setting true passes even on a closed object because it is the value already held; equality
    // is looked at before the mode. The change to false then meets the mode check.
    TZipFileEx closed;
    closed.SetUTF8Support(true);
    EXPECT_EQ(FailureOf([&] { closed.SetUTF8Support(false); }), u"ファイルは書き込み用に開いておく必要があります");
}

// Open on an object that is still writing closes the first archive before it looks at its own
// arguments. The refused mode therefore leaves a complete first archive behind and the object
// closed, not back on the first stream.
TEST(WriteTest, OpeningAgainFinishesTheArchiveFirst) {
    TMemoryStream first, second;
    TZipFileEx zip;
    zip.Open(first, zmWrite, true, 932);
    zip.Add(Ascii("x"), u"x", kMethodStored);
    EXPECT_EQ(FailureOf([&] { zip.Open(second, zmClosed, true, 932); }), u"引数が無効です");
    EXPECT_EQ(zip.Mode(), zmClosed);
    TBytesStream reread(first.Bytes());  // the directory was written by the opening Close
    zip.Open(reread, zmRead, false, 932);
    EXPECT_EQ(zip.FileNames(), std::vector<std::u16string>{u"x"});
}

// Accepts nothing: every write comes back short.
class TFullDiskStream : public TMemoryStream {
public:
    // Returns 0 and does not throw, so the failure shows up only if the caller compares the
    // returned count with the one it asked for.
    int64_t Write(const void*, int64_t) override { return 0; }
};

// Even an empty archive has 22 bytes to write at Close, which is enough to fail. The object must
// end up closed all the same, or the next Open would run into the same failing Close.
TEST(WriteTest, AFailingCloseReportsAndClosesAndTheDestructorSwallowsIt) {
    TFullDiskStream full;
    TZipFileEx zip;
    zip.Open(full, zmWrite, true, 932);
    EXPECT_EQ(FailureOf([&] { zip.Close(); }), u"zip ファイルに書き込む際にエラーが発生しました");
    EXPECT_EQ(zip.Mode(), zmClosed);
    // Held by pointer so that reset runs the destructor inside the check. An exception leaving a
    // destructor would end the program, so the failing Close within it must be swallowed.
    auto other = std::make_unique<TZipFileEx>();
    other->Open(full, zmWrite, true, 932);
    EXPECT_NO_THROW(other.reset());
}

TEST(WriteTest, CodePageNamesAndCommentsAreCut) {
    TMemoryStream stream;
    TZipFileEx zip;
    zip.Open(stream, zmWrite, false, 932);
    zip.Add(Ascii("x"), u"日本語.txt", kMethodStored);
    const TZipHeader info = zip.FileInfo(0);
    // Two bytes for each of the three characters, then .txt in ASCII. The UTF-8 flag must stay
    // off, or a reader would take these bytes for UTF-8.
    EXPECT_EQ(info.FileName, Bytes("93 fa 96 7b 8c ea 2e 74 78 74"));
    EXPECT_EQ(info.Flag & 0x0800, 0);
    zip.SetFileComment(0, u"コメント");
    zip.Close();
    TBytesStream reread(stream.Bytes());
    zip.Open(reread, zmRead, false, 932);
    EXPECT_EQ(zip.FileComment(0), u"コメント");
    EXPECT_EQ(zip.FileName(0), u"日本語.txt");

    TMemoryStream long_;
    TZipFileEx commented;
    commented.Open(long_, zmWrite, false, 932);
    // The length field has 16 bits, so 65535 of the 70000 bytes are kept. That number is odd:
    // 32767 whole characters take 65534 bytes and the last byte is the first half of one more.
    commented.SetComment(std::u16string(35000, u'あ'));  // 70000 bytes in Shift_JIS
    commented.Close();
    const TBytes& b = long_.Bytes();
    ASSERT_EQ(b.size(), 22u + 65535u);
    // The archive is empty, so the end record begins at byte 0 and its offsets can be used as they
    // are.
    EXPECT_EQ(U16At(b, End::CommentLength), 65535);
    EXPECT_EQ(TBytes(b.end() - 3, b.end()), Bytes("82 a0 82"));  // あ is 82 A0: the last one cut in half
    // This object is open for reading, so the call is refused, yet Comment gives the new text
    // afterwards: the text is set before the mode is checked.
    EXPECT_EQ(FailureOf([&] { zip.SetComment(u"new"); }), u"ファイルは書き込み用に開いておく必要があります");
    EXPECT_EQ(zip.Comment(), u"new");
}

// A code-page name carries its UTF-8 form in an Info-ZIP Unicode Path field, in both headers;
// ASCII names, UTF-8 archives and names kept as raw disk bytes carry none.
TEST(WriteTest, CodePageNamesCarryAUnicodePathField) {
    TMemoryStream stream;
    TZipFileEx zip;
    zip.Open(stream, zmWrite, false, 932);
    zip.Add(Ascii("x"), u"表/ソ.txt", kMethodStored);
    zip.Add(Ascii("y"), u"readme.txt", kMethodStored);
    // DC93 is a lone low surrogate, which is no character and has no UTF-8 form, so there is
    // nothing a Unicode Path field could hold. The byte 93 itself must reach the header unchanged.
    zip.Add(Ascii("z"), u"raw\xDC93.txt", kMethodStored);  // a disk byte 93 carried undecoded
    zip.Close();
    const TBytes& b = stream.Bytes();
    const TBytes raw = Bytes("95 5c 2f 83 5c 2e 74 78 74"), utf8 = Ascii("表/ソ.txt");
    // Built by hand, without the engine's own builder. With 11 bytes of UTF-8 text the length
    // becomes 16 and the block 20 bytes; the CRC-32 is over the 9 raw bytes of the name, not over
    // the text.
    TBytes field = Bytes("75 70 00 00 01 00 00 00 00");  // tag, length, version 1, CRC-32
    PutU16At(field, 2, uint16_t(5 + utf8.size()));
    PutU32At(field, 5, BitwiseCrc32(raw));
    field.insert(field.end(), utf8.begin(), utf8.end());
    // Local header: name, then extra field.
    ASSERT_EQ(U16At(b, Local::ExtraFieldLength), field.size());
    // The local header is 30 bytes long, so the name takes bytes 30 to 38 and the field 39 to 58.
    EXPECT_EQ(TBytes(b.begin() + 30, b.begin() + 30 + long(raw.size())), raw);
    EXPECT_EQ(TBytes(b.begin() + 30 + long(raw.size()), b.begin() + 30 + long(raw.size() + field.size())), field);
    TBytesStream reread(b);
    zip.Open(reread, zmRead, false, 932);
    EXPECT_EQ(zip.FileInfo(0).ExtraField, field);
    EXPECT_EQ(zip.FileInfo(1).ExtraField, TBytes{});
    EXPECT_EQ(zip.FileInfo(2).ExtraField, TBytes{});
    EXPECT_EQ(zip.FileInfo(2).FileName, Ascii("raw\x93.txt"));

    TMemoryStream utf8Stream;
    zip.Open(utf8Stream, zmWrite, true, 932);
    zip.Add(Ascii("x"), u"表.txt", kMethodStored);
    EXPECT_EQ(zip.FileInfo(0).ExtraField, TBytes{});
    zip.Close();  // before the streams declared after it go
}

// Opening for reading and writing puts new entries where the old directory began and writes the
// directory anew behind them. The file can end up shorter than it was, so Close has to cut it.
TEST(WriteTest, ReadWriteExtendsAndCutsTheStaleTail) {
    TTempDir dir;
    const std::u16string path = dir.U16() + u"/a.zip";
    {
        TZipFileEx zip;
        zip.Open(path, zmWrite, true, 932);
        for (const char16_t* name : {u"one", u"two", u"three"}) zip.Add(Ascii("data"), name, kMethodDeflated);
        // Long on purpose. The fourth entry later adds 38 bytes of header, name and data and 50 of
        // directory, while the comment shrinks by 495, so the new file is 407 bytes shorter and an
        // uncut tail would remain after the end record.
        zip.SetComment(std::u16string(500, u'c'));
        zip.Close();
    }
    {
        TZipFileEx zip;
        zip.Open(path, zmReadWrite, true, 932);
        const TZipHeader three = zip.FileInfo(2);
        // The old directory began right after the data of the last entry; 5 is the length of the
        // name "three".
        const uint32_t oldDirectory = uint32_t(three.LocalHeaderOffset + TLocalHeaderRecord::kSize + 5 + three.CompressedSize);
        zip.Add(Ascii("more"), u"four", kMethodStored);
        EXPECT_EQ(zip.FileInfo(3).LocalHeaderOffset, oldDirectory);  // over the old directory
        zip.SetComment(u"short");
        zip.Close();
    }
    TZipFileEx zip;
    zip.Open(path, zmRead, false, 932);
    EXPECT_EQ(zip.FileNames(), (std::vector<std::u16string>{u"one", u"two", u"three", u"four"}));
    EXPECT_EQ(zip.Comment(), u"short");
    zip.Close();
    // Only a shorter comment, nothing added: the file shrinks and reopens with the new comment.
    zip.Open(path, zmReadWrite, true, 932);
    zip.SetComment(u"");
    zip.Close();
    zip.Open(path, zmRead, false, 932);
    EXPECT_EQ(zip.Comment(), u"");
    EXPECT_EQ(zip.FileCount(), 4);
    // With an empty comment the end record must be the very last 22 bytes, so any leftover would
    // move its signature away from this place.
    const TBytes file = ReadFile(dir / "a.zip");  // nothing of the old, longer tail remains
    EXPECT_EQ(U32At(file, file.size() - TDirectoryEndRecord::kSize), TDirectoryEndRecord::kSignature);
}

// Three ways to fail: a file that cannot be opened, a source that runs dry after data has been
// taken from it, and a name too long for its 16-bit length. After them the list still holds one
// entry and the next Add works.
TEST(WriteTest, AFailingAddLeavesTheListAndTheEndAsTheyWere) {
    TTempDir dir;
    TMemoryStream stream;
    TZipFileEx zip;
    zip.Open(stream, zmWrite, true, 932);
    zip.Add(Ascii("first"), u"first", kMethodStored);
    EXPECT_THROW(zip.Add(dir.U16() + u"/missing.txt", u"", kMethodStored), EFOpenError);
    TChokedStream shortSource(Ascii("0123456789"), 100, 4);  // promises 10 bytes, delivers 4
    EXPECT_EQ(FailureOf([&] { zip.Add(shortSource, u"short", kMethodStored); }), u"ストリームからの読み取りエラー");
    TZipHeader tooLong;
    tooLong.FileName = TBytes(70000, 'n');
    TBytesStream data(Ascii("x"));
    EXPECT_THROW(zip.Add(data, tooLong), EZipException);
    EXPECT_EQ(zip.FileCount(), 1);
    zip.Add(Ascii("second"), u"second", kMethodDeflated);
    zip.Close();
    TBytesStream reread(stream.Bytes());
    zip.Open(reread, zmRead, false, 932);
    EXPECT_EQ(zip.FileNames(), (std::vector<std::u16string>{u"first", u"second"}));
    TBytes second;
    // Read by index and compared in full: this fails if the second entry's offset still counted
    // the bytes of the broken one.
    zip.Read(1, second);
    EXPECT_EQ(second, Ascii("second"));
}

// The caller's block with tag 1 claims a size of eight ff bytes, which has nothing to do with the
// three bytes added here. If it were kept, a reader could take it for the real size, so it goes
// and the timestamp block behind it stays.
TEST(WriteTest, TheFullFormKeepsTheCallersExtraFieldsAndDropsAStaleZip64Block) {
    TMemoryStream stream;
    TZipFileEx zip;
    zip.Open(stream, zmWrite, true, 932);
    TZipHeader local;
    local.FileName = Ascii("x");
    const TBytes timestamp = Bytes("55 54 05 00 01 01 f1 53 65");
    TBytes extra = Bytes("01 00 08 00 ff ff ff ff ff ff ff ff");  // a Zip64 block from elsewhere
    extra.insert(extra.end(), timestamp.begin(), timestamp.end());
    local.ExtraField = extra;
    TBytesStream data(Ascii("abc"));
    zip.Add(data, local);
    EXPECT_EQ(zip.FileInfo(0).ExtraField, timestamp);
    zip.Close();
    const TBytes& b = stream.Bytes();
    EXPECT_EQ(U16At(b, Local::ExtraFieldLength), timestamp.size());
    // 30 bytes of header and one byte for the name "x".
    const size_t extraAt = TLocalHeaderRecord::kSize + 1;
    EXPECT_EQ(TBytes(b.begin() + extraAt, b.begin() + extraAt + timestamp.size()), timestamp);
    TBytesStream reread(b);
    zip.Open(reread, zmRead, false, 932);
    EXPECT_EQ(zip.FileInfo(0).ExtraField, timestamp);
    EXPECT_EQ(zip.FileInfo(0).UncompressedSize64, 3u);
}

// One entry more than a 16-bit count can hold. The entries are empty and share one name, which Add
// accepts, so each takes 30 + 1 = 31 bytes and the directory begins at 65536 * 31 = 2031616.
TEST(WriteTest, MoreThan65535EntriesGetZip64EndRecords) {
    TMemoryStream stream;
    TZipFileEx zip;
    zip.Open(stream, zmWrite, true, 932);
    constexpr int kCount = 65536;
    for (int i = 0; i < kCount; ++i) zip.Add(TBytes{}, u"e", kMethodStored);
    const int64_t directory = int64_t(zip.FileInfo(kCount - 1).LocalHeaderOffset) + TLocalHeaderRecord::kSize + 1;
    zip.Close();
    const TBytes& b = stream.Bytes();
    // The end record holds placeholders for the count; the Zip64 end record and its locator
    // stand right before it.
    const size_t end = b.size() - TDirectoryEndRecord::kSize;
    // Found backwards from the end, since these records have fixed sizes: 22 bytes for the end
    // record, 20 for the locator, 56 for the Zip64 end record.
    const size_t locator = end - TZip64LocatorRecord::kSize;
    const size_t wide = locator - TZip64DirectoryEndRecord::kSize;
    EXPECT_EQ(U16At(b, end + End::DiskEntryCount), 0xFFFF);
    EXPECT_EQ(U16At(b, end + End::TotalEntryCount), 0xFFFF);
    // This offset fits in 32 bits and keeps its real value; only fields that overflow get a
    // placeholder.
    EXPECT_EQ(U32At(b, end + End::CentralDirectoryOffset), uint32_t(directory));
    EXPECT_EQ(U32At(b, locator), 0x07064B50u);
    EXPECT_EQ(U64At(b, locator + Locator::Zip64EndOffset), wide);
    EXPECT_EQ(U32At(b, locator + Locator::DiskCount), 1u);
    EXPECT_EQ(U32At(b, wide), 0x06064B50u);
    // The record's size leaves out its signature and the size field itself: 56 - 4 - 8 = 44.
    EXPECT_EQ(U64At(b, wide + Zip64End::RecordSize), 44u);
    EXPECT_EQ(U16At(b, wide + Zip64End::RequiredVersion), 45);
    EXPECT_EQ(U64At(b, wide + Zip64End::TotalEntryCount), uint64_t(kCount));
    EXPECT_EQ(U64At(b, wide + Zip64End::DiskEntryCount), uint64_t(kCount));
    EXPECT_EQ(U64At(b, wide + Zip64End::CentralDirectoryOffset), uint64_t(directory));
    // The directory runs right up to the Zip64 end record, so the gap between the two is its size.
    EXPECT_EQ(U64At(b, wide + Zip64End::CentralDirectorySize), wide - uint64_t(directory));
    TBytesStream reread(b);
    zip.Open(reread, zmRead, false, 932);
    EXPECT_EQ(zip.FileCount(), kCount);
}

// 65535 is both the largest 16-bit count and the placeholder for a Zip64 count. With no Zip64
// records to look in, the reader must take it literally and not refuse the archive.
TEST(WriteTest, ExactlyAPlaceholderWithoutZip64RecordsIsTakenAsTheValue) {
    TArchiveContents contents;
    for (int i = 0; i < 65535; ++i) contents.entries.push_back({Ascii("e"), {}, 0});
    TBytesStream stream(BuildArchive(contents));
    TZipFileEx zip;
    zip.Open(stream, zmRead, false, 932);
    EXPECT_EQ(zip.FileCount(), 65535);
}

TEST(WriteTest, ZipDirectoryContentsAndFileTimes) {
    TTempDir dir;
    WriteFile(dir / "src/a.txt", Ascii("a"));
    WriteFile(dir / "src/sub/b.txt", Ascii("b"));
    std::filesystem::create_directories(dir / "src/empty");
    std::filesystem::create_directories(dir / "only-empty/x/y");
    // Sixty years back lies before 1980, where DOS times begin, so the entry gets 0 in place of a
    // date that cannot be stored.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 60);
    std::filesystem::last_write_time(dir / "src/a.txt", old);
    // The archive is created inside the folder it is made from, so the walk could meet the
    // half-written file and has to leave it out.
    TZipFileEx::ZipDirectoryContents(dir.U16() + u"/src/inside.zip", dir.U16() + u"/src", true, 932, kMethodDeflated);
    TZipFileEx zip;
    zip.Open(dir.U16() + u"/src/inside.zip", zmRead, false, 932);
    std::vector<std::u16string> names = zip.FileNames();
    // The order in which a folder is listed is not fixed, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a.txt", u"sub/b.txt"}));  // the archive itself is skipped
    EXPECT_EQ(zip.FileInfo(zip.IndexOf(u"a.txt")).ModifiedDateTime, 0u);    // before 1980
    zip.Close();
    TZipFileEx::ZipDirectoryContents(dir.U16() + u"/e.zip", dir.U16() + u"/only-empty", true, 932, kMethodDeflated);
    // Folders get no entries of their own, so a tree of empty folders gives the bare end record of
    // 22 bytes.
    EXPECT_EQ(ReadFile(dir / "e.zip").size(), 22u);
    // A folder that is not there is found out before the archive file is touched.
    WriteFile(dir / "m.zip", Ascii("an older file"));
    EXPECT_THROW(TZipFileEx::ZipDirectoryContents(dir.U16() + u"/m.zip", dir.U16() + u"/missing", true, 932, kMethodDeflated),
                 EDirectoryNotFoundException);
    EXPECT_EQ(ReadFile(dir / "m.zip"), Ascii("an older file"));
}

// The Part's table for its own callers: files, and files that links lead to, read through the
// link; no folder entries, no link stored as a link, nothing else. The archive being written and
// the file it replaces are known whatever path reaches them, here a link to the folder.
TEST(WriteTest, ZipDirectoryContentsThroughALinkLeavesOutItsOwnArchive) {
    TTempDir dir;
    WriteFile(dir / "src/a.txt", Ascii("a"));
    WriteFile(dir / "src/sub/b.txt", Ascii("b"));
    WriteFile(dir / "src/old.zip", Ascii("yesterday's archive"));
    std::filesystem::create_symlink("a.txt", dir / "src/link-to-a");
    std::filesystem::create_directory_symlink("sub", dir / "src/folder-link");
    std::filesystem::create_symlink("nowhere", dir / "src/dangling");
    // Opening a pipe for reading waits until someone writes to it, so a walk that tried to read
    // this one would hang.
    ASSERT_EQ(::mkfifo((dir / "src/fifo").c_str(), 0644), 0);
    std::filesystem::create_directory_symlink("src", dir / "via");
    std::vector<std::u16string> added;
    // The archive is named through src and the folder through via, so the two paths to old.zip
    // differ as text and comparing strings would not recognise it. The callback is counted below:
    // three calls, one for each file stored.
    TZipFileEx::ZipDirectoryContents(dir.U16() + u"/src/old.zip", dir.U16() + u"/via", true, 932, kMethodDeflated,
                                     [&](const std::u16string& path) { added.push_back(path); });
    TZipFileEx zip;
    zip.Open(dir.U16() + u"/src/old.zip", zmRead, false, 932);
    std::vector<std::u16string> names = zip.FileNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a.txt", u"link-to-a", u"sub/b.txt"}));
    TBytes data;
    zip.Read(u"link-to-a", data);
    EXPECT_EQ(data, Ascii("a"));
    EXPECT_EQ(zip.FileInfo(zip.IndexOf(u"a.txt")).MadeByVersion, 20);  // no Unix attributes in this form
    EXPECT_EQ(added.size(), 3u);
    zip.Close();
    // A name that begins with the archive's name and a further dot would be such a leftover;
    // old.zip itself does not match because of that dot.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "src"))  // no temporary file left
        EXPECT_EQ(entry.path().filename().string().rfind("old.zip.", 0), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace kestrune::test
