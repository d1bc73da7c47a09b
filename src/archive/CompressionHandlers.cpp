#include "archive/CompressionHandlers.h"

#include "archive/ZlibStreams.h"

namespace kestrune {

void TCompressionHandlers::Register(TZipCompression method, TStreamConstructor compressor, TStreamConstructor decompressor) {
    handlers_[method] = {std::move(compressor), std::move(decompressor)};
}

const TCompressionHandlers::TPair& TCompressionHandlers::Find(TZipCompression method) const {
    const auto found = handlers_.find(method);
    if (found == handlers_.end()) throw EListError();
    return found->second;
}

TCompressionHandlers& CompressionHandlers() {
    static TCompressionHandlers registry = [] {
        TCompressionHandlers handlers;
        auto stored = [](TStream& archive, TZipFileEx&, const TZipHeader&) -> std::unique_ptr<TStream> {
            return std::make_unique<TStoredStream>(archive);
        };
        handlers.Register(kMethodStored, stored, stored);
        handlers.Register(
            kMethodDeflated,
            [](TStream& archive, TZipFileEx&, const TZipHeader&) -> std::unique_ptr<TStream> {
                return std::make_unique<TZCompressionStream>(archive);
            },
            [](TStream& archive, TZipFileEx&, const TZipHeader& header) -> std::unique_ptr<TStream> {
                return std::make_unique<TZDecompressionStream>(archive, int64_t(std::min<uint64_t>(header.CompressedSize64, INT64_MAX)));
            });
        return handlers;
    }();
    return registry;
}

namespace {
// The built-in handlers are in place before main runs, as the registry's users expect.
[[maybe_unused]] const bool kRegisteredAtStart = (CompressionHandlers(), true);
}  // namespace

}  // namespace kestrune
