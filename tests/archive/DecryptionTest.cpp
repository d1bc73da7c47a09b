// Encrypted entries: archives made by 7-Zip and Info-ZIP zip with traditional encryption and
// WinZip AES, read with right, wrong and missing passwords, and damaged on purpose.
#include "TestSupport.h"

#include <algorithm>

#include "archive/WinZipAes.h"
#include "archive/ZipCrypto.h"
#include "archive/ZlibStreams.h"
#include "archive/ZipDecryption.h"
#include "archive/ZipFileEx.h"

namespace kestrune::test {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(KESTRUNE_SOURCE_DIR) / "tests/fixtures/encrypted";
const std::string kKatakanaPassword = "パスワード";  // UTF-8, as typed

TBytes Fixture(const std::string& name) { return ReadFile(kFixtures / name); }
TBytes Plain(const std::string& name) { return ReadFile(kFixtures / "plain" / name); }

TBytes Inflate(const TBytes& deflated) {
    TBytesStream stream(deflated);
    TZDecompressionStream inflate(stream);
    TBytes out(1 << 16);
    out.resize(size_t(inflate.Read(out.data(), int64_t(out.size()))));
    return out;
}

// Extracts the whole archive into dest/out with the password; returns the failure, if any.
std::u16string ExtractWith(const TBytes& archive, const std::optional<std::string>& password, const TTempDir& dest,
                           uint16_t codePage = 65001) {
    TBytesStream stream(archive);
    TZipFileEx zip;
    zip.SetPassword(password);
    return FailureOf([&] {
        zip.Open(stream, zmRead, false, codePage);
        zip.ExtractAll(Utf8ToUtf16((dest / "out").string()));
    });
}

struct TFixtureCase {
    const char* archive;
    std::string password;
    uint16_t codePage;
    std::vector<std::pair<std::string, std::string>> files;  // extracted path, plain file it equals
};

void PrintTo(const TFixtureCase& c, std::ostream* os) { *os << c.archive; }

const std::vector<std::pair<std::string, std::string>> kUsualFiles = {
    {"hello.txt", "hello.txt"}, {"data.bin", "data.bin"}, {"表.txt", "hello.txt"}};

class RightPasswordTest : public ::testing::TestWithParam<TFixtureCase> {};

TEST_P(RightPasswordTest, ExtractsByteForByte) {
    const TFixtureCase& c = GetParam();
    TTempDir dest;
    ASSERT_EQ(ExtractWith(Fixture(c.archive), c.password, dest, c.codePage), u"(no failure)");
    std::vector<std::string> expectedTree;
    for (const auto& [path, plain] : c.files) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ReadFile(dest / "out" / path), Plain(plain));
        expectedTree.push_back(path);
        if (path.find('/') != std::string::npos) expectedTree.push_back(path.substr(0, path.find('/') + 1));
    }
    std::sort(expectedTree.begin(), expectedTree.end());
    EXPECT_EQ(TreeOf(dest / "out"), expectedTree);

    // Each entry read into memory, also the stored ones whose sizes follow the data (bit 3).
    TBytesStream stream(Fixture(c.archive));
    TZipFileEx zip;
    zip.SetPassword(c.password);
    zip.Open(stream, zmRead, false, c.codePage);
    for (const auto& [path, plain] : c.files) {
        SCOPED_TRACE(path);
        TBytes bytes;
        zip.Read(Utf8ToUtf16(path), bytes);
        EXPECT_EQ(bytes, Plain(plain));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RightPasswordTest,
    ::testing::Values(
        // 7-Zip: check byte from the CRC-32 (no data descriptor)
        TFixtureCase{"zipcrypto.zip", "secret", 65001, kUsualFiles},
        TFixtureCase{"aes128.zip", "secret", 65001, kUsualFiles},   // AE-2, deflated
        TFixtureCase{"aes192.zip", "secret", 65001, kUsualFiles},   // AE-2, deflated
        TFixtureCase{"aes256.zip", "secret", 65001, kUsualFiles},   // AE-2, stored
        TFixtureCase{"aes256-ae1.zip", "secret", 65001, kUsualFiles},  // AE-1 keeps its CRC-32
        // Info-ZIP: data descriptors, so the check byte comes from the time
        TFixtureCase{"streamed.zip", "secret", 65001, kUsualFiles},
        TFixtureCase{"sjis-names.zip", "secret", 932, {{"表.txt", "hello.txt"}, {"資料/ソ.bin", "data.bin"}}},
        TFixtureCase{"utf8-password.zip", kKatakanaPassword, 65001, kUsualFiles},
        // Encrypted with the CP932 bytes of the password: found by the second try
        TFixtureCase{"cp932-password.zip", kKatakanaPassword, 65001, kUsualFiles}),
    [](const auto& info) {
        std::string name = info.param.archive;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

// A wrong password and a missing one are both found before the entry's file is made: nothing
// is written, not even the destination folder.
TEST(DecryptionTest, WrongOrMissingPasswordWritesNothing) {
    const struct {
        const char* archive;
        std::optional<std::string> password;
        std::u16string failure;
    } cases[] = {
        {"zipcrypto.zip", "wrong", ZipMessages::kWrongPassword},
        {"streamed.zip", "wrong", ZipMessages::kWrongPassword},
        {"aes128.zip", "wrong", ZipMessages::kWrongPassword},
        {"aes256.zip", "", ZipMessages::kWrongPassword},
        // The password's UTF-8 bytes do not fit and its CP932 bytes are tried: still wrong.
        {"zipcrypto.zip", kKatakanaPassword, ZipMessages::kWrongPassword},
        {"utf8-password.zip", "secret", ZipMessages::kWrongPassword},
        {"zipcrypto.zip", std::nullopt, ZipMessages::kEncryptedWithoutPassword},
        {"aes256.zip", std::nullopt, ZipMessages::kEncryptedWithoutPassword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " with " + c.password.value_or("no password"));
        TTempDir dest;
        EXPECT_EQ(ExtractWith(Fixture(c.archive), c.password, dest), c.failure);
        EXPECT_EQ(TreeOf(dest.Path()), std::vector<std::string>{});
    }
}

// An entry marked encrypted whose bytes are plain text: without a password those bytes must
// never land in a file as if they were the data; the plain entry before it still extracts.
TEST(DecryptionTest, EncryptedFlagWithoutPasswordIsRefusedBeforeTheFileIsMade) {
    TArchiveContents contents;
    contents.entries.push_back({Ascii("plain.txt"), Ascii("plain"), 0});
    contents.entries.push_back({Ascii("locked.txt"), Ascii("not really ciphertext"), 0, kFlagEncrypted});
    contents.entries.push_back({Ascii("after.txt"), Ascii("after"), 8});
    TTempDir dest;
    EXPECT_EQ(ExtractWith(BuildArchive(contents), std::nullopt, dest), ZipMessages::kEncryptedWithoutPassword);
    EXPECT_EQ(TreeOf(dest / "out"), std::vector<std::string>{"plain.txt"});
    // With a password the 12-byte header check fails instead (or, one time in 256, the CRC does).
    TBytesStream stream(BuildArchive(contents));
    TZipFileEx zip;
    zip.SetPassword("secret");
    zip.Open(stream, zmRead);
    TBytes bytes;
    EXPECT_NE(FailureOf([&] { zip.Read(1, bytes); }), u"(no failure)");
}

TEST(DecryptionTest, ThePasswordIsAskedOncePerArchive) {
    const TBytes archive = Fixture("zipcrypto.zip");
    TBytesStream stream(archive);
    TZipFileEx zip;
    int asked = 0;
    zip.SetOnPassword([&]() -> std::optional<std::string> {
        ++asked;
        return "secret";
    });
    zip.Open(stream, zmRead);
    EXPECT_EQ(asked, 0);  // not before an encrypted entry is read
    for (int i = 0; i < zip.FileCount(); ++i) {
        TBytes bytes;
        zip.Read(i, bytes);
    }
    EXPECT_EQ(asked, 1);
    zip.Close();
    stream.SetPosition(0);  // an archive starts where its stream stands
    zip.Open(stream, zmRead);  // another archive (the same bytes) asks again
    TBytes bytes;
    zip.Read(0, bytes);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(bytes, Plain("data.bin"));

    // Declining is also answered once: later entries are refused without asking again.
    int declined = 0;
    zip.SetOnPassword([&]() -> std::optional<std::string> {
        ++declined;
        return std::nullopt;
    });
    zip.Close();
    stream.SetPosition(0);  // an archive starts where its stream stands
    zip.Open(stream, zmRead);
    for (int i = 0; i < zip.FileCount(); ++i)
        EXPECT_EQ(FailureOf([&] { zip.Read(i, bytes); }), ZipMessages::kEncryptedWithoutPassword);
    EXPECT_EQ(declined, 1);

    // A password set on the object holds for every archive and is preferred to asking.
    zip.SetPassword("secret");
    zip.Close();
    stream.SetPosition(0);  // an archive starts where its stream stands
    zip.Open(stream, zmRead);
    zip.Read(0, bytes);
    EXPECT_EQ(declined, 1);
}

// Offset of entry `index`'s data in an archive, from its local header.
size_t DataOffset(const TBytes& archive, const TZipFileEx& zip, int index) {
    const size_t local = zip.FileInfo(index).LocalHeaderOffset;
    const size_t nameLength = archive[local + 26] | archive[local + 27] << 8;
    const size_t extraLength = archive[local + 28] | archive[local + 29] << 8;
    return local + 30 + nameLength + extraLength;
}

// Any change to AES data or to its code fails the authentication, also for AE-2 entries whose
// CRC-32 field is 0 and so cannot catch it.
TEST(DecryptionTest, ChangedAesDataFailsTheAuthenticationCode) {
    const TBytes original = Fixture("aes256.zip");  // stored: the plain bytes reach the check unchanged
    TBytesStream probe(original);
    TZipFileEx reader;
    reader.Open(probe, zmRead);
    const TZipHeader entry = reader.FileInfo(0);
    const size_t data = DataOffset(original, reader, 0);
    const size_t salt = 16;
    const struct {
        const char* what;
        size_t offset;
    } changes[] = {
        {"first encrypted byte", data + salt + 2},
        {"last encrypted byte", data + entry.CompressedSize - kWinZipAesCodeSize - 1},
        {"authentication code", data + entry.CompressedSize - 1},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        TBytes damaged = original;
        damaged[change.offset] ^= 0x01;
        TBytesStream stream(damaged);
        TZipFileEx zip;
        zip.SetPassword("secret");
        zip.Open(stream, zmRead);
        TBytes bytes;
        EXPECT_EQ(FailureOf([&] { zip.Read(0, bytes); }), ZipMessages::kAuthenticationFailed);
        TTempDir dest;
        EXPECT_EQ(ExtractWith(damaged, "secret", dest), ZipMessages::kAuthenticationFailed);
    }
    // A changed salt gives other keys: the verifier no longer fits.
    TBytes damaged = original;
    damaged[data] ^= 0x01;
    TTempDir dest;
    EXPECT_EQ(ExtractWith(damaged, "secret", dest), ZipMessages::kWrongPassword);
}

// Writes crc into entry 0's CRC-32 field, in its local header and in its central record.
TBytes WithFirstCrc(TBytes archive, uint32_t crc) {
    const TBytes central = Bytes("50 4b 01 02");
    const size_t at = size_t(std::search(archive.begin(), archive.end(), central.begin(), central.end()) - archive.begin());
    for (const size_t field : {size_t(14), at + 16})
        for (int k = 0; k < 4; ++k) archive[field + k] = uint8_t(crc >> (8 * k));
    return archive;
}

// AE-1 keeps the CRC-32 and it is checked; AE-2 stores 0 there and the field is not looked at,
// whatever it holds: the authentication code protects the data.
TEST(DecryptionTest, OnlyAe1EntriesCheckTheirCrc) {
    const struct {
        const char* archive;
        uint32_t crc;
        std::u16string failure;
    } cases[] = {
        {"aes256-ae1.zip", 0x12345678, ZipMessages::kCrcMismatch},
        {"aes256-ae1.zip", 0, ZipMessages::kCrcMismatch},
        {"aes256.zip", 0x12345678, u"(no failure)"},
        {"aes256.zip", 0, u"(no failure)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " with CRC " + std::to_string(c.crc));
        TBytesStream stream(WithFirstCrc(Fixture(c.archive), c.crc));
        TZipFileEx zip;
        zip.SetPassword("secret");
        zip.Open(stream, zmRead);
        ASSERT_EQ(zip.FileName(0), u"data.bin");
        TBytes bytes;
        EXPECT_EQ(FailureOf([&] { zip.Read(0, bytes); }), c.failure);
    }
}

TEST(DecryptionTest, DeflatedAesDataChangedFails) {
    const TBytes original = Fixture("aes128.zip");
    TBytesStream probe(original);
    TZipFileEx reader;
    reader.Open(probe, zmRead);
    const int hello = reader.IndexOf(u"hello.txt");
    TBytes damaged = original;
    damaged[DataOffset(original, reader, hello) + 8 + 2 + 20] ^= 0x10;
    TBytesStream stream(damaged);
    TZipFileEx zip;
    zip.SetPassword("secret");
    zip.Open(stream, zmRead);
    TBytes bytes;
    const std::u16string failure = FailureOf([&] { zip.Read(hello, bytes); });
    EXPECT_TRUE(failure == ZipMessages::kAuthenticationFailed || failure == u"data error" ||
                failure.find(u"invalid") != std::u16string::npos)
        << Utf16ToUtf8(failure);
}

TEST(DecryptionTest, HeadersTellWhatTheDataIs) {
    TBytesStream ae2(Fixture("aes128.zip")), ae1(Fixture("aes256-ae1.zip")), traditional(Fixture("zipcrypto.zip"));
    TZipFileEx zip;
    zip.Open(ae2, zmRead);
    const TZipHeader deflated = zip.FileInfo(zip.IndexOf(u"hello.txt"));
    EXPECT_TRUE(IsEncrypted(deflated));
    EXPECT_FALSE(CarriesCrc32(deflated));
    EXPECT_EQ(deflated.CompressionMethod, kMethodWinZipAes);
    EXPECT_EQ(DataCompressionMethod(deflated), kMethodDeflated);
    zip.Open(ae1, zmRead);
    EXPECT_TRUE(CarriesCrc32(zip.FileInfo(0)));
    EXPECT_EQ(DataCompressionMethod(zip.FileInfo(0)), kMethodStored);
    zip.Open(traditional, zmRead);
    const TZipHeader zipCrypto = zip.FileInfo(zip.IndexOf(u"hello.txt"));
    EXPECT_TRUE(IsEncrypted(zipCrypto));
    EXPECT_TRUE(CarriesCrc32(zipCrypto));
    EXPECT_EQ(DataCompressionMethod(zipCrypto), kMethodDeflated);
    TZipHeader plain;
    plain.CompressionMethod = kMethodDeflated;
    EXPECT_FALSE(IsEncrypted(plain));
}

TEST(DecryptionTest, PasswordFormsTryTheTypedBytesThenTheArchivesCodePageThenCp932) {
    const struct {
        std::string typed;
        std::vector<std::string> forms;
    } cases[] = {
        {"secret", {"secret"}},  // ASCII: the same bytes in both
        {kKatakanaPassword, {kKatakanaPassword, "\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68"}},
        {"表", {"表", "\x95\x5c"}},
        {"😀", {"😀"}},                    // not in CP932: no second form
        {"\x83\x70\x83\x58", {"\x83\x70\x83\x58"}},  // already CP932 bytes, not UTF-8
        {"", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(PasswordForms(c.typed), c.forms);
    }
    // The archive's own code page comes before 932; a form it cannot write is left out.
    EXPECT_EQ(PasswordForms("пароль", 1251), (std::vector<std::string>{"пароль", "\xef\xe0\xf0\xee\xeb\xfc", "\x84\x81\x84p\x84\x82\x84\x80\x84|\x84\x8e"}));
    EXPECT_EQ(PasswordForms("表", 1252), (std::vector<std::string>{"表", "\x95\x5c"}));
}

// An archive made on a Russian system with its password in CP1251: typed in UTF-8, it opens when
// the names' code page is 1251. The archive was chosen so that the typed (UTF-8) form passes the
// one-byte password check too, which one archive in 256 does: its data tells the forms apart.
TEST(DecryptionTest, APasswordInTheArchivesCodePageOpensIt) {
    const TBytes archive = Fixture("cp1251-password-typed-form-passes-check.zip");
    TBytesStream stream(archive);
    TZipFileEx zip;
    zip.Open(stream, zmRead, false, 1251);
    const TZipHeader& central = zip.FileInfo(0);
    // The one entry's local header: flag at 6, time at 10, name and extra lengths at 26 and 28.
    const auto field16 = [&](size_t at) { return uint16_t(archive[at] | archive[at + 1] << 8); };
    const uint8_t checkByte = ZipCryptoCheckByte(field16(6), uint32_t(field16(10)) | uint32_t(field16(12)) << 16, central.CRC32);
    for (const std::string& form : {std::string("пароль"), std::string("\xef\xe0\xf0\xee\xeb\xfc")}) {
        TBytesStream data(archive);
        data.SetPosition(30 + field16(26) + field16(28));
        EXPECT_NE(OpenZipCrypto(data, int64_t(central.CompressedSize64), form, checkByte), nullptr) << "form " << form;
    }

    zip.SetPassword("пароль");
    TBytes read;
    zip.Read(0, read);
    EXPECT_EQ(read, Ascii("data"));
    TTempDir dest;
    EXPECT_EQ(ExtractWith(archive, "пароль", dest, 1251), u"(no failure)");
    EXPECT_EQ(ReadFile(dest / "out/a.txt"), Ascii("data"));
}

// Entries whose encryption cannot be read fail with their own messages, never by writing data.
TEST(DecryptionTest, UnreadableEncryptionIsRefused) {
    TArchiveContents contents;
    // Method 99 without its 0x9901 field says nothing of key length or method.
    contents.entries.push_back({Ascii("aes.txt"), Ascii("0123456789012345678901234567890123"), 99, kFlagEncrypted});
    // PKWARE's strong encryption (bit 6).
    contents.entries.push_back({Ascii("strong.txt"), Ascii("0123456789012345"), 0, kFlagEncrypted | kFlagStrongEncryption});
    // Too short for the 12-byte header of traditional encryption.
    contents.entries.push_back({Ascii("short.txt"), Ascii("0123"), 0, kFlagEncrypted});
    TBytesStream stream(BuildArchive(contents));
    TZipFileEx zip;
    zip.SetPassword("secret");
    zip.Open(stream, zmRead);
    TBytes bytes;
    EXPECT_EQ(FailureOf([&] { zip.Read(0, bytes); }), ZipMessages::kUnsupportedEncryption);
    EXPECT_EQ(FailureOf([&] { zip.Read(1, bytes); }), ZipMessages::kUnsupportedEncryption);
    EXPECT_EQ(FailureOf([&] { zip.Read(2, bytes); }), ZipMessages::kReadError);
}

// The decrypting streams read from an archive stream that hands out a few bytes at a time.
TEST(DecryptionTest, ReadsThroughAStreamThatDeliversInPieces) {
    for (const char* archive : {"zipcrypto.zip", "aes128.zip", "aes256.zip", "streamed.zip"}) {
        SCOPED_TRACE(archive);
        const TBytes bytes = Fixture(archive);
        TBytesStream whole(bytes);
        TZipFileEx zip;
        zip.Open(whole, zmRead);
        for (const char* name : {"hello.txt", "data.bin"}) {
            SCOPED_TRACE(name);
            const int index = zip.IndexOf(Utf8ToUtf16(name));
            TZipHeader local;
            local.Flag = bytes[zip.FileInfo(index).LocalHeaderOffset + 6];
            local.ModifiedDateTime = zip.FileInfo(index).ModifiedDateTime;
            TChokedStream choked(bytes, 7);
            choked.SetPosition(int64_t(DataOffset(bytes, zip, index)));
            TDecryptedEntry entry = OpenDecryption(choked, zip.FileInfo(index), local, {"wrong", "secret"});
            TBytes plain(entry.Header.CompressedSize);
            entry.Stream->ReadBuffer(plain.data(), int64_t(plain.size()));
            uint8_t more;
            EXPECT_EQ(entry.Stream->Read(&more, 1), 0);
            EXPECT_EQ(DataCompressionMethod(zip.FileInfo(index)) == kMethodStored ? plain : Inflate(plain), Plain(name));
        }
    }
}

}  // namespace
}  // namespace kestrune::test
