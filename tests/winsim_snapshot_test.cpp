// winsim's snapshots: a restored machine is the machine as it was, down to its
// open handles, links, clock, faults, trace and journal; it shares nothing with
// the snapshot, which many runs can start from.
#include <winsim/machine.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* kKey = "SYSTEM\\Tessel\\Settings";
constexpr const char* kFile = "C:\\Data\\settings.ini";
// This names the key by its real control set, while SetUp creates it through CurrentControlSet, so
// finding it here also shows that the link was followed.
constexpr const char* kCodecKey = "SYSTEM\\ControlSet001\\Services\\Codec";

// SetUp builds one machine with a sample of each kind of state. A test takes a snapshot, changes
// things and restores, then checks through ExpectAsSetUp or by hand. The Win32 calls take no
// machine argument, yet they act on `m`. A test that uses ExpectAsSetUp must first fill `calls`
// and `journal`, because SetUp already leaves entries in both lists.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        m.set_dword(HKEY_LOCAL_MACHINE, kKey, "Mode", 1);
        m.write_file(kFile, "[Display]\r\nMode=1\r\n", FILE_ATTRIBUTE_READONLY);
        m.set_file_version("C:\\Data\\driver.sys", 5, 10, 1, 5012);
        m.make_junction("C:\\Data\\Link", "C:\\Target");
        m.add_device({{"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262"}});
        m.set_ticks(1000);
        // The 2 makes the second DeleteFileA fail, not the first: ChangeEverything relies on its
        // single deletion succeeding, and the fault test relies on the next one failing.
        m.fail({"DeleteFileA", ERROR_ACCESS_DENIED, 2, ""});
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing");  // a call in the trace
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Codec", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr);  // a change in the journal
        RegCloseKey(key);
    }

    // Changes every part that SetUp shaped.
    void ChangeEverything() {
        m.set_dword(HKEY_LOCAL_MACHINE, kKey, "Mode", 2);
        m.set_dword(HKEY_LOCAL_MACHINE, kKey, "Added", 3);
        // The file is read-only from SetUp, and Windows refuses to delete a read-only file, so the
        // attribute has to go first.
        m.set_attributes(kFile, FILE_ATTRIBUTE_NORMAL);
        // This uses up the one deletion before the fault, so ChangeEverything can run only once
        // after each restore. A failed ASSERT leaves this helper only, and the calling test goes
        // on.
        ASSERT_TRUE(DeleteFileA(kFile));
        m.write_file("C:\\Data\\new.txt", "new");
        m.remove("C:\\Data\\Link");
        m.devices().clear();
        m.set_ticks(5000);
        m.delete_key_tree(HKEY_LOCAL_MACHINE, kCodecKey);
    }

    // A key made through the link lands in the set it leads to.
    void ExpectCurrentControlSetLeadsToControlSet001() {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Added", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_TRUE(m.key_exists(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Services\\Added"));
    }

    // Reads the machine through its own methods rather than Win32 calls, since a call such as
    // RegDeleteKeyA would lengthen the trace whose size is compared below.
    void ExpectAsSetUp() {
        const auto values = m.values(HKEY_LOCAL_MACHINE, kKey);
        // Exactly one value means that "Added" is gone as well; the ASSERT also guards the
        // indexing that follows.
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values[0].first, "Mode");
        EXPECT_EQ(values[0].second.type, static_cast<DWORD>(REG_DWORD));
        // The length is given because the text holds NUL bytes: a DWORD of 1 is stored low byte
        // first, as 01 00 00 00.
        EXPECT_EQ(values[0].second.data, std::string("\x01\x00\x00\x00", 4));
        EXPECT_EQ(m.file(kFile), "[Display]\r\nMode=1\r\n");
        EXPECT_EQ(m.attributes(kFile), FILE_ATTRIBUTE_READONLY);
        EXPECT_FALSE(m.exists("C:\\Data\\new.txt"));
        EXPECT_EQ(m.attributes("C:\\Data\\Link"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
        ASSERT_EQ(m.devices().size(), 1u);
        EXPECT_EQ(m.devices()[0].hardware_ids[0], "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262");
        EXPECT_EQ(m.ticks(), 1000u);
        EXPECT_TRUE(m.key_exists(HKEY_LOCAL_MACHINE, kCodecKey));
        EXPECT_EQ(m.calls().size(), calls);
        EXPECT_EQ(m.journal_text(), journal);
        // SetUp closed its only key, so this holds only for snapshots taken with no handle open.
        EXPECT_TRUE(m.open_resources().empty());
    }

    winsim::Machine m;
    // The trace size and journal text expected after a restore, recorded by the test just before
    // it takes its snapshot.
    std::size_t calls = 0;
    std::vector<std::string> journal;
};

TEST_F(SnapshotTest, ARestoredMachineIsTheMachineOfTheSnapshot) {
    calls = m.calls().size();
    journal = m.journal_text();
    const auto snapshot = m.snapshot();
    ChangeEverything();
    m.restore(snapshot);
    ExpectAsSetUp();
    // the version resource came back with its file
    char buffer[64] = {};
    ASSERT_TRUE(GetFileVersionInfoA("C:\\Data\\driver.sys", 0, sizeof buffer, buffer));
}

