// Writing when things fail: a stream that fails at one write, a source that delivers less than it
// promised or changes while it is read, and zipping a folder whose names are not all UTF-8 or
// do not fit the code page. Whatever fails, nothing crashes, nothing is lost without a word, and
// what was there before stays.
#include <map>

#include "TestSupport.h"
#include "archive/ZipFileEx.h"
#include "platform/Exceptions.h"

namespace kestrune::test {
namespace {

constexpr char16_t kDiskFull[] = u"no space left (test)";

TBytes Pattern(size_t size) {
    TBytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t((i * 29 + i / 1000) % 241);
    return data;
}

// Bytes deflate cannot shrink, so that it writes output while it is still being fed.
TBytes Noise(size_t size) {
    TBytes data(size);
    uint32_t state = 2463534242u;
    for (auto& byte : data) state ^= state << 13, state ^= state >> 17, state ^= state << 5, byte = uint8_t(state);
    return data;
}

// A memory stream whose failAt-th write (counted from 1) fails as a full disk does; the writes
// before and after it go through.
class TFailingWriteStream : public TMemoryStream {
public:
    explicit TFailingWriteStream(int failAt) : failAt_(failAt) {}
    int64_t Write(const void* buffer, int64_t count) override {
        if (++writes_ == failAt_) throw EWriteError(kDiskFull);
        return TMemoryStream::Write(buffer, count);
    }
    int Writes() const { return writes_; }

private:
    int failAt_;
    int writes_ = 0;
};

// Every entry of an archive in memory, read back and checked by the engine.
std::vector<std::pair<std::u16string, TBytes>> ReadBack(const TBytes& archive) {
    TBytesStream stream(archive);
    TZipFileEx zip;
    zip.Open(stream, zmRead, false, 932);
    std::vector<std::pair<std::u16string, TBytes>> entries;
    for (int i = 0; i < zip.FileCount(); ++i) {
        TBytes data;
        zip.Read(i, data);
        entries.emplace_back(zip.FileName(i), data);
    }
    return entries;
}

TEST(WriteFailureTest, AWriteThatFailsAnywhereInAnyAddFormRaisesAndLeavesTheArchiveSound) {
    TTempDir dir;
    const TBytes big = Noise(600000);  // several blocks of the copy and of deflate's output
    WriteFile(dir / "big.bin", big);
    const struct {
        const char* form;
        std::function<void(TZipFileEx&, TZipCompression)> add;
    } forms[] = {
        {"bytes", [&](TZipFileEx& zip, TZipCompression m) { zip.Add(big, u"big.bin", m); }},
        {"stream", [&](TZipFileEx& zip, TZipCompression m) { TBytesStream s(big); zip.Add(s, u"big.bin", m); }},
        {"file", [&](TZipFileEx& zip, TZipCompression m) { zip.Add(dir.U16() + u"/big.bin", u"big.bin", m); }},
        {"full", [&](TZipFileEx& zip, TZipCompression m) {
             TBytesStream s(big);
             TZipHeader header;
             header.FileName = Ascii("big.bin");
             header.CompressionMethod = m;
             zip.Add(s, header);
         }},
    };
    for (const auto& form : forms) {
        for (const TZipCompression method : {kMethodStored, kMethodDeflated}) {
            // Count the writes of a run that does not fail, then fail each one in turn.
            TFailingWriteStream counting(0);
            {
                TZipFileEx zip;
                zip.Open(counting, zmWrite, true, 932);
                zip.Add(Ascii("before"), u"before.txt", kMethodStored);
                form.add(zip, method);
                zip.Close();
            }
            ASSERT_GT(counting.Writes(), 4);
            for (int failAt = 1; failAt <= counting.Writes(); ++failAt) {
                SCOPED_TRACE(std::string(form.form) + " method " + std::to_string(method) + " write " + std::to_string(failAt));
                TFailingWriteStream stream(failAt);
                TZipFileEx zip;
                zip.Open(stream, zmWrite, true, 932);
                bool addFailed = false;
                try {
                    zip.Add(Ascii("before"), u"before.txt", kMethodStored);
                    const int before = zip.FileCount();
                    try {
                        form.add(zip, method);
                    } catch (const Exception& e) {
                        addFailed = true;
                        EXPECT_TRUE(e.Message() == kDiskFull || e.Message() == u"zip ファイルに書き込む際にエラーが発生しました")
                            << Utf16ToUtf8(e.Message());
                        EXPECT_EQ(zip.FileCount(), before);
                    }
                    zip.Add(Ascii("after"), u"after.txt", kMethodDeflated);
                    zip.Close();
                } catch (const Exception& e) {
                    EXPECT_EQ(e.Message(), kDiskFull);  // the one failure fell outside the big entry
                    continue;
                }
                // The archive holds what was added, and only the failed entry is missing.
                const auto entries = ReadBack(stream.Bytes());
                ASSERT_EQ(entries.size(), addFailed ? 2u : 3u);
                EXPECT_EQ(entries.front().second, Ascii("before"));
                EXPECT_EQ(entries.back().second, Ascii("after"));
                if (!addFailed) {
                    EXPECT_EQ(entries[1].second, big);
                }
            }
        }
    }
}

TEST(WriteFailureTest, CloseCutsTheBytesOfAFailedAddSoTheEndRecordIsFound) {
    TTempDir dir;
    const std::u16string name = dir.U16() + u"/cut.zip";
    TZipFileEx zip;
    zip.Open(name, zmWrite, true, 932);
    zip.Add(Ascii("first"), u"first.txt", kMethodStored);
    for (const TZipCompression method : {kMethodStored, kMethodDeflated}) {
        TChokedStream liar(Pattern(4 << 20), 65536, 2 << 20);  // promises 4 MiB, delivers 2 MiB
        EXPECT_EQ(FailureOf([&] { zip.Add(liar, u"liar.bin", method); }), u"ストリームからの読み取りエラー");
    }
    zip.Add(Ascii("last"), u"last.txt", kMethodStored);
    zip.Close();
    EXPECT_LT(std::filesystem::file_size(dir / "cut.zip"), 1000u);
    const auto entries = ReadBack(ReadFile(dir / "cut.zip"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, u"first.txt");
    EXPECT_EQ(entries[1].first, u"last.txt");
}

// Serves its bytes, but different ones once it has been moved back: a file changing under a reader.
class TChangingStream : public TMemoryStream {
public:
    explicit TChangingStream(TBytes bytes) : TMemoryStream(std::move(bytes)) {}
    int64_t Read(void* buffer, int64_t count) override {
        const int64_t got = TMemoryStream::Read(buffer, count);
        for (int64_t i = 0; i < got; ++i) static_cast<uint8_t*>(buffer)[i] ^= uint8_t(rewinds_ * 0x5A);
        read_ += got;
        return got;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int64_t before = TMemoryStream::Seek(0, TSeekOrigin::soCurrent), after = TMemoryStream::Seek(offset, origin);
        if (after < before) ++rewinds_;
        return after;
    }
    int64_t BytesRead() const { return read_; }

private:
    int rewinds_ = 0;
    int64_t read_ = 0;
};

TEST(WriteFailureTest, TheChecksumIsOfTheBytesCompressedReadOnce) {
    const TBytes data = Pattern(200000);
    for (const TZipCompression method : {kMethodStored, kMethodDeflated}) {
        TChangingStream source(data);
        TMemoryStream archive;
        TZipFileEx zip;
        zip.Open(archive, zmWrite, true, 932);
        zip.Add(source, u"changing.bin", method);
        zip.Close();
        EXPECT_EQ(source.BytesRead(), int64_t(data.size())) << int(method);
        const auto entries = ReadBack(archive.Bytes());  // the engine checks the CRC-32 on reading
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].second, data);
    }
}

class ZipFolderTest : public ::testing::Test {
protected:
    TTempDir dir;
    std::filesystem::path Raw(const std::string& bytes) const { return dir / "src" / bytes; }
};

TEST_F(ZipFolderTest, NamesThatAreNotUtf8OnDiskAreKeptWithTheirBytes) {
    const std::string hyo = "\x95\x5c.txt";                  // 表.txt in Shift_JIS
    const std::string test = "\x83\x65\x83\x58\x83\x67";     // テスト in Shift_JIS, a folder
    WriteFile(Raw(hyo), Ascii("hyo"));
    WriteFile(Raw(test + "/a.txt"), Ascii("a"));
    WriteFile(Raw("utf8-表.txt"), Ascii("utf8"));
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "932");
        TZipFileEx::ZipDirectoryContents(dir.U16() + u"/out.zip", dir.U16() + u"/src", utf8, 932, kMethodDeflated);
        TZipFileEx zip;
        zip.Open(dir.U16() + u"/out.zip", zmRead, false, 932);
        std::map<std::string, uint16_t> stored;  // raw name → flag
        for (const TZipHeader& h : zip.FileInfos()) stored[std::string(h.FileName.begin(), h.FileName.end())] = h.Flag;
        const std::string utf8Name = utf8 ? "utf8-表.txt" : "utf8-\x95\x5c.txt";
        EXPECT_EQ(stored, (std::map<std::string, uint16_t>{{hyo, 0}, {test + "/a.txt", 0}, {utf8Name, utf8 ? 0x0800 : 0}}));
        // Decoded as Shift_JIS, every file comes out under its Japanese name.
        std::filesystem::remove_all(dir / "x");
        zip.ExtractAll(dir.U16() + u"/x");
        EXPECT_EQ(ReadFile(dir / "x/表.txt"), Ascii("hyo"));
        EXPECT_EQ(ReadFile(dir / "x/テスト/a.txt"), Ascii("a"));
    }
}

