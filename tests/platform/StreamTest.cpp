/*
 * Holds the file stream to the behaviour of a memory stream, then checks cutting, failing to open,
 * copying from short reads and seeking past the end. The random test applies the same operations
 * to a file and to a model in memory, so any difference in bytes, position or size shows up at
 * that step or a later one. The other tests use small inputs whose results are written out by
 * hand.
 */
#include <random>

#include "TestSupport.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"

namespace kestrune::test {
namespace {

// The buffered file stream must behave exactly like a plain memory stream under any mix of
// small and large reads, writes and seeks.
TEST(FileStreamTest, RandomOperationsMatchAMemoryStream) {
    TTempDir dir;
    TFileStream file(Utf8ToUtf16((dir / "f.bin").string()), TFileMode::fmCreate);
    TMemoryStream model;
    std::mt19937 random(7);
    for (int step = 0; step < 4000; ++step) {
        const int op = int(random() % 4);
        // About a third of the counts go up to 199,999 and the rest stay below 9, so transfers
        // both larger than a buffer and well inside one follow each other, zero bytes included.
        const int64_t count = random() % 3 == 0 ? int64_t(random() % 200000) : int64_t(random() % 9);
        if (op == 0) {
            TBytes data(static_cast<size_t>(count));
            for (auto& b : data) b = uint8_t(random());
            ASSERT_EQ(file.Write(data.data(), count), model.Write(data.data(), count));
        } else if (op == 1) {
            TBytes a(static_cast<size_t>(count)), b(static_cast<size_t>(count));
            ASSERT_EQ(file.Read(a.data(), count), model.Read(b.data(), count)) << "step " << step;
            // The whole buffers are compared, so after a short read the part beyond the count must
            // match as well.
            ASSERT_EQ(a, b) << "step " << step;
        } else if (op == 2) {
            // The target may lie up to 9 bytes past the end: with a size of 100 it is 0 to 109. A
            // write from there must leave the same gap in both streams.
            const int64_t to = model.Size() ? int64_t(random() % uint64_t(model.Size() + 10)) : 0;
            ASSERT_EQ(file.Seek(to, TSeekOrigin::soBeginning), model.Seek(to, TSeekOrigin::soBeginning));
        } else {
            ASSERT_EQ(file.Size(), model.Size());
        }
    }
    // The file is read back by its path while the stream is still open, so bytes held in its
    // buffer must reach the disk first.
    file.Flush();
    EXPECT_EQ(ReadFile(dir / "f.bin"), model.Bytes());
}

TEST(FileStreamTest, SetSizeCutsTheFile) {
    TTempDir dir;
    const auto path = Utf8ToUtf16((dir / "f.bin").string());
    {
        TFileStream file(path, TFileMode::fmCreate);
        file.WriteBuffer("abcdef", 6);
        // The six bytes may still be in the buffer, so the cut must reach them too; the check
        // after the scope shows that closing does not bring "def" back.
        file.SetSize(3);
        EXPECT_EQ(file.Size(), 3);
    }
    EXPECT_EQ(ReadFile(dir / "f.bin"), Ascii("abc"));
}

TEST(FileStreamTest, OpenAndCreateFailuresNameTheFileAndTheReason) {
    TTempDir dir;
    const std::u16string missing = dir.U16() + u"/missing.zip";
    try {
        TFileStream file(missing, TFileMode::fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
        // The spaces before and after the reason belong to the message's format.
        EXPECT_EQ(e.Message(), u"ファイル " + missing + u" は開けません。 No such file or directory ");
    }
    try {
        TFileStream file(dir.U16() + u"/no/such/folder/x", TFileMode::fmCreate);
        FAIL() << "created a file in a missing folder";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), u"ファイル \"" + dir.U16() + u"/no/such/folder/x\" を作成できません。No such file or directory");
    }
    EXPECT_THROW(TFileStream(dir.U16(), TFileMode::fmOpenRead), EFOpenError);  // a folder is not a file
}

TEST(StreamTest, CopyFromLoopsOverShortReadsAndFailsOnlyAtTheEnd) {
    TMemoryStream target;
    // Ten bytes at most three at a time take four reads: 3, 3, 3 and 1.
    TChokedStream source(Ascii("0123456789"), 3);
    target.CopyFrom(source, 10);
    EXPECT_EQ(target.Bytes(), Ascii("0123456789"));

    // Ends after seven bytes. Reads of 3, 3 and 1 are no error; only the empty read with three
    // bytes still owed is.
    TChokedStream shortSource(Ascii("0123456789"), 3, 7);
    TMemoryStream partial;
    try {
        partial.CopyFrom(shortSource, 10);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), u"ストリームからの読み取りエラー");
    }
}

TEST(MemoryStreamTest, ReadsWritesAndSeeksPastTheEnd) {
    TBytesStream stream(Ascii("abc"));
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 8), 3);
    EXPECT_EQ(stream.Read(buffer, 8), 0);
    // Seeking past the end does not grow the stream. The write at 5 does, filling 3 and 4 with
    // zeros, so the size is 6 and one back from the end is 5.
    stream.Seek(5, TSeekOrigin::soBeginning);
    stream.Write("z", 1);
    EXPECT_EQ(stream.Bytes(), Bytes("61 62 63 00 00 7a"));
    EXPECT_EQ(stream.Seek(-1, TSeekOrigin::soEnd), 5);
}

}  // namespace
}  // namespace kestrune::test
