// winsim: snapshots of the whole machine, and their restoring.
//
// A snapshot is a copy of the state that shares no key or file-system node with
// the machine. The state is copied member by member; the keys and nodes, which
// it holds through shared pointers, are then copied too. A node that more than
// one pointer reaches (a key that a link leads to, a file that an open handle
// holds, one file under several names) is copied once and reached the same ways
// in the copy.
//
// Restoring makes the machine's state equal to the snapshot's while keeping the
// machine's own nodes where they still stand: each node takes the snapshot
// node's contents in place (its strings and maps keep their storage), so that a
// restore after a run that changed little allocates little. It is what lets a
// fuzz target start every input from one set-up at almost no cost.
#include "state.h"

#include <algorithm>
#include <deque>
#include <map>
#include <type_traits>
#include <vector>

namespace winsim {

namespace {

// The children of a node: a key's subkeys, a folder's entries.
auto& Children(RegKey& key) { return key.subkeys; }
auto& Children(FsNode& node) { return node.children; }
// The node that a node leads to besides its children: a link's target key, the file of a second name.
auto& LeadsTo(RegKey& key) { return key.link; }
auto& LeadsTo(FsNode& node) { return node.same_file; }

class GraphCopy {
public:
    // Points `slot`, which holds a node of the original, at that node's copy. The
    // slot and the original's own pointer to the node are two of its references:
    // a node with more is reached some other way too, and is copied once.
    template <typename Node>
    void Remap(std::shared_ptr<Node>& slot) {
        if (!slot) return;
        const bool shared = slot.use_count() > 2;
        if (shared) {
            if (auto it = copies_.find(slot.get()); it != copies_.end()) {
                slot = std::static_pointer_cast<Node>(it->second);
                return;
            }
        }
        auto copy = std::make_shared<Node>(*slot);
        if (shared) copies_[slot.get()] = copy;
        slot = copy;
        for (auto& [name, child] : Children(*copy)) Remap(child);
        Remap(LeadsTo(*copy));
    }

private:
    std::map<const void*, std::shared_ptr<void>> copies_;
};

// A copy of `from` that shares no key or node with it.
std::unique_ptr<Machine::State> CopyOf(const Machine::State& from) {
    auto to = std::make_unique<Machine::State>(from);
    to->spare_calls.clear();
    to->spare_changes.clear();
    GraphCopy graph;
    for (auto& [root, key] : to->roots) graph.Remap(key);
    for (auto& [letter, drive] : to->drives) graph.Remap(drive);
    for (auto& [handle, key] : to->keys) graph.Remap(key.key);
    for (auto& [handle, file] : to->files) graph.Remap(file.node);
    return to;
}

// A node's former children, by their names in its map, kept aside while the node
// takes the snapshot's contents. One list per depth, reused from restore to
// restore, so that their names keep their storage.
template <typename Node>
using Former = std::vector<std::pair<std::string, std::shared_ptr<Node>>>;

template <typename Node>
Former<Node>& FormerAt(std::size_t depth) {
    static std::deque<Former<Node>> lists;  // a deeper list added keeps the others where they are
    if (lists.size() <= depth) lists.resize(depth + 1);
    return lists[depth];
}

class GraphRestore {
public:
    // The machine's node that stands for `snapshot_node` (which the machine's slot
    // for it holds when called): `former`, the node that stood in its place, made
    // equal to it, or a new node where there is none to use.
    template <typename Node>
    std::shared_ptr<Node> Restore(std::type_identity_t<std::shared_ptr<Node>> former,
                                  const std::shared_ptr<Node>& snapshot_node, std::size_t depth) {
        if (!snapshot_node) return nullptr;
        // the snapshot's own pointer to the node and the machine's slot that holds it now
        const bool shared = snapshot_node.use_count() > 2;
        if (shared)
            if (auto it = made_.find(snapshot_node.get()); it != made_.end())
                return std::static_pointer_cast<Node>(it->second);
        // `former` is the only pointer to it unless the machine reached it some other way
        // too; then the first way to reach it takes it, and the others get a node of their own
        if (!former || (former.use_count() > 1 && Claimed(former.get()))) former = std::make_shared<Node>();
        if (former.use_count() > 1) claimed_.push_back(former.get());
        if (shared) made_[snapshot_node.get()] = former;

        Node& node = *former;
        if (SameNames(Children(node), Children(*snapshot_node))) {
            RestoreInPlace(node, *snapshot_node, depth);
            return former;
        }
        Former<Node>& children = FormerAt<Node>(depth);
        std::size_t count = 0;
        for (auto& [name, child] : Children(node)) {
            if (count == children.size()) children.emplace_back();
            children[count].first.assign(name);
            children[count].second = std::move(child);
            ++count;
        }
        auto former_target = std::move(LeadsTo(node));

        node = *snapshot_node;  // the maps keep their nodes where the counts allow
        std::size_t next = 0;
        for (auto& [name, child] : Children(node)) {
            while (next < count && children[next].first < name) ++next;
            std::shared_ptr<Node> reuse;
            if (next < count && children[next].first == name) reuse = std::move(children[next].second);
            child = Restore(std::move(reuse), child, depth + 1);
        }
        for (std::size_t i = 0; i < count; ++i) children[i].second.reset();
        LeadsTo(node) = Restore(std::move(former_target), LeadsTo(node), depth + 1);
        return former;
    }

private:
    template <typename Map>
    static bool SameNames(const Map& a, const Map& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return x.first == y.first; });
    }

