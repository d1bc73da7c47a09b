// Where every entry of one extraction lands, decided before anything is written: in
// central-directory order, component by component (folders included), so that two different raw
// names never end on one disk file. The later of two that meet takes the first free
// "name (k).ext"; entries with the same raw name share their place (the overwrite policy then
// decides between them).
#pragma once

#include <exception>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ZipRecords.h"
#include "platform/ByteStore.h"

namespace kestrune {

struct TPlannedEntry {
    int Index = 0;
    std::u16string Name;                  // the decoded name, for messages and progress
    std::vector<std::string> Components;  // the place below the target folder (UTF-8)
    bool IsFolder = false;
    bool IsLink = false;
    bool Renamed = false;                 // its place differs from its name's own
    bool SharesPlace = false;             // an entry before it has the same raw name
    std::exception_ptr Failure;           // its name failed the checks; raised at its turn
};

class TExtractionPlan {
public:
    // Adds the next entry in archive order: its raw name, decoded name and kind. A name that
    // fails DiskNameOf is kept with its failure. RawName is held, not copied: it must stay until
    // Finish.
    void Add(int Index, TByteView RawName, std::u16string Name, bool IsLink, bool JunkPaths);
    // An entry whose name could not even be decoded.
    void AddFailure(int Index, std::exception_ptr Failure);
    void Reserve(size_t entries) {
        entries_.reserve(entries);
        claims_.reserve(entries);
    }
    // Frees what only adding needs; nothing is added after it.
    void Finish() {
        claims_ = {};
        claimedPaths_ = {};
        path_ = {};
    }

    const std::vector<TPlannedEntry>& Entries() const { return entries_; }
    // Whether any two entries share a place: then their order matters.
    bool HasSharedPlaces() const { return sharedPlaces_; }

private:
    enum class TKind { Folder, File };
    struct TClaim {
        TKind Kind;
        TByteView RawName;  // the file's raw name; folders are shared by every name
    };
    // The component at `depth` of entry's place, renamed until it is free for a claim of Kind.
    // path_ holds the place of the folder above it, and then the place claimed.
    void Claim(TPlannedEntry& entry, size_t depth, TKind kind, TByteView rawName);

    std::vector<TPlannedEntry> entries_;
    std::unordered_map<std::string_view, TClaim> claims_;  // by place, kept in claimedPaths_
    TByteStore claimedPaths_;
    std::string path_;  // the place being claimed, joined with "/"
    bool sharedPlaces_ = false;
};

}  // namespace kestrune
