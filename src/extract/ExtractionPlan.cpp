#include "extract/ExtractionPlan.h"

#include <algorithm>
#include <optional>

#include "extract/DiskName.h"

namespace kestrune {

void TExtractionPlan::AddFailure(int Index, std::exception_ptr Failure) {
    TPlannedEntry entry;
    entry.Index = Index;
    entry.Failure = std::move(Failure);
    entries_.push_back(std::move(entry));
}

void TExtractionPlan::Add(int Index, TByteView RawName, std::u16string Name, bool IsLink, bool JunkPaths) {
    TPlannedEntry entry;
    entry.Index = Index;
    entry.Name = std::move(Name);
    entry.IsLink = IsLink;
    try {
        TDiskName place = DiskNameOf(entry.Name, RawName.empty(), JunkPaths);
        entry.Components = std::move(place.Components);
        entry.IsFolder = place.IsFolder;
    } catch (...) {
        entry.Failure = std::current_exception();
        entries_.push_back(std::move(entry));
        return;
    }
    const size_t depth = entry.Components.size();
    path_.clear();
    for (size_t i = 0; i + 1 < depth; ++i) Claim(entry, i, TKind::Folder, RawName);
    if (depth > 0) Claim(entry, depth - 1, entry.IsFolder ? TKind::Folder : TKind::File, RawName);
    entries_.push_back(std::move(entry));
}

void TExtractionPlan::Claim(TPlannedEntry& entry, size_t depth, TKind kind, TByteView rawName) {
    std::string& component = entry.Components[depth];
    const size_t parentLength = path_.size();
    std::optional<std::string> original;  // kept once the component has to be renamed
    for (int k = 2;; ++k) {
        path_.resize(parentLength);
        if (parentLength > 0) path_ += '/';
        path_ += component;
        const auto found = claims_.find(path_);
        if (found == claims_.end()) {
            claims_.emplace(claimedPaths_.Keep(path_), TClaim{kind, kind == TKind::File ? rawName : TByteView{}});
            return;
        }
        const TClaim& claim = found->second;
        if (kind == TKind::Folder && claim.Kind == TKind::Folder) return;
        if (kind == TKind::File && claim.Kind == TKind::File && std::ranges::equal(claim.RawName, rawName)) {
            entry.SharesPlace = sharedPlaces_ = true;
            return;
        }
        if (!original) original = component;
        component = NumberedName(*original, k);
        entry.Renamed = true;
    }
}

}  // namespace kestrune
