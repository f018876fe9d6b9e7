// The race sweep, beside the fault sweep: each walk that the install or the uninstall makes
// through folders that others can write runs once for every call it makes and every folder on
// its way, with that folder exchanged for a link to a victim folder just before that call, as a
// watcher with an opportunistic lock or inotify would time it. The victim mirrors the folder it
// stands in for, so that every path the walk could rebuild names one of its files. Whatever the
// moment, the victim stays whole, nothing changes outside the walk's own folders (and the place
// the swapped folder was moved to), nothing stays held, and what the swap did not reach ends as
// it always does.
#include "entry/install.h"
#include "fileutil/file_helpers.h"
#include "panelapp/removal.h"
#include "sequence_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kVictim = "C:\\keep\\victim";
// Where the attacker's link waits, and where the exchange puts the folder it replaces.
constexpr const char* kSwapPlace = "C:\\Users\\Public\\swap";

constexpr const char* kStagingRoot = "C:\\Windows\\Temp\\HD Audio";
constexpr const char* kStagingParent = "C:\\Windows\\Temp\\HD Audio\\QEVHDAud";
using testing_support::Hklm;
using testing_support::kPrecompiledInf;
using testing_support::kRunOnceKey;
using testing_support::kStagingFolders;

bool AtOrBelow(std::string_view path, std::string_view folder) {
    return path.size() >= folder.size() && sequence_testing::EqualNoCase(path.substr(0, folder.size()), folder) &&
           (path.size() == folder.size() || path[folder.size()] == '\\');
}

bool AtOrBelowAny(std::string_view path, const std::vector<std::string>& folders) {
    for (const auto& folder : folders)
        if (AtOrBelow(path, folder)) return true;
    return false;
}

// Every entry below `folder` with its attributes and content.
std::vector<std::string> Fingerprint(const winsim::Machine& m, std::string_view folder) {
    std::vector<std::string> out;
    for (const auto& path : m.tree(folder))
        out.push_back(path + " " + std::to_string(m.attributes(path).value_or(0)) + " " + m.file(path).value_or("/"));
    return out;
}

// A walk through folders that others can write: how its machine is shaped, the folders that a
// race may swap, how it runs, and what it may change.
struct Walk {
    const char* label;
    std::function<void(winsim::Machine&)> shape;
    std::vector<std::string> folders;
    std::function<SetupStatus()> run;
    std::vector<std::string> may_change;
    // what a run that no swap reached leaves: these files and folders are gone
    std::vector<std::string> gone;
};

// Each staging folder with files, a read-only one among them, and a subfolder; the first one
// a level deeper (the three are walked alike, and each level costs runs).
void ShapeStaging(winsim::Machine& m) {
    for (const char* folder : kStagingFolders) {
        const std::string f(folder);
        m.write_file(f + "\\staged.txt", "staged");
        m.write_file(f + "\\ro.txt", "read-only", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        m.write_file(f + "\\sub\\a.txt", "a");
    }
    m.write_file(std::string(kStagingFolders[0]) + "\\sub\\ro.txt", "read-only", FILE_ATTRIBUTE_READONLY);
    m.write_file(std::string(kStagingFolders[0]) + "\\sub\\deeper\\d.txt", "d");
}

std::vector<std::string> StagingWalkFolders() {
    std::vector<std::string> out = {kStagingRoot, kStagingParent};
    for (const char* folder : kStagingFolders) {
        out.push_back(folder);
        out.push_back(std::string(folder) + "\\sub");
    }
    out.push_back(std::string(kStagingFolders[0]) + "\\sub\\deeper");
    return out;
}

std::vector<Walk> Walks() {
    const auto staging = StagingWalkFolders();
    std::vector<std::string> staging_gone;
    for (const auto& folder : staging)
        if (folder != kStagingRoot && folder != kStagingParent) staging_gone.push_back(folder);
    return {
        {"the staging folders' deletion", ShapeStaging, staging, [] { return entry::DeleteStagingFolders(); },
         {kStagingFolders[0], kStagingFolders[1], kStagingFolders[2]}, staging_gone},
        {"the precompiled INF file's deletion",
         [](winsim::Machine& m) { m.write_file(kPrecompiledInf, "pnf"); },
         {"C:\\Windows", "C:\\Windows\\INF"},
         [] { return static_cast<SetupStatus>(panelapp::RemoveControlPanelApp(nullptr)); },
         {kPrecompiledInf, Hklm(kRunOnceKey)},
         {kPrecompiledInf}},
    };
}

class RaceSweep : public ::testing::TestWithParam<std::size_t> {
protected:
    winsim::Machine m;
};

TEST_P(RaceSweep, NoSwapAtAnyMomentRedirectsWhatTheWalkDeletes) {
    const Walk walk = Walks()[GetParam()];
    walk.shape(m);
    m.clear_journal();
    const auto untouched = m.snapshot();

    const std::uint64_t first = m.faultable_calls();
    const SetupStatus reference = walk.run();
    const std::uint64_t calls = m.faultable_calls() - first;
    for (const auto& path : walk.gone) ASSERT_FALSE(m.exists(path)) << path << " after an untouched run";
    ASSERT_GT(calls, 0u);

    for (const auto& folder : walk.folders) {
        m.restore(untouched);
        // the victim mirrors the folder, so that every path rebuilt below it names a victim's entry
        for (const auto& path : m.tree(folder)) {
            const std::string mirrored = kVictim + path.substr(folder.size());
            if (const auto content = m.file(path))
                m.write_file(mirrored, *content, *m.attributes(path));
            else
                m.make_folders(mirrored);
        }
        m.make_folders(kVictim);
        m.make_junction(kSwapPlace, kVictim);
        const auto victim = Fingerprint(m, kVictim);
        m.clear_journal();
        const auto armed = m.snapshot();
        for (std::uint64_t call = 0; call < calls; ++call) {
            SCOPED_TRACE(::testing::Message() << walk.label << ": " << folder << " swapped before call " << call);
            m.restore(armed);
            m.before_call(m.faultable_calls() + call, [&](winsim::Machine& machine) { machine.exchange(folder, kSwapPlace); });

            const SetupStatus result = walk.run();

            EXPECT_EQ(Fingerprint(m, kVictim), victim);
            std::vector<std::string> allowed = walk.may_change;
            allowed.push_back(kSwapPlace);
            for (const auto& change : m.journal()) EXPECT_TRUE(AtOrBelowAny(change.path, allowed)) << change.text();
            EXPECT_THAT(m.open_resources(), ::testing::IsEmpty());
            // what lies neither at or below the swapped folder nor above it goes as it always does
            for (const auto& path : walk.gone) {
                if (!AtOrBelow(path, folder) && !AtOrBelow(folder, path)) {
                    EXPECT_FALSE(m.exists(path)) << path;
                }
            }
            // a folder of the walk swapped for a link before its own check is a link on its path
            const bool above_result = std::string_view(walk.label) == Walks()[0].label &&
                                      AtOrBelow(kStagingFolders[2], folder);
            if (above_result)
                EXPECT_THAT(result, ::testing::AnyOf(reference, fileutil::kTreeNoPath));
            else
                EXPECT_EQ(result, reference);
            if (HasFailure()) return;  // one moment is enough to show the fault
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, RaceSweep, ::testing::Range<std::size_t>(0, 2),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return info.param == 0 ? std::string("StagingFolders") : std::string("PrecompiledInf");
                         });

}  // namespace
