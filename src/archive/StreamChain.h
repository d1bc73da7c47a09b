// An entry's data as one stream, owning the layers it is read through.
#pragma once

#include <memory>

#include "platform/Stream.h"

namespace kestrune {

// Reads and seeks through `outer`, which reads from `inner`: for instance a decompressor over a
// decrypting stream. Owns both and frees the outer one first, since it uses the inner one.
class TStreamChain : public TStream {
public:
    TStreamChain(std::unique_ptr<TStream> inner, std::unique_ptr<TStream> outer)
        : inner_(std::move(inner)), outer_(std::move(outer)) {}
    ~TStreamChain() override { outer_.reset(); }

    int64_t Read(void* buffer, int64_t count) override { return outer_->Read(buffer, count); }
    int64_t Write(const void* buffer, int64_t count) override { return outer_->Write(buffer, count); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return outer_->Seek(offset, origin); }
    int64_t Size() override { return outer_->Size(); }

private:
    std::unique_ptr<TStream> inner_;
    std::unique_ptr<TStream> outer_;
};

}  // namespace kestrune
