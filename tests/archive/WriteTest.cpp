#include "TestSupport.h"
#include "archive/ZipFileEx.h"
#include "platform/Exceptions.h"

namespace kestrune::test {
namespace {

uint32_t U32At(const TBytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16At(const TBytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }


TEST(WriteTest, AnEmptyArchiveIsTheBareEndRecord) {
    TMemoryStream stream;
    TZipFileEx zip;
    zip.Open(stream, zmWrite, true, 932);
    zip.Close();
    EXPECT_EQ(stream.Bytes(), Bytes("50 4b 05 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
}

TEST(WriteTest, StoredEntryHeadersByteByByte) {
    TMemoryStream stream;
    TZipFileEx zip;
    zip.Open(stream, zmWrite, true, 932);
    zip.Add(Ascii("abc"), u"表.txt", kMethodStored);
    zip.Close();
    const TBytes& b = stream.Bytes();
    const TBytes name = Bytes("e8 a1 a8 2e 74 78 74");
    EXPECT_EQ(U32At(b, 0), 0x04034B50u);                 // local signature
    EXPECT_EQ(U16At(b, 4), 20);                          // RequiredVersion
    EXPECT_EQ(U16At(b, 6), 0x0800);                      // Flag: UTF-8
    EXPECT_EQ(U16At(b, 8), 0);                           // CompressionMethod
    EXPECT_EQ(U32At(b, 14), BitwiseCrc32(Ascii("abc"))); // CRC32
    EXPECT_EQ(U32At(b, 18), 3u);                         // CompressedSize
    EXPECT_EQ(U32At(b, 22), 3u);                         // UncompressedSize
    EXPECT_EQ(U16At(b, 26), name.size());                // FileNameLength
    EXPECT_EQ(U16At(b, 28), 0);                          // ExtraFieldLength
    EXPECT_EQ(TBytes(b.begin() + 30, b.begin() + 37), name);
    EXPECT_EQ(TBytes(b.begin() + 37, b.begin() + 40), Ascii("abc"));
    const size_t central = 40;
    EXPECT_EQ(U32At(b, central), 0x02014B50u);
    EXPECT_EQ(U16At(b, central + 4), 20);                 // MadeByVersion
    EXPECT_EQ(U32At(b, central + 16), BitwiseCrc32(Ascii("abc")));
    EXPECT_EQ(U32At(b, central + 42), 0u);                // LocalHeaderOffset
    const size_t end = central + 46 + name.size();
    EXPECT_EQ(U32At(b, end), 0x06054B50u);
    EXPECT_EQ(U16At(b, end + 10), 1);                     // TotalEntryCount
    EXPECT_EQ(U32At(b, end + 12), 46 + name.size());      // CentralDirectorySize
    EXPECT_EQ(U32At(b, end + 16), central);               // CentralDirectoryOffset
    EXPECT_EQ(b.size(), end + 22);
}

TEST(WriteTest, EmptyDataAndStreamPositions) {
    TMemoryStream stream;
    TZipFileEx zip;
    zip.Open(stream, zmWrite, true, 932);
    zip.Add(TBytes{}, u"empty-deflated", kMethodDeflated);
    zip.Add(TBytes{}, u"empty-stored", kMethodStored);
    TBytes thousand(1000);
    for (size_t i = 0; i < thousand.size(); ++i) thousand[i] = uint8_t(i * 31);
    TBytesStream source(thousand);
    source.SetPosition(100);
    zip.Add(source, u"tail", kMethodDeflated);
    EXPECT_EQ(source.Position(), 1000);
    zip.Add(source, u"at-end", kMethodDeflated);
    const auto infos = zip.FileInfos();
    EXPECT_EQ(infos[0].CompressedSize, 2u);
    EXPECT_EQ(infos[0].UncompressedSize, 0u);
    EXPECT_EQ(infos[0].CRC32, 0u);
    EXPECT_EQ(infos[1].CompressedSize, 0u);
    EXPECT_EQ(infos[2].UncompressedSize, 900u);
    EXPECT_EQ(infos[2].CRC32, BitwiseCrc32(TBytes(thousand.begin() + 100, thousand.end())));
    EXPECT_EQ(infos[3].UncompressedSize, 0u);
    // Each local header begins right after the data before it; the directory after the last.
    for (size_t i = 1; i < infos.size(); ++i)
        EXPECT_EQ(infos[i].LocalHeaderOffset, infos[i - 1].LocalHeaderOffset + 30 + infos[i - 1].FileNameLength + infos[i - 1].CompressedSize);
    zip.Close();
    const TBytes& b = stream.Bytes();
    const auto& last = infos.back();
    EXPECT_EQ(U32At(b, b.size() - 6), last.LocalHeaderOffset + 30 + last.FileNameLength + last.CompressedSize);

    TBytesStream reread(b);
    zip.Open(reread, zmRead, false, 932);
    TBytes data;
    zip.Read(u"tail", data);
    EXPECT_EQ(data, TBytes(thousand.begin() + 100, thousand.end()));
}

TEST(WriteTest, ChecksAndTheirOrder) {
    TMemoryStream stream;
    TZipFileEx zip;
    EXPECT_EQ(FailureOf([&] { zip.Add(Ascii("x"), u"x", kMethodDeflated); }), u"ファイルは書き込み用に開いておく必要があります");
    zip.Open(stream, zmWrite, true, 932);
    EXPECT_EQ(FailureOf([&] { zip.Add(Ascii("x"), u"x", 12); }), u"圧縮方法のサポートが登録されていません: BZIP2");
    EXPECT_TRUE(stream.Bytes().empty());
    zip.Add(Ascii("x"), u"x", kMethodStored);
    EXPECT_EQ(FailureOf([&] { zip.SetUTF8Support(false); }), u"Zip ファイルは空でなければなりません");
    zip.SetUTF8Support(true);  // the same value: accepted
    EXPECT_EQ(FailureOf([&] { zip.SetFileComment(5, u"c"); }), u"引数が範囲外です");
    TZipFileEx closed;
    closed.SetUTF8Support(true);
    EXPECT_EQ(FailureOf([&] { closed.SetUTF8Support(false); }), u"ファイルは書き込み用に開いておく必要があります");
}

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
    int64_t Write(const void*, int64_t) override { return 0; }
};

TEST(WriteTest, AFailingCloseReportsAndClosesAndTheDestructorSwallowsIt) {
    TFullDiskStream full;
    TZipFileEx zip;
    zip.Open(full, zmWrite, true, 932);
    EXPECT_EQ(FailureOf([&] { zip.Close(); }), u"zip ファイルに書き込む際にエラーが発生しました");
    EXPECT_EQ(zip.Mode(), zmClosed);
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
    commented.SetComment(std::u16string(35000, u'あ'));  // 70000 bytes in Shift_JIS
    commented.Close();
    const TBytes& b = long_.Bytes();
    ASSERT_EQ(b.size(), 22u + 65535u);
    EXPECT_EQ(U16At(b, 20), 65535);  // CommentLength
    EXPECT_EQ(TBytes(b.end() - 3, b.end()), Bytes("82 a0 82"));  // あ is 82 A0: the last one cut in half
    EXPECT_EQ(FailureOf([&] { zip.SetComment(u"new"); }), u"ファイルは書き込み用に開いておく必要があります");
    EXPECT_EQ(zip.Comment(), u"new");
}

TEST(WriteTest, ReadWriteExtendsAndCutsTheStaleTail) {
    TTempDir dir;
    const std::u16string path = dir.U16() + u"/a.zip";
    {
        TZipFileEx zip;
        zip.Open(path, zmWrite, true, 932);
        for (const char16_t* name : {u"one", u"two", u"three"}) zip.Add(Ascii("data"), name, kMethodDeflated);
        zip.SetComment(std::u16string(500, u'c'));
        zip.Close();
    }
    {
        TZipFileEx zip;
        zip.Open(path, zmReadWrite, true, 932);
        const uint32_t oldDirectory = uint32_t(zip.FileInfo(2).LocalHeaderOffset + 30 + 5 + zip.FileInfo(2).CompressedSize);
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
    const TBytes file = ReadFile(dir / "a.zip");  // nothing of the old, longer tail remains
    EXPECT_EQ(U32At(file, file.size() - 22), 0x06054B50u);
}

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
    tooLong.FileName.assign(70000, 'n');
    TBytesStream data(Ascii("x"));
    EXPECT_THROW(zip.Add(data, tooLong), EZipException);
    EXPECT_EQ(zip.FileCount(), 1);
    zip.Add(Ascii("second"), u"second", kMethodDeflated);
    zip.Close();
    TBytesStream reread(stream.Bytes());
    zip.Open(reread, zmRead, false, 932);
    EXPECT_EQ(zip.FileNames(), (std::vector<std::u16string>{u"first", u"second"}));
    TBytes second;
    zip.Read(1, second);
    EXPECT_EQ(second, Ascii("second"));
}

// A stream that claims more data than 4 GiB; nothing of it may be written.
class THugeStream : public TMemoryStream {
public:
    int64_t Size() override { return int64_t(5) << 30; }
};

TEST(WriteTest, DataPast4GiBIsRefusedBeforeAnythingIsWritten) {
    TMemoryStream stream;
    TZipFileEx zip;
    zip.Open(stream, zmWrite, true, 932);
    THugeStream huge;
    EXPECT_THROW(zip.Add(huge, u"huge", kMethodStored), EZipException);
    EXPECT_TRUE(stream.Bytes().empty());
    zip.Close();
    EXPECT_EQ(stream.Bytes().size(), 22u);
}

TEST(WriteTest, MoreThan65535EntriesAreRefused) {
    TMemoryStream stream;
    TZipFileEx zip;
    zip.Open(stream, zmWrite, true, 932);
    for (int i = 0; i < 65535; ++i) zip.Add(TBytes{}, u"e", kMethodStored);
    EXPECT_THROW(zip.Add(TBytes{}, u"one too many", kMethodStored), EZipException);
    zip.Close();
    TBytesStream reread(stream.Bytes());
    zip.Open(reread, zmRead, false, 932);
    EXPECT_EQ(zip.FileCount(), 65535);
}

TEST(WriteTest, ZipDirectoryContentsAndFileTimes) {
    TTempDir dir;
    WriteFile(dir / "src/a.txt", Ascii("a"));
    WriteFile(dir / "src/sub/b.txt", Ascii("b"));
    std::filesystem::create_directories(dir / "src/empty");
    std::filesystem::create_directories(dir / "only-empty/x/y");
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 60);
    std::filesystem::last_write_time(dir / "src/a.txt", old);
    TZipFileEx::ZipDirectoryContents(dir.U16() + u"/src/inside.zip", dir.U16() + u"/src", true, 932, kMethodDeflated);
    TZipFileEx zip;
    zip.Open(dir.U16() + u"/src/inside.zip", zmRead, false, 932);
    std::vector<std::u16string> names = zip.FileNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a.txt", u"sub/b.txt"}));  // the archive itself is skipped
    EXPECT_EQ(zip.FileInfo(zip.IndexOf(u"a.txt")).ModifiedDateTime, 0u);    // before 1980
    zip.Close();
    TZipFileEx::ZipDirectoryContents(dir.U16() + u"/e.zip", dir.U16() + u"/only-empty", true, 932, kMethodDeflated);
    EXPECT_EQ(ReadFile(dir / "e.zip").size(), 22u);
    EXPECT_THROW(TZipFileEx::ZipDirectoryContents(dir.U16() + u"/m.zip", dir.U16() + u"/missing", true, 932, kMethodDeflated),
                 EDirectoryNotFoundException);
    EXPECT_EQ(ReadFile(dir / "m.zip").size(), 22u);
}

}  // namespace
}  // namespace kestrune::test
