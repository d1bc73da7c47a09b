#include "extract/FolderWalk.h"

#include "archive/ZipRecords.h"
#include "extract/DiskName.h"

namespace kestrune {

namespace {

[[noreturn]] void RefuseLink(const TMessage& reason) {
    EZipException refused(ZipMessages::kReadErrorBecause, {reason});
    refused.SetKind(TFailureKind::Link);
    throw refused;
}

}  // namespace

const TFolder& TFolderWalk::Keep(std::string key, TFolder folder) {
    if (open_.size() >= mostOpen_) open_.clear();
    return open_.insert_or_assign(std::move(key), std::move(folder)).first->second;
}

const TFolder& TFolderWalk::FolderAt(const std::vector<std::string>& components, size_t count) {
    const TFolder& root = root_();
    if (count == 0) return root;
    std::string key = JoinedPath(components, count);
    if (const auto found = open_.find(key); found != open_.end()) return found->second;
    if (auto folder = root.Beneath(key)) return Keep(std::move(key), std::move(*folder));
    // Missing folders, or a link on the way: walk from the nearest folder already open.
    size_t depth = count - 1;
    while (depth > 0 && !open_.contains(JoinedPath(components, depth))) --depth;
    const TFolder* from = depth == 0 ? &root : &open_.at(JoinedPath(components, depth));
    TFolder current;
    try {
        for (size_t i = depth; i < count; ++i) {
            bool made = false;
            current = from->Child(components[i], true, made);
            from = &current;
        }
    } catch (const ELinkInPath& e) {
        RefuseLink(e.MessageId());
    }
    return Keep(std::move(key), std::move(current));
}

const TFolder* TFolderWalk::ExistingFolderAt(const std::vector<std::string>& components) {
    const TFolder& root = root_();
    if (components.empty()) return &root;
    const std::string key = JoinedPath(components, components.size());
    if (const auto found = open_.find(key); found != open_.end()) return &found->second;
    const TFolder* from = &root;
    TFolder current;
    for (const std::string& component : components) {
        if (from->KindOf(component) != TFolder::TChildKind::Folder) return nullptr;
        bool made = false;
        try {
            current = from->Child(component, false, made);
        } catch (const Exception&) {
            return nullptr;  // swapped meanwhile
        }
        from = &current;
    }
    return &Keep(key, std::move(current));
}

void CheckLinkTarget(TFolderWalk& walk, const std::vector<std::string>& LinkComponents, const std::string& Target) {
    if (Target.empty() || Target.find('\0') != std::string::npos) RefuseLink(TMessage::Id(u"リンクの先がありません"));
    if (Target.front() == '/') RefuseLink(TMessage::Id(u"リンクの先が展開先の外にあります"));
    std::vector<std::string> resolved(LinkComponents.begin(), LinkComponents.end() - 1);
    for (size_t at = 0; at <= Target.size();) {
        const size_t end = std::min(Target.find('/', at), Target.size());
        const std::string part = Target.substr(at, end - at);
        if (part == "..") {
            if (resolved.empty()) RefuseLink(TMessage::Id(u"リンクの先が展開先の外にあります"));
            resolved.pop_back();
        } else if (!part.empty() && part != ".") {
            resolved.push_back(part);
        }
        at = end + 1;
    }
    // What exists of the target's path must hold no link: the kernel would follow it later.
    const TFolder* folder = walk.ExistingFolderAt({});
    std::vector<std::string> reached;
    for (const std::string& part : resolved) {
        const TFolder::TChildKind kind = folder->KindOf(part);
        if (kind == TFolder::TChildKind::Link) RefuseLink(TMessage::Id(u"リンクの先がリンクを通ります"));
        if (kind != TFolder::TChildKind::Folder) return;
        reached.push_back(part);
        folder = walk.ExistingFolderAt(reached);
        if (!folder) RefuseLink(TMessage::Id(u"リンクの先がリンクを通ります"));
    }
}

}  // namespace kestrune