TEST_F(SnapshotTest, TheSnapshotStaysAsItWasTaken) {
    calls = m.calls().size();
    journal = m.journal_text();
    const auto snapshot = m.snapshot();
    // Each run checks first and changes afterwards, so runs 1 and 2 restore over a changed
    // machine. A change that leaked into the snapshot would show in the next run's check.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        m.restore(snapshot);
        ExpectAsSetUp();
        ChangeEverything();
    }
}

TEST_F(SnapshotTest, FaultsCountFromWhereTheSnapshotWasTaken) {
    // Both files are written before the snapshot, so that every restore brings back the one that
    // the run deletes.
    m.write_file("C:\\Data\\a.txt", "a");
    m.write_file("C:\\Data\\b.txt", "b");
    const auto snapshot = m.snapshot();
    for (int run = 0; run < 2; ++run) {
        m.restore(snapshot);
        // No deletion has happened when the snapshot is taken, so these are calls 1 and 2 in both
        // runs. If the restore left the count alone, the second run would make calls 3 and 4
        // instead.
        EXPECT_TRUE(DeleteFileA("C:\\Data\\a.txt"));
        EXPECT_FALSE(DeleteFileA("C:\\Data\\b.txt")) << "the second deletion fails in every run";
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
}

TEST_F(SnapshotTest, ALinkStillLeadsToItsTarget) {
    const auto snapshot = m.snapshot();
    m.restore(snapshot);
    ExpectCurrentControlSetLeadsToControlSet001();
    // The key was just added through the link. Its absence after another restore shows that the
    // link led into the restored machine's own keys and not into those of the snapshot.
    m.restore(snapshot);
    EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Services\\Added"));
    EXPECT_TRUE(m.key_exists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Codec"));
}

TEST_F(SnapshotTest, OpenHandlesActOnTheRestoredMachine) {
    // Opening a read-only file with CREATE_ALWAYS and write access is refused, so the attribute is
    // cleared first. CREATE_ALWAYS also empties the file, which is why the snapshot holds it with
    // no content.
    m.set_attributes(kFile, FILE_ATTRIBUTE_NORMAL);
    HANDLE file = CreateFileA(kFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const auto snapshot = m.snapshot();

    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "before", 6, &written, nullptr));
    m.restore(snapshot);
    EXPECT_EQ(m.file(kFile), "") << "the write after the snapshot is undone";
    // The handle's position has to return too: "before" moved it to 6, and only a write from 0
    // leaves exactly "after".
    ASSERT_TRUE(WriteFile(file, "after", 5, &written, nullptr));
    EXPECT_EQ(m.file(kFile), "after") << "the handle writes to the restored file";
    const DWORD data = 9;
    ASSERT_EQ(RegSetValueExA(key, "Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), 4), ERROR_SUCCESS);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kKey, "Mode"), 9u) << "the key handle writes to the restored key";
    EXPECT_EQ(m.open_resources().size(), 2u);
    CloseHandle(file);
    RegCloseKey(key);

    // Both handles were closed after the snapshot, so this restore has to reopen them, not merely
    // keep them.
    m.restore(snapshot);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kKey, "Mode"), 1u) << "the snapshot kept its own key";
    EXPECT_EQ(m.open_resources().size(), 2u) << "the handles are open again, as when it was taken";
}

TEST_F(SnapshotTest, LinksMadeOrChangedByARunAreUndone) {
    const auto snapshot = m.snapshot();
    m.create_key(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet002\\Services");
    m.link_key(HKEY_LOCAL_MACHINE, "SYSTEM\\Alias", "SYSTEM\\ControlSet001");
    // Points the existing link at another set, so the restore has to put back a link's old target
    // as well as drop the new link.
    m.link_key(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet", "SYSTEM\\ControlSet002");
    m.restore(snapshot);
    EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, "SYSTEM\\Alias"));
    EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet002"));
    ExpectCurrentControlSetLeadsToControlSet001();
}

TEST_F(SnapshotTest, AFileUnderTwoNamesStaysOneFile) {
    m.make_hard_link("C:\\Temp\\second.ini", kFile);
    const auto snapshot = m.snapshot();
    m.set_attributes(kFile, FILE_ATTRIBUTE_NORMAL);
    m.restore(snapshot);
    EXPECT_EQ(m.attributes("C:\\Temp\\second.ini"), FILE_ATTRIBUTE_READONLY);
    // Clearing the attribute through the second name is what lets the first name be opened for
    // writing below, so the open itself depends on both names sharing one file.
    m.set_attributes("C:\\Temp\\second.ini", FILE_ATTRIBUTE_NORMAL);
    HANDLE file = CreateFileA(kFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "one", 3, &written, nullptr));
    CloseHandle(file);
    EXPECT_EQ(m.file("C:\\Temp\\second.ini"), "one") << "both names are still the one file";
}

