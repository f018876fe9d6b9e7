// What a call changed on the simulated machine: snapshots of the registry and the folders that a
// driver package touches, and their differences grouped by key and folder, sorted and worded as
// the demo's change report (e2e/changes.sh) words them, so that the two can be laid side by side.
#pragma once

#include <winsim/machine.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace check {

// Files that the simulated machine holds in place of others: a short content of their own,
// which copies carry along, and the text that the report shows for them in place of a size.
class StandIns {
public:
    // The content of a new stand-in, shown as `shown`.
    std::string Add(std::string shown);
    // What `content` stands for, when it is a stand-in.
    std::optional<std::string> Shown(std::string_view content) const;

private:
    std::vector<std::string> shown_;
};

// The trees the demo's snapshots hold: HKLM\SYSTEM\CurrentControlSet, HKLM\SOFTWARE (with
// Wow6432Node), HKCU, and the folders C:\Windows, both Program Files, ProgramData and
// Users\Public. Names and paths as the machine keeps them, texts in UTF-8.
struct WatchedState {
    std::set<std::string> keys;
    std::map<std::pair<std::string, std::string>, std::string> values;  // (key, name): "TYPE data"
    std::set<std::string> folders;
    std::map<std::pair<std::string, std::string>, std::string> files;  // (folder, name): "N bytes"
};

WatchedState ReadWatchedState(const winsim::Machine& m, const StandIns& stand_ins);

struct Difference {
    enum class Area { Registry, Files };
    Area area = Area::Registry;
    std::string group;          // the key or the folder
    bool itself = false;        // the change is to the key or folder itself: added or removed
    std::string name;           // the value or file in the group ("" is a key's default value)
    char sign = '+';            // '+' added, '-' removed, '~' changed
    std::string before, after;  // "REG_DWORD 0x00000001", "102 bytes"; empty where there is none

    // The item's line without its indentation: "+ Start = REG_DWORD 0x00000002", "(key added)".
    std::string text() const;
};

// The differences, sorted as the demo sorts them: registry first, then files; by group; the key
// or folder itself before what it holds.
std::vector<Difference> CompareWatchedStates(const WatchedState& before, const WatchedState& after);

// The report's lines, as changes.sh prints them: "    Registry:", "      <group>   (key added)",
// "        + <item>"; "    nothing changed" when there is nothing.
std::vector<std::string> ChangeReport(const std::vector<Difference>& changes);

// The text of a registry value as the demo's snapshot writes it: "REG_DWORD 0x00000002",
// "REG_SZ <text>", "REG_BINARY 00 0f ff 00", "REG_MULTI_SZ a;b", "type <n> <hex bytes>".
std::string ValueText(const winsim::Value& value);

}  // namespace check
