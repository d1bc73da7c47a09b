// Zipping a folder with several workers deflating ahead of the one writer: what ZipFolder
// (and so TZipFileEx::ZipDirectoryContents) does with Jobs above 1.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive/ZipFileEx.h"

namespace kestrune {

class TPieceDeflater;

// A file as the folder's listing found it, to be read and deflated.
struct TListedFile {
    std::u16string Path;  // full path
    int64_t Size = 0;     // as listed
    bool ThroughLink = false;  // the path is a symbolic link to the file, to be followed
};

// Adds files to an archive open for writing, deflated, with the headers the caller makes and
// the failures of the full form of Add. Workers read and deflate the files ahead of the writer:
// a file of up to 256 KiB as one piece (its bytes then come out as Add writes them), a larger one
// in 256 KiB pieces that continue each other's deflate stream, each primed with the 32 KiB before
// it (a few bytes more per piece), and take each piece's CRC-32 as they go. The writer, on the
// calling thread, appends the pieces in order. At most a few pieces per worker wait in memory.
class TParallelZip {
public:
    // Starts the workers on the files, which are added in this order.
    TParallelZip(TZipFileEx& zip, unsigned jobs, std::vector<TListedFile> files);
    ~TParallelZip() { Stop(); }
    TParallelZip(const TParallelZip&) = delete;
    TParallelZip& operator=(const TParallelZip&) = delete;

    // Adds the next file, which must be file `file` (0, 1, … in turn; other entries may be added
    // between them), under the header header() makes, called once the file was opened. A file that
    // cannot be opened or read fails here, with the message opening or reading it gave.
    void Add(size_t file, const std::function<TZipHeader()>& header);

private:
    struct TPiece {
        size_t file;
        int64_t offset;
        int64_t length;
        bool last;
        bool done = false;
        TBytes output;
        uint32_t crc = 0;
        std::exception_ptr failure;
    };

    void Work();
    void Compress(TPiece& piece, TPieceDeflater& deflater, uint8_t* input);
    TPiece& Await(size_t k);  // waits until a worker has finished piece k
    void Release(size_t k);   // the writer is done with piece k
    void Stop();

    TZipFileEx& zip_;
    const unsigned jobs_;
    const std::vector<TListedFile> files_;
    std::vector<size_t> firstPiece_;  // per file, and one past the last file's
    std::vector<TPiece> pieces_;
    std::mutex lock_;
    std::condition_variable changed_;
    size_t next_ = 0;     // the next piece a worker takes
    size_t written_ = 0;  // pieces the writer is done with; workers stay a window ahead of it
    bool stopping_ = false;
    std::vector<std::jthread> workers_;
};

}  // namespace kestrune
