// The Info-ZIP Unicode Path and Comment fields: when they count, and why they are ignored. The
// fields are built here byte by byte, with the CRC-32 from the slow bitwise form.
#include "TestSupport.h"
#include "archive/UnicodeExtraFields.h"
#include "archive/ZipFileEx.h"
#include "detect/NameDecoding.h"

namespace kestrune::test {
namespace {

// A field block: tag, length, version, CRC-32 of `crcOf`, then `text`.
TBytes Field(uint16_t tag, uint8_t version, const TBytes& crcOf, const TBytes& text) {
    TBytes block(9);
    PutU16At(block, 0, tag);
    // The length leaves out the tag and itself and counts what follows: version (1), CRC-32 (4)
    // and text. For the 11 bytes of kUtf8Name it is 16, in a block of 20 bytes.
    PutU16At(block, 2, uint16_t(5 + text.size()));
    block[4] = version;
    PutU32At(block, 5, BitwiseCrc32(crcOf));
    block.insert(block.end(), text.begin(), text.end());
    return block;
}

TBytes Concat(TBytes a, const TBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Empty on both sides means that no field of the wanted tag was found; a field that was found but
// turned down leaves its reason in Ignored.
void ExpectField(const TUnicodeField& field, const std::optional<TBytes>& expected, const std::string& ignored) {
    EXPECT_EQ(field.Utf8, expected);
    EXPECT_EQ(field.Ignored, ignored);
}

// Both Japanese characters end in byte 5c, the ASCII backslash, so code that looked at single
// bytes would see separators inside them; the real one is 2f.
const TBytes kRawName = Bytes("95 5c 2f 83 5c 2e 74 78 74");  // 表/ソ.txt in Shift_JIS
const TBytes kUtf8Name = Ascii("表/ソ.txt");

// Calls UnicodePathOf on a bare header, with no archive around it. To count, a field needs version
// 1, the CRC-32 of the raw name and non-empty UTF-8 text that agrees with the raw name on ending
// in a slash or not, and the entry must lack the UTF-8 flag. The cut-short row declares 3 data
// bytes where version and CRC-32 alone take 5.
TEST(UnicodeExtraFieldsTest, UnicodePathCountsOnlyWhenItCannotBeStale) {
    // Length 5 after a four-byte head: a reader must step over 9 bytes to reach the block behind
    // it.
    const TBytes timestamp = Bytes("55 54 05 00 01 00 00 00 00");  // another block in front
    const struct {
        const char* what;
        TBytes raw;
        TBytes extra;
        uint16_t flag;
        std::optional<TBytes> expected;
        std::string ignored;
    } cases[] = {
        {"matching CRC", kRawName, Field(0x7075, 1, kRawName, kUtf8Name), 0, kUtf8Name, ""},
        {"behind another block", kRawName, Concat(timestamp, Field(0x7075, 1, kRawName, kUtf8Name)), 0, kUtf8Name, ""},
        {"folder for a folder", Bytes("95 5c 2f"), Field(0x7075, 1, Bytes("95 5c 2f"), Ascii("表/")), 0, Ascii("表/"), ""},
        {"no field", kRawName, timestamp, 0, std::nullopt, ""},
        {"stale CRC: renamed after the field was written", kRawName, Field(0x7075, 1, Bytes("95 5c 2e 74 78 74"), kUtf8Name), 0,
         std::nullopt, "stale CRC"},
        {"version 2", kRawName, Field(0x7075, 2, kRawName, kUtf8Name), 0, std::nullopt, "version 2"},
        {"not UTF-8", kRawName, Field(0x7075, 1, kRawName, kRawName), 0, std::nullopt, "not UTF-8"},
        {"flagged name", kUtf8Name, Field(0x7075, 1, kUtf8Name, Ascii("other.txt")), 0x0800, std::nullopt, "UTF-8 flag set"},
        {"file named as a folder", kRawName, Field(0x7075, 1, kRawName, Ascii("表/ソ/")), 0, std::nullopt, "kind differs"},
        {"folder named as a file", Bytes("95 5c 2f"), Field(0x7075, 1, Bytes("95 5c 2f"), Ascii("表")), 0, std::nullopt, "kind differs"},
        {"empty text", kRawName, Field(0x7075, 1, kRawName, {}), 0, std::nullopt, "empty"},
        {"cut short", kRawName, Bytes("75 70 03 00 01 aa bb"), 0, std::nullopt, "too short"},
        {"a comment field is not a name field", kRawName, Field(0x6375, 1, kRawName, kUtf8Name), 0, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TZipHeader central;
        central.FileName = c.raw;
        central.ExtraField = c.extra;
        central.Flag = c.flag;
        ExpectField(UnicodePathOf(central), c.expected, c.ignored);
    }
}

// Version, CRC-32, UTF-8 and flag are judged as for names, but the CRC-32 covers the raw comment.
// The text c0 80 is an overlong form of the zero byte, which UTF-8 forbids.
TEST(UnicodeExtraFieldsTest, UnicodeCommentStandsForTheEntryComment) {
    const TBytes rawComment = Bytes("83 52 83 81 83 93 83 67");  // コメント in Shift_JIS
    const TBytes utf8Comment = Ascii("コメント");
    const struct {
        const char* what;
        TBytes extra;
        uint16_t flag;
        std::optional<TBytes> expected;
        std::string ignored;
    } cases[] = {
        {"matching CRC", Field(0x6375, 1, rawComment, utf8Comment), 0, utf8Comment, ""},
        {"CRC of the name, not the comment", Field(0x6375, 1, kRawName, utf8Comment), 0, std::nullopt, "stale CRC"},
        {"version 0", Field(0x6375, 0, rawComment, utf8Comment), 0, std::nullopt, "version 0"},
        {"not UTF-8", Field(0x6375, 1, rawComment, Bytes("c0 80")), 0, std::nullopt, "not UTF-8"},
        {"flagged", Field(0x6375, 1, rawComment, utf8Comment), 0x0800, std::nullopt, "UTF-8 flag set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TZipHeader central;
        // The name is set too, so that the row with the name's CRC-32 would match if the check
        // read the wrong header field.
        central.FileName = kRawName;
        central.FileComment = rawComment;
        central.ExtraField = c.extra;
        central.Flag = c.flag;
        ExpectField(UnicodeCommentOf(central), c.expected, c.ignored);
    }
}

// Compares the builder with Field, then with fixed offsets, so that a mistake made alike in both
// would still show; last, the block goes through the parser.
TEST(UnicodeExtraFieldsTest, BuiltBlockHasTheInfoZipLayout) {
    const TBytes block = UnicodePathBlock(kRawName, kUtf8Name);
    EXPECT_EQ(block, Field(0x7075, 1, kRawName, kUtf8Name));
    // Stops here on a wrong size, before the reads at fixed offsets could run past the end.
    ASSERT_EQ(block.size(), 9 + kUtf8Name.size());
    EXPECT_EQ(U16At(block, 0), 0x7075);                       // tag "up"
    EXPECT_EQ(U16At(block, 2), 5 + kUtf8Name.size());         // data length
    EXPECT_EQ(block[4], 1);                                   // version
    EXPECT_EQ(U32At(block, 5), BitwiseCrc32(kRawName));       // CRC-32 of the raw name
    TZipHeader central;
    central.FileName = kRawName;
    central.ExtraField = block;
    EXPECT_EQ(UnicodePathOf(central).Utf8, kUtf8Name);
}

// A field that counts names its entry in every mode, manual code pages and UTF-8 included, like a
// name with the UTF-8 flag; a stale one, or any with --ignore-unicode-path, leaves the raw name to
// the mode.
TEST(UnicodeExtraFieldsTest, AFieldThatCountsNamesTheEntryInEveryMode) {
    // Both entries get these same raw bytes as their name and differ in the field and the data, so
    // a difference in how they are named comes from the field.
    const TBytes gbk = IcuBytes("GBK", u"七个房间.txt");
    const TBytes utf8 = IcuBytes("UTF-8", u"七个房间.txt");
    TArchiveContents contents;
    TEntryContents valid{gbk, Ascii("x"), 0};
    valid.extra = Field(kUnicodePathTag, 1, gbk, utf8);
    TEntryContents stale{gbk, Ascii("y"), 0};
    // The CRC-32 is that of another name, as if the entry had been renamed by a tool that left the
    // field alone.
    stale.extra = Field(kUnicodePathTag, 1, Ascii("renamed.txt"), IcuBytes("UTF-8", u"別の名前.txt"));
    contents.entries = {valid, stale};
    const TBytes archive = BuildArchive(contents);
    const struct {
        const char* mode;
        TNameDecoding decoding;
    } modes[] = {{"code page 437", TNameDecoding::Manual(437)}, {"code page 932", TNameDecoding::Manual(932)},
                 {"UTF-8", TNameDecoding::Utf8()},              {"per name", TNameDecoding::PerName()},
                 {"per archive", TNameDecoding::PerArchive()}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        TBytesStream stream(archive);
        TZipFileEx zip;
        OpenWithNames(zip, stream, m.decoding);
        EXPECT_EQ(zip.FileName(0), u"七个房间.txt");
        const TEntryName name = zip.EntryName(0);
        EXPECT_EQ(name.Source, TNameSource::UnicodePath);
        // 65001 is UTF-8 as a Windows code page number: the field's text is UTF-8 whatever code
        // page the mode asks for.
        EXPECT_EQ(name.CodePage, 65001);
        EXPECT_NE(zip.EntryName(1).Source, TNameSource::UnicodePath);  // stale: the raw name, as the mode reads it
        EXPECT_NE(zip.FileName(1), u"別の名前.txt");
        // The same mode with one switch changed, so the valid field of entry 0 must now lose to
        // the raw name.
        TNameDecoding ignoring = m.decoding;
        ignoring.IgnoreUnicodeFields = true;
        TZipFileEx plain;
        OpenWithNames(plain, stream, ignoring);
        EXPECT_NE(plain.EntryName(0).Source, TNameSource::UnicodePath);
    }
}

}  // namespace
}  // namespace kestrune::test
