// The preview's change report is worded and sorted as the demo's (e2e/changes.sh, whose own test
// is e2e/changes-test.sh): values added, removed and changed; keys and folders added and removed,
// on the line of their group; files added, removed and resized; stand-ins by what they stand for.
#include "changes.h"

#include <winsim/machine.h>

#include <gmock/gmock.h>

namespace {

TEST(ChangeReport, IsWordedAndSortedAsTheDemosReport) {
    winsim::Machine m;
    const check::StandIns none;
    m.set_dword(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\A", "Start", 3);
    m.set_string(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\A", "Gone", "old");
    m.set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Old", "", "default text");
    m.write_file("C:\\Windows\\a.dll", std::string(100, 'a'));
    m.write_file("C:\\Windows\\b.dll", std::string(100, 'b'));
    const auto before = check::ReadWatchedState(m, none);

    m.set_dword(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\A", "Start", 2);
    m.set_dword(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\A", "Added", 1);
    m.set_value(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\A", "Bytes", REG_BINARY,
                std::string("\x00\x0f\xff", 3));
    m.set_multi_string(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\A", "Ids", {"x", "y"});
    m.delete_key_tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Old");
    m.set_string(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\A", "Gone", "");
    m.remove("C:\\Windows\\b.dll");
    m.write_file("C:\\Windows\\a.dll", std::string(120, 'a'));
    m.write_file("C:\\Windows\\New\\c.txt", "12345");
    m.create_key(HKEY_CURRENT_USER, "Software\\Fresh");

    EXPECT_THAT(
        check::ChangeReport(check::CompareWatchedStates(before, check::ReadWatchedState(m, none))),
        testing::ElementsAre(
            "    Registry:", "      HKCU\\Software\\Fresh   (key added)", "      HKLM\\SOFTWARE\\Old   (key removed)",
            "        - (default) = REG_SZ default text", "      HKLM\\SYSTEM\\CurrentControlSet\\Services\\A",
            "        + Added = REG_DWORD 0x00000001", "        + Bytes = REG_BINARY 00 0f ff",
            "        ~ Gone = REG_SZ old  ->  REG_SZ ", "        + Ids = REG_MULTI_SZ x;y",
            "        ~ Start = REG_DWORD 0x00000003  ->  REG_DWORD 0x00000002", "    Files:", "      C:\\Windows",
            "        ~ a.dll  100 -> 120 bytes", "        - b.dll  100 bytes",
            "      C:\\Windows\\New   (folder added)", "        + c.txt  5 bytes"));
}

TEST(ChangeReport, AStandInShowsWhatItStandsForAndNothingChangedSaysSo) {
    winsim::Machine m;
    check::StandIns stand_ins;
    const auto before = check::ReadWatchedState(m, stand_ins);
    EXPECT_THAT(check::ChangeReport(check::CompareWatchedStates(before, before)),
                testing::ElementsAre("    nothing changed"));
    m.write_file("C:\\Program Files (x86)\\App\\HTarn.exe", stand_ins.Add("253952 bytes"));
    m.write_file("C:\\Program Files (x86)\\App\\Fake.exe", "\x7f[tessel64-check stand-in 9]");
    EXPECT_THAT(check::ChangeReport(check::CompareWatchedStates(before, check::ReadWatchedState(m, stand_ins))),
                testing::ElementsAre("    Files:", "      C:\\Program Files (x86)\\App   (folder added)",
                                     "        + Fake.exe  28 bytes", "        + HTarn.exe  253952 bytes"));
}

}  // namespace
