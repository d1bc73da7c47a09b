#include "extract/OverwriteDecision.h"

#include "archive/EntryAttributes.h"
#include "extract/DiskName.h"

namespace kestrune {

bool IsNewerThan(std::optional<int64_t> entryTime, int64_t fileTime) {
    return entryTime && *entryTime / 2 > fileTime / 2;
}

TOverwriteDecision TOverwriteDecider::Decide(const TFolder& folder, const TPlannedEntry& entry, const TZipHeader& header,
                                             const std::function<bool(const TFileStatus&)>& MadeByThisRun) {
    const std::string name(entry.LastComponent());
    if (policy_ == TOverwritePolicy::Always) return {TOverwriteAction::ReplaceOthers, name};
    const auto existing = folder.StatusOf(name);
    if (!existing || MadeByThisRun(*existing)) {
        // A file this run made under this name came from the same raw name (a later copy of an
        // entry replaces the earlier, as the policy "always" would) or from a name that met it on
        // this file system (then the placing numbers it).
        const bool sameRawName = existing && entry.SharesPlace;
        return {sameRawName ? TOverwriteAction::Replace : TOverwriteAction::KeepExisting, name};
    }
    const std::lock_guard hold(lock_);
    switch (policy_.load()) {
        case TOverwritePolicy::Always: return {TOverwriteAction::Replace, name};
        case TOverwritePolicy::Never: return {TOverwriteAction::Skip, name};
        case TOverwritePolicy::Newer:
            return {IsNewerThan(EntryModificationTime(header), existing->ModificationTime) ? TOverwriteAction::Replace
                                                                                         : TOverwriteAction::Skip,
                    name};
        case TOverwritePolicy::Ask: return Ask(folder, entry, name);
    }
    return {TOverwriteAction::Skip, name};
}

TOverwriteDecision TOverwriteDecider::Ask(const TFolder& folder, const TPlannedEntry& entry, std::string name) {
    for (;;) {
        if (abort_ || !ask_) return {TOverwriteAction::Skip, name};
        std::u16string newName;
        switch (ask_({std::u16string(entry.Name), folder.PathOf(name)}, newName)) {
            case TOverwriteAnswer::Yes: return {TOverwriteAction::Replace, name};
            case TOverwriteAnswer::No: return {TOverwriteAction::Skip, name};
            case TOverwriteAnswer::All: policy_ = TOverwritePolicy::Always; return {TOverwriteAction::Replace, name};
            case TOverwriteAnswer::None: policy_ = TOverwritePolicy::Never; return {TOverwriteAction::Skip, name};
            case TOverwriteAnswer::Abort: abort_ = true; return {TOverwriteAction::Skip, name};
            case TOverwriteAnswer::Rename: break;
        }
        // The new name is checked like any name: one component, nothing that leaves the folder.
        const TDiskName renamed = DiskNameOf(newName, false, true);
        if (renamed.Components.empty()) continue;  // a folder's name: ask again
        name = renamed.Components.back();
        if (folder.KindOf(name) == TFolder::TChildKind::Missing) return {TOverwriteAction::KeepExisting, name};
    }
}

}  // namespace kestrune