    // The common case, a node whose children a run neither added nor removed: it takes the
    // snapshot node's contents but for its map of children, whose names stay where they are
    // (a map's copy makes every name anew), and each child is restored in its place.
    template <typename Node>
    void RestoreInPlace(Node& node, const Node& snapshot_node, std::size_t depth) {
        auto former_target = std::move(LeadsTo(node));
        auto children = std::move(Children(node));
        // the snapshot's children are set aside for the copy and put back at once
        Node& snapshot = const_cast<Node&>(snapshot_node);
        auto snapshot_children = std::move(Children(snapshot));
        node = snapshot;
        Children(snapshot) = std::move(snapshot_children);
        Children(node) = std::move(children);
        auto from = Children(snapshot).begin();
        for (auto& [name, child] : Children(node)) {
            // as in a copy, the slot holds the snapshot's node while its own is made equal to it
            std::shared_ptr<Node> reuse = std::move(child);
            child = (from++)->second;
            child = Restore(std::move(reuse), child, depth + 1);
        }
        LeadsTo(node) = Restore(std::move(former_target), LeadsTo(node), depth + 1);
    }

    bool Claimed(const void* node) const {
        return std::find(claimed_.begin(), claimed_.end(), node) != claimed_.end();
    }

    std::map<const void*, std::shared_ptr<void>> made_;  // the snapshot's shared nodes and their machine nodes
    std::vector<const void*> claimed_;                    // the machine's shared nodes that stand for one already
};

// Ends `entries` after the first `kept`, moving those of the others that hold storage to `spares`,
// last first: the next run takes them back in the order this one made them, so that a run made
// again gets each text the storage it had and allocates nothing (libFuzzer takes a run that
// allocates more than it frees twice for a leak, and scans the whole heap).
template <typename Entry>
void Spare(std::vector<Entry>& entries, std::size_t kept, std::vector<Entry>& spares) {
    for (std::size_t i = entries.size(); i-- > kept;)
        if (HoldsStorage(entries[i])) spares.push_back(std::move(entries[i]));
    entries.resize(std::min(kept, entries.size()));
}

}  // namespace

Machine::Snapshot::Snapshot(std::unique_ptr<State> state) : state_(std::move(state)) {}
Machine::Snapshot::Snapshot(Snapshot&&) noexcept = default;
Machine::Snapshot& Machine::Snapshot::operator=(Snapshot&&) noexcept = default;
Machine::Snapshot::~Snapshot() = default;

Machine::Snapshot Machine::snapshot() const { return Snapshot(CopyOf(*state_)); }

void Machine::restore(const Snapshot& snapshot) {
    State& state = *state_;
    const State& from = *snapshot.state_;
    // the machine's trees, to be made equal to the snapshot's in place
    auto roots = std::move(state.roots);
    auto drives = std::move(state.drives);
    // the trace and journal entries of the run, kept for the next run's entries
    auto spare_calls = std::move(state.spare_calls);
    auto spare_changes = std::move(state.spare_changes);
    Spare(state.calls, from.calls.size(), spare_calls);
    Spare(state.journal, from.journal.size(), spare_changes);
    state = from;  // everything else as it was; the trees and handles point into the snapshot for now
    state.machine = this;
    state.spare_calls = std::move(spare_calls);
    state.spare_changes = std::move(spare_changes);
    GraphRestore graph;
    for (auto& [root, key] : state.roots) {
        const auto former = roots.find(root);
        key = graph.Restore(former == roots.end() ? nullptr : std::move(former->second), key, 0);
    }
    for (auto& [letter, drive] : state.drives) {
        const auto former = drives.find(letter);
        drive = graph.Restore(former == drives.end() ? nullptr : std::move(former->second), drive, 0);
    }
    // open handles lead to what the trees now hold, or to copies of keys no longer in them
    for (auto& [handle, key] : state.keys) key.key = graph.Restore(nullptr, key.key, 0);
    for (auto& [handle, file] : state.files) file.node = graph.Restore(nullptr, file.node, 0);
}

}  // namespace winsim