TEST_F(SnapshotTest, NamesThatARunMadeOneFileAreTwoAgain) {
    m.write_file("C:\\Temp\\other.ini", "other");
    const auto snapshot = m.snapshot();
    // Frees the name, so that it can become a second name of kFile.
    m.remove("C:\\Temp\\other.ini");
    m.make_hard_link("C:\\Temp\\other.ini", kFile);
    m.restore(snapshot);
    EXPECT_EQ(m.file("C:\\Temp\\other.ini"), "other");
    // The content alone could match while the two names still shared a file; a write through one
    // of them tells the difference.
    m.write_file("C:\\Temp\\other.ini", "changed");
    EXPECT_EQ(m.file(kFile), "[Display]\r\nMode=1\r\n") << "the file of the other name is a file of its own";
}

// Everything a machine holds that a test can see: keys and values, files and folders.
std::vector<std::string> Dump(const winsim::Machine& m) {
    std::vector<std::string> out;
    // A std::function, because the lambda calls itself to walk down the subkeys.
    const std::function<void(HKEY, const std::string&)> keys = [&](HKEY root, const std::string& path) {
        for (const auto& [name, value] : m.values(root, path))
            out.push_back(path + " [" + name + "] " + std::to_string(value.type) + " " + value.data);
        for (const auto& subkey : m.subkey_names(root, path))
            if (subkey != "CurrentControlSet") keys(root, path.empty() ? subkey : path + "\\" + subkey);
    };
    keys(HKEY_LOCAL_MACHINE, "");
    keys(HKEY_CURRENT_USER, "");
    for (const auto& path : m.tree("C:\\"))
        out.push_back(path + " " + std::to_string(*m.attributes(path)) + " " + m.file(path).value_or("(folder)"));
    return out;
}

TEST_F(SnapshotTest, ManyRunsEachEndWhereTheFirstStarted) {
    // Opened before the snapshot, so each restore must bring back this handle and no other.
    HKEY held = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &held), ERROR_SUCCESS);
    const auto before = Dump(m);
    const auto resources = m.open_resources();
    const auto snapshot = m.snapshot();
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const std::string n = std::to_string(run);
        // a run changes some of everything, and leaves handles open
        m.set_dword(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\Run" + n, "Value" + n, run);
        // The divisors 2, 3 and 4 give a cycle of 12 combinations, which 20 runs cover. Run 0 only
        // removes C:\Data; run 1 deletes the key tree and writes 100 bytes; run 4 writes 400 bytes
        // and then removes them with the folder. In odd runs the key behind `held` is deleted
        // while its handle is open.
        if (run % 2) m.delete_key_tree(HKEY_LOCAL_MACHINE, "SYSTEM\\Tessel");
        if (run % 3) m.write_file("C:\\Data\\run" + n + "\\file.txt", std::string(run * 100, 'x'));
        if (run % 4 == 0) m.remove("C:\\Data");
        m.set_string(HKEY_CURRENT_USER, "Software\\Microsoft", "Run", n);
        HKEY key = nullptr;
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services", 0, KEY_ALL_ACCESS, &key);
        // The old handle is closed while the two new ones stay open, so the restore must both
        // reopen and discard handles.
        RegCloseKey(held);
        HANDLE file = CreateFileA("C:\\Windows\\Temp\\open.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);

        m.restore(snapshot);
        EXPECT_EQ(Dump(m), before);
        EXPECT_EQ(m.open_resources(), resources);
        const DWORD data = 7;
        EXPECT_EQ(RegSetValueExA(held, "Held", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), 4), ERROR_SUCCESS)
            << "the handle held at the snapshot acts on the restored key";
        EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kKey, "Held"), 7u);
        // Drops the value "Held", so that the next run starts from the snapshot again.
        m.restore(snapshot);
    }
}

// libFuzzer takes a run that allocates more than it frees, twice over, for a leak and scans the
// whole heap: a run made again after a restore must find each long text its room of the time before.
TEST_F(SnapshotTest, ARunMadeAgainGetsEachTextOfTheTraceAndJournalItsStorageBack) {
    const auto snapshot = m.snapshot();
    // The restore cuts both lists back to these lengths, so the entries from here on are the run's
    // own.
    const std::size_t calls = m.calls().size();
    const std::size_t changes = m.journal().size();
    const auto run = [&] {
        for (int i = 0; i < 4; ++i) {
            // The paths are 34, 54, 74 and 94 characters long, too long for the buffer that common
            // string implementations keep inside the object, so each text needs heap storage.
            const std::string folder = "C:\\Data\\a folder with a long name " + std::string(i * 20, 'x');
            EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        }
        // Only the addresses are compared. After a restore the earlier pointers may no longer be
        // valid, so they must not be read through.
        std::vector<const char*> texts;
        for (std::size_t i = calls; i < m.calls().size(); ++i) texts.push_back(m.calls()[i].subject.data());
        for (std::size_t i = changes; i < m.journal().size(); ++i) texts.push_back(m.journal()[i].path.data());
        return texts;
    };
    const auto first = run();
    // Four directory calls give four trace entries and four journal entries.
    ASSERT_EQ(first.size(), 8u);
    m.restore(snapshot);
    EXPECT_EQ(run(), first);
    m.restore(snapshot);
    EXPECT_EQ(run(), first);
}

}  // namespace
