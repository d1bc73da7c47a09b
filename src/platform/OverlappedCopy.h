// Copying a large stream into another with the writing of one block overlapping the reading of
// the next, on a second thread, while a core is free for it. Extraction spends most of a large
// entry's time reading (decoding, or copying the archive's pages) and the rest writing (copying
// into the file's pages): on a core that would otherwise stay idle, the two take turns no more.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Stream.h"

namespace kestrune {

// Copies count bytes from source to target as TStream::CopyFrom does: onBlock gets each block's
// size once the block has been read and handed on, on the calling thread; a source that ends
// first throws EReadError after everything that arrived is written; a failed write throws its
// own error (EWriteError ...). Between the call and its return only the helper thread touches
// target. A block is handed to the helper only while fewer copies run in the process than it
// has cores, so that copies that already keep every core busy are not slowed by a third thread;
// otherwise it is written in place. Small copies are plain CopyFrom calls.
void CopyOverlapped(TStream& source, TStream& target, int64_t count, const std::function<void(int64_t)>& onBlock = {});

}  // namespace kestrune