TEST_F(ZipFolderTest, ANameTheCodePageCannotHoldIsRefusedNamingItAndTheOldArchiveStays) {
    WriteFile(Raw("ok.txt"), Ascii("ok"));
    WriteFile(Raw("smile-😀.txt"), Ascii("smile"));
    WriteFile(dir / "out.zip", Ascii("the archive made yesterday"));
    try {
        TZipFileEx::ZipDirectoryContents(dir.U16() + u"/out.zip", dir.U16() + u"/src", false, 932, kMethodDeflated);
        ADD_FAILURE();
    } catch (const EZipException& e) {
        EXPECT_EQ(e.Message(), u"名前をこのコード ページで表せません: smile-😀.txt");
        EXPECT_EQ(e.Subject(), dir.U16() + u"/src/smile-😀.txt");
    }
    EXPECT_EQ(ReadFile(dir / "out.zip"), Ascii("the archive made yesterday"));
    EXPECT_EQ(TreeOf(dir.Path()), (std::vector<std::string>{"out.zip", "src/", "src/ok.txt", "src/smile-😀.txt"}));
    // In UTF-8 the same folder zips.
    TZipFileEx::ZipDirectoryContents(dir.U16() + u"/out.zip", dir.U16() + u"/src", true, 932, kMethodDeflated);
    EXPECT_EQ(ReadBack(ReadFile(dir / "out.zip")).size(), 2u);
}

}  // namespace
}  // namespace kestrune::test
