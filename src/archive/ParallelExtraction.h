// Extraction of a whole archive by several workers at once, for front ends that want every core
// (the command line; the window extracts one entry after the other, as the engine's ExtractAll).
#pragma once

#include <functional>
#include <string_view>

#include "archive/ZipFileEx.h"

namespace kestrune {

// Opens a new archive object on the archive to extract, set up as the caller wants (name
// decoding, password source). Called on the calling thread, once per worker. A password source
// is shared by the workers: it must answer once and be safe to call from several threads.
using TArchiveOpener = std::function<void(TZipFileEx& zip)>;

// Extracts every entry below Path (a folder, as for ExtractAll) with up to Jobs workers. Each
// worker has its own archive object and so its own file stream over the archive; the largest
// entries are handed out first; every folder is made once, by the first worker that needs it.
// Archives whose entries share an output path (a name twice, or a file where another
// entry needs a folder) are extracted one entry after the other, since their result depends on
// the order. Memory stays bounded per worker, whatever the entries' sizes.
// Failures: what the first failing entry in archive order threw is thrown, once every entry
// before it has been extracted. Of the entries after it, the ones that a worker had already
// started or finished stay; no further one is started.
// OnProgress is told the sums of all workers; it is called from the workers, one call at a time.
void ExtractAllInParallel(const TArchiveOpener& Open, std::u16string_view Path, unsigned Jobs,
                          const TExtractProgressEvent& OnProgress = {});

}  // namespace kestrune
