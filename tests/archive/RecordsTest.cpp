#include "TestSupport.h"
#include "archive/ZipRecordCodec.h"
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
        {93, u"Zstandard"}, {95, u"XZ"},     {99, u"Unknown"},   {221, u"Zstandard"}, {9, u"Deflated64"},
        {11, u"Unknown"},  {13, u"Unknown"}, {94, u"Unknown"},   {127, u"Unknown"}, {255, u"Unknown"},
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
    b.FileName = Ascii("b.txt");
    b.ExtraField.clear();
    EXPECT_EQ(a.FileName, Ascii("a.txt"));
    EXPECT_EQ(a.ExtraField, Ascii("x"));
}

TEST(RecordsTest, EachRecordEncodesToItsLayoutAndDecodesBack) {
    TZipHeader h;
    h.MadeByVersion = 0x031E;
    h.RequiredVersion = 20;
    h.Flag = 0x0808;
    h.CompressionMethod = 8;
    h.ModifiedDateTime = 0x58210000;
    h.CRC32 = 0x1A2B3C4D;
    h.CompressedSize = 0x11223344;
    h.UncompressedSize = 0x55667788;
    h.FileName = Ascii("ab");
    h.FileNameLength = 2;
    h.ExtraField = Bytes("55 54 01 00 01");
    h.ExtraFieldLength = 5;
    h.FileComment = Ascii("c");
    h.FileCommentLength = 1;
    h.DiskNumberStart = 0x0102;
    h.InternalAttributes = 0x0304;
    h.ExternalAttributes = 0x81A40000;
    h.LocalHeaderOffset = 0x99AABBCC;
    // Expected bytes written out by hand from the format's tables, field by field.
    const TBytes local = TLocalHeaderRecord::Encode(h);
    EXPECT_EQ(Hex(local), "504b0304" "1400" "0808" "0800" "00002158" "4d3c2b1a" "44332211" "88776655" "0200" "0500"
                          "6162" "5554010001");
    const TBytes central = TCentralHeaderRecord::Encode(h);
    EXPECT_EQ(Hex(central), "504b0102" "1e03" "1400" "0808" "0800" "00002158" "4d3c2b1a" "44332211" "88776655" "0200"
                            "0500" "0100" "0201" "0403" "0000a481" "ccbbaa99" "6162" "5554010001" "63");
    TZipHeader fromLocal, fromCentral;
    TLocalHeaderRecord::Decode(local, fromLocal);
    TCentralHeaderRecord::Decode(central, fromCentral);
    EXPECT_EQ(fromLocal.UncompressedSize64, 0x55667788u);
    EXPECT_EQ(fromLocal.MadeByVersion, 0);  // the local header has none
    fromCentral.FileName = h.FileName, fromCentral.ExtraField = h.ExtraField, fromCentral.FileComment = h.FileComment;
    h.CompressedSize64 = h.CompressedSize, h.UncompressedSize64 = h.UncompressedSize, h.LocalHeaderOffset64 = h.LocalHeaderOffset;
    EXPECT_EQ(fromCentral, h);

    TZipDirectoryEnd end{1, 2, 3, 4, 0x05060708, 0x090A0B0C, 2};
    const TBytes endBytes = TDirectoryEndRecord::Encode(end, Ascii("xyz"));  // the comment is cut to its length
    EXPECT_EQ(Hex(endBytes), "504b0506" "0100" "0200" "0300" "0400" "08070605" "0c0b0a09" "0200" "7879");
    const TZipDirectoryEnd endBack = TDirectoryEndRecord::Decode(endBytes);
    EXPECT_EQ(endBack.CentralDirectoryOffset, 0x090A0B0Cu);
    EXPECT_EQ(endBack.TotalEntryCount, 4);

    TZip64DirectoryEnd wide;
    wide.MadeByVersion = wide.RequiredVersion = 45;
    wide.DiskEntryCount = wide.TotalEntryCount = 70000;
    wide.CentralDirectorySize = 0x123456789;
    wide.CentralDirectoryOffset = 0x1000000000;
    const TBytes wideBytes = TZip64DirectoryEndRecord::Encode(wide);
    EXPECT_EQ(Hex(wideBytes), "504b0606" "2c00000000000000" "2d00" "2d00" "00000000" "00000000" "7011010000000000"
                              "7011010000000000" "8967452301000000" "0000000010000000");
    const TZip64DirectoryEnd wideBack = TZip64DirectoryEndRecord::Decode(wideBytes);
    EXPECT_EQ(wideBack.TotalEntryCount, 70000u);
    EXPECT_EQ(wideBack.CentralDirectorySize, 0x123456789u);
    EXPECT_EQ(wideBack.CentralDirectoryOffset, 0x1000000000u);

    const TBytes locator = TZip64LocatorRecord::Encode({0, 0x100000000, 1});
    EXPECT_EQ(Hex(locator), "504b0607" "00000000" "0000000001000000" "01000000");
    EXPECT_EQ(TZip64LocatorRecord::Decode(locator).Zip64EndOffset, 0x100000000u);
}

TEST(RecordsTest, ExtraFieldBlocks) {
    // A timestamp block, a Zip64 block, and a block cut short by the end of the field.
    const TBytes extra = Bytes("55 54 05 00 01 00 00 00 80" "01 00 08 00 00 00 00 00 01 00 00 00" "99 99 09 00 01");
    EXPECT_EQ(TExtraFieldBlocks::Find(extra, 0x0001)->size(), 8u);
    EXPECT_FALSE(TExtraFieldBlocks::Find(extra, 0x9999).has_value());  // cut short: not taken
    EXPECT_FALSE(TExtraFieldBlocks::Find(extra, 0x7875).has_value());
    EXPECT_EQ(Hex(TExtraFieldBlocks::Without(extra, 0x0001)), "5554050001000000809999090001");
    EXPECT_EQ(TExtendedTimestampRecord::ModificationTime(extra), int64_t(INT32_MIN));  // signed 32-bit
    EXPECT_EQ(Hex(TExtendedTimestampRecord::Encode(1700000000)), "55540500" "01" "00f15365");
    EXPECT_TRUE(TExtendedTimestampRecord::Encode(int64_t(1) << 40).empty());
    EXPECT_FALSE(TExtendedTimestampRecord::ModificationTime(Bytes("55 54 05 00 02 00 00 00 80")).has_value());

    // Zip64 values are taken only for fields holding the placeholder, in the fixed order.
    TZipHeader h;
    h.UncompressedSize = 0xFFFFFFFF;
    h.CompressedSize = 1234;
    h.LocalHeaderOffset = 0xFFFFFFFF;
    const uint64_t values[] = {0x100000000, 0x200000000};
    h.ExtraField = TZip64ExtraRecord::Encode(values);
    EXPECT_EQ(Hex(h.ExtraField), "01001000" "0000000001000000" "0000000002000000");
    h.CompressedSize64 = 1234;
    ASSERT_TRUE(TZip64ExtraRecord::Apply(h));
    EXPECT_EQ(h.UncompressedSize64, 0x100000000u);
    EXPECT_EQ(h.CompressedSize64, 1234u);
    EXPECT_EQ(h.LocalHeaderOffset64, 0x200000000u);
    h.CompressedSize = 0xFFFFFFFF;  // now three values are wanted, and the block holds two
    EXPECT_FALSE(TZip64ExtraRecord::Apply(h));
    h.ExtraField.clear();  // without a block the placeholders are the values
    EXPECT_TRUE(TZip64ExtraRecord::Apply(h));
}

}  // namespace
}  // namespace kestrune::test
