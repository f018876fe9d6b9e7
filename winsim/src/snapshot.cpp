// winsim: snapshots of the whole machine, and their restoring.
//
// The state is copied member by member; the keys and the file-system nodes,
// which it holds through shared pointers, are then copied too, so that a
// snapshot and the machine never share anything that either may change. A
// node that more than one pointer reaches (a key that a link leads to, a file
// that an open handle holds, one file under several names) is copied once and
// reached the same ways in the copy.
#include "state.h"

#include <map>

namespace winsim {

namespace {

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
        Inside(*copy);
    }

private:
    void Inside(RegKey& key) {
        for (auto& [name, subkey] : key.subkeys) Remap(subkey);
        Remap(key.link);
    }
    void Inside(FsNode& node) {
        for (auto& [name, child] : node.children) Remap(child);
    }

    std::map<const void*, std::shared_ptr<void>> copies_;
};

// A copy of `from` that shares no key or node with it.
std::unique_ptr<Machine::State> CopyOf(const Machine::State& from) {
    auto to = std::make_unique<Machine::State>(from);
    GraphCopy graph;
    for (auto& [root, key] : to->roots) graph.Remap(key);
    for (auto& [letter, drive] : to->drives) graph.Remap(drive);
    for (auto& [handle, key] : to->keys) graph.Remap(key.key);
    for (auto& [handle, file] : to->files) graph.Remap(file.node);
    return to;
}

}  // namespace

Machine::Snapshot::Snapshot(std::unique_ptr<State> state) : state_(std::move(state)) {}
Machine::Snapshot::Snapshot(Snapshot&&) noexcept = default;
Machine::Snapshot& Machine::Snapshot::operator=(Snapshot&&) noexcept = default;
Machine::Snapshot::~Snapshot() = default;

Machine::Snapshot Machine::snapshot() const { return Snapshot(CopyOf(*state_)); }

void Machine::restore(const Snapshot& snapshot) {
    state_ = CopyOf(*snapshot.state_);
    state_->machine = this;
}

}  // namespace winsim
