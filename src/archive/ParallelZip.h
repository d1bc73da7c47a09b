// Zipping a folder with several workers deflating ahead of the one writer: what
// TZipFileEx::ZipDirectoryContents does with Jobs above 1.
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

// Adds files to an archive open for writing, deflated, with the entries, headers and failures of
// the file form of Add. Workers read and deflate the files ahead of the writer: a file of up to
// 256 KiB as one piece (its bytes then come out as Add writes them), a larger one in 256 KiB
// pieces that continue each other's deflate stream, each primed with the 32 KiB before it (a few
// bytes more per piece), and take each piece's CRC-32 as they go. The writer, on the calling
// thread, appends the pieces in order. At most a few pieces per worker wait in memory.
class TParallelZip {
public:
    TParallelZip(TZipFileEx& zip, unsigned jobs, const TFileHeaderEvent& onFileHeader)
        : zip_(zip), jobs_(jobs), onFileHeader_(onFileHeader) {}
    ~TParallelZip() { Stop(); }
    TParallelZip(const TParallelZip&) = delete;
    TParallelZip& operator=(const TParallelZip&) = delete;

    // Adds the files (full path, entry name) in order; a failure names the file (SetSubject) and
    // leaves the archive with the files before it.
    void Run(const std::vector<std::pair<std::u16string, std::u16string>>& files,
             const std::function<void(const std::u16string&)>& onFileAdded);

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

    void AddFile(size_t file, int64_t size, size_t firstPiece, size_t endPiece);
    void Work();
    void Compress(TPiece& piece, TPieceDeflater& deflater, uint8_t* input);
    TPiece& Await(size_t k);  // waits until a worker has finished piece k
    void Release(size_t k);   // the writer is done with piece k
    void Stop();

    TZipFileEx& zip_;
    const unsigned jobs_;
    const TFileHeaderEvent& onFileHeader_;
    const std::vector<std::pair<std::u16string, std::u16string>>* files_ = nullptr;
    std::vector<TPiece> pieces_;
    std::mutex lock_;
    std::condition_variable changed_;
    size_t next_ = 0;     // the next piece a worker takes
    size_t written_ = 0;  // pieces the writer is done with; workers stay a window ahead of it
    bool stopping_ = false;
    std::vector<std::jthread> workers_;
};

}  // namespace kestrune
