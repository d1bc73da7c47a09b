#include "TestSupport.h"
#include "archive/ZipRecords.h"

namespace kestrune::test {
namespace {

TEST(RecordsTest, CompressionMethodNameLooksAtTheLowSevenBits) {
    const struct {
        int method;
        std::u16string name;
    } cases[] = {
        {0, u"Stored"},    {8, u"Deflated"}, {136, u"Deflated"}, {97, u"WavPack"}, {225, u"WavPack"},
        {12, u"BZIP2"},    {14, u"LZMA"},    {98, u"PPMd version I, Rev 1"},      {10, u"Imploded(TERSE)"},
        {11, u"Unknown"},  {13, u"Unknown"}, {99, u"Unknown"},   {127, u"Unknown"}, {255, u"Unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(CompressionMethodName(TZipCompression(c.method)), c.name) << c.method;
}

TEST(RecordsTest, ReadExactlyIssuesOneRequestAndFailsWhenShort) {
    TBytesStream threeOfFour(Bytes("01 02 03"));
    uint32_t field = 0;
    try {
        ReadExactly(threeOfFour, field);
        FAIL();
    } catch (const EZipException& e) {
        EXPECT_EQ(e.Message(), u"zip ファイルを読み取る際にエラーが発生しました");
    }
    // No retry: a stream that hands out two bytes per request fails a four-byte read.
    TChokedStream choked(Bytes("50 4b 03 04"), 2);
    EXPECT_THROW(ReadExactly(choked, field), EZipException);
    TBytesStream enough(Bytes("50 4b 03 04 34 12"));
    ReadExactly(enough, field);
    uint16_t small = 0;
    ReadExactly(enough, small);
    EXPECT_EQ(field, 0x04034B50u);
    EXPECT_EQ(small, 0x1234);
}

TEST(RecordsTest, WriteExactlyWritesLittleEndian) {
    TMemoryStream out;
    WriteExactly(out, uint16_t(0x1234));
    WriteExactly(out, uint32_t(0x04034B50));
    WriteExactly(out, Ascii("ab"), 2);
    EXPECT_EQ(out.Bytes(), Bytes("34 12 50 4b 03 04 61 62"));
}

// A stream that accepts one byte fewer than given.
class TShortWriteStream : public TMemoryStream {
public:
    int64_t Write(const void* buffer, int64_t count) override { return TMemoryStream::Write(buffer, count - 1); }
};

TEST(RecordsTest, WriteExactlyFailsOnAShortWrite) {
    TShortWriteStream out;
    try {
        WriteExactly(out, uint32_t(1));
        FAIL();
    } catch (const EZipException& e) {
        EXPECT_EQ(e.Message(), u"zip ファイルに書き込む際にエラーが発生しました");
    }
}

TEST(RecordsTest, HeaderCopiesAreIndependent) {
    TZipHeader a;
    a.FileName = Ascii("a.txt");
    a.ExtraField = Ascii("x");
    TZipHeader b = a;
    b.FileName[0] = 'b';
    b.ExtraField.clear();
    EXPECT_EQ(a.FileName, Ascii("a.txt"));
    EXPECT_EQ(a.ExtraField, Ascii("x"));
}

}  // namespace
}  // namespace kestrune::test
