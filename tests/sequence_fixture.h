// A complete machine for the install and uninstall sequences, shared by their
// tests and by the fault sweep over both exports, and the one fixture of the
// install's and the uninstall's tests (SequenceTest, at the end).
//
// The driver package lies around the library's folder C:\Package\QEVHDAud with
// both codec variants, the applet, the bus driver tool and the setup options
// file. The codec device is present, with its instance and driver keys and its
// OEM INF copies. The package's programs are registered and record each run;
// the control-panel application is running and ends itself when asked. Windows
// has the audio keys that the install adjusts, and an earlier install has left
// its keys, media class settings, files, application and staging folders.
#pragma once

#include "device/codec_table.h"
#include "fixture.h"
#include "tessel64.h"

#include <winsim/machine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sequence_testing {

// ---- The device ----
inline constexpr const char* kHardwareId = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001";
inline constexpr const char* kStem = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262";
inline constexpr const char* kSubsys = "1A2B3C4D";
inline constexpr const char* kAppWindowTitle = "QEV HD Audio Tarn";

// ---- The machine's registry keys, files and folders: stated once, in fixture.h ----
using namespace testing_support;

// Media class instances 0000 to 0011 hold a "SensPresent" setting; 0005 is the codec's driver key.
inline constexpr int kMediaInstances = 12;

// ---- The package ----
inline constexpr const char* kInstallerTool = "C:\\Package\\QEVHDAud\\PkgStage64.exe";
inline constexpr const char* kBusDriverTool = "C:\\Package\\QEVHDAud\\HDBusDrv\\Pelmet64.exe";
inline constexpr const char* kFinalProgram = "C:\\Package\\QEVHDAud\\Present\\HDATarn\\qevaudXP.exe";
inline constexpr const char* kOptionsFile = "C:\\Package\\qevudio.ini";

// ---- How the sequences start the programs: the path in quotes, then the argument ----
inline const std::string kInstallerCommand = "\"" + std::string(kInstallerTool) + "\" 1";
inline const std::string kRemovalCommand = "\"" + std::string(kInstallerTool) + "\" 2";
inline const std::string kInstalledRemovalCommand = "\"" + std::string(kInstalledTool) + "\" 2";
inline const std::string kBusToolCommand = "\"" + std::string(kBusDriverTool) + "\"";
inline const std::string kFinalCommand = "\"" + std::string(kFinalProgram) + "\"";

// The setup program's window, which it hands to both exports.
inline const HWND kOwner = reinterpret_cast<HWND>(std::uintptr_t{0x5150});

// The OEM INF copies: oem3 names the codec's full ID and oem5 only its model (the folder
// scan finds both), oem4 a device of another maker and oem6 another model of this one
// (both stay); oem7 is the one that the codec's driver key names (its text has the ID in
// lower case only, so that only the registry cleanup removes it). oem3, oem4 and oem7 are the
// published names of packages in the driver store; the codec device was installed with oem7.
inline constexpr const char* kScannedInf = "C:\\Windows\\INF\\oem3.inf";
inline constexpr const char* kScannedPnf = "C:\\Windows\\INF\\oem3.pnf";
inline constexpr const char* kModelInf = "C:\\Windows\\INF\\oem5.inf";
inline constexpr const char* kOtherInf = "C:\\Windows\\INF\\oem4.inf";
inline constexpr const char* kOtherPnf = "C:\\Windows\\INF\\oem4.pnf";
inline constexpr const char* kSiblingInf = "C:\\Windows\\INF\\oem6.inf";
inline constexpr const char* kRegisteredInf = "C:\\Windows\\INF\\oem7.inf";
inline constexpr const char* kRegisteredPnf = "C:\\Windows\\INF\\oem7.pnf";
inline constexpr const char* kOtherMakerId = "HDAUDIO\\FUNC_01&VEN_5B11&DEV_0001&SUBSYS_1A2B3C4D";

// An INF file whose model section names `id`.
inline std::string InfNaming(const std::string& id) {
    return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n\r\n[QEV.NTamd64]\r\n"
           "%Codec.Desc% = CodecInstall, " +
           id + "\r\n";
}

// Paths compared as Windows compares them.
inline bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// One run of a package program, as the program found the machine.
struct ProgramRun {
    std::string program;  // physical path
    std::string command_line;
    std::size_t journal_size;  // the changes made before it started
    bool redirection_enabled;
    DWORD ticks;  // the clock when it started
};

// Lays the complete machine out on `m` (whose library must be loaded from
// C:\Package\QEVHDAud) and clears its journal. Holds the programs' record,
// so it stays where it was made.
class SequenceMachine {
public:
    explicit SequenceMachine(winsim::Machine& m) : m_(m) {
        Package();
        Device();
        WindowsAudio();
        EarlierInstall();
        Programs();
        m_.clear_journal();
    }
    SequenceMachine(const SequenceMachine&) = delete;
    SequenceMachine& operator=(const SequenceMachine&) = delete;

    // What the installer tool leaves in the codec service key after an install run: the
    // value "UpDrvErr" (nullopt: none), or no key at all when `updater_removes_key`.
    std::optional<DWORD> updater_result = 1;
    bool updater_removes_key = false;

    std::vector<ProgramRun> runs;
    HWND app_window = nullptr;

    // The runs of the program at `path`.
    std::vector<ProgramRun> runs_of(std::string_view path) const {
        std::vector<ProgramRun> out;
        for (const auto& run : runs)
            if (EqualNoCase(run.program, path)) out.push_back(run);
        return out;
    }

    // The installer tool, at the package's copy and the installed one: an install run (argument
    // 1) leaves its result and its log files; a removal run (2) uninstalls the codec device, which
    // keeps only its hardware: the next re-enumeration gives it a driver from the store if one is
    // there. Both end with the exit code 1, a failure that the sequences do not read.
    winsim::Program InstallerTool() {
        return [this](winsim::Machine& m, const winsim::ProcessStart& start) -> DWORD {
            Record(m, start);
            if (!start.command_line.ends_with(" 1")) {
                for (auto& device : m.devices())
                    if (!device.hardware_ids.empty() && device.hardware_ids[0] == kHardwareId) device.driver_package.clear();
                return 1;
            }
            if (updater_removes_key) {
                m.delete_key_tree(HKEY_LOCAL_MACHINE, kServiceKey);
            } else if (updater_result) {
                m.set_dword(HKEY_LOCAL_MACHINE, kServiceKey, "UpDrvErr", *updater_result);
            }
            m.write_file(std::string(kSetupLogFolder) + "\\QEVSETUP.LOG", "log");
            m.write_file(std::string(kSetupLogFolder) + "\\Stage.tmp", "stage");
            m.write_file(std::string(kSetupLogFolder) + "\\Driver.cat", "cat", FILE_ATTRIBUTE_READONLY);
            m.write_file(std::string(kSetupLogFolder) + "\\Backup\\qevhduaa.sys", "old driver");
            return 1;
        };
    }

private:
    void Record(winsim::Machine& m, const winsim::ProcessStart& start) {
        runs.push_back({start.program, start.command_line, m.journal().size(), m.redirection_enabled(), m.ticks()});
    }

    void Package() {
        const std::string module = testing_support::kModuleDir;
        m_.write_file(module + "\\Tessel64.dll", "MZ");
        for (const char* variant : {"\\Legacy", "\\Present"}) {
            const std::string settings = module + variant + "\\IniFiles\\";
            const std::string mark = std::string(variant) == "\\Legacy" ? "1" : "2";
            m_.write_file(settings + "DrvCaps.ini", "[Caps]\nSID=0000 DEV=0000 FILE=Caps.ini\n");
            m_.write_file(settings + "Caps.ini", "RegKey$Variant=4 " + mark + "\n");
            m_.write_file(settings + "IniVerbs.ini",
                          "[Verbs]\nSID=1A2B DEV=3C4D FILE=Verbs.ini\nSID=1A2B DEV=9999 FILE=X.ini\n");
            m_.write_file(settings + "Verbs.ini", "RegKey$Variant=4 " + mark + "\nRegKey$Verb0=3 00170500\n");
            m_.write_file(settings + "X.ini", "RegKey$Other=4 1\n");
            m_.write_file(settings + "MixNamMd.ini", "[Names]\r\nAux Input-->Side Input\r\n");
            const std::string app = module + variant + "\\HDATarn\\";
            for (const char* name : {"HTarn.exe", "HTarn.ico", "St.wav", "Back.bmp", "QEVJDS.exe"})
                m_.write_file(app + name, std::string(variant) + " " + name);
            m_.write_file(app + "HTarn.ini", "[Merged]\r\nFrom=package\r\n");
            m_.write_file(app + "HTarnIni\\1A2B0000.ini", "[Merged]\r\nFrom=1A2B0000.ini\r\n");
            m_.write_file(app + "HTarnIni\\1A2B3C4D.ini", "[Merged]\r\nFrom=1A2B3C4D.ini\r\n");
        }
        m_.write_file(module + "\\CPLFiles\\x64\\qevhdcpl.cpl", "applet");
        m_.write_file(kOptionsFile,
                      "[Install]\r\nRunAudioTarn=0\r\n[Install1A2B3C4D]\r\n"
                      "ShowIconInTheControlPanelOnNonVistaOS=1\r\nInstallAudioTarnOnNonVistaOS=1\r\n"
                      "ChangeHTarnToHTarnIni=1\r\nAudioTarnOnStartMenu=1\r\nCPLOnDesktop=1\r\nRunAudioTarn=1\r\n"
                      "ModifyStdMixerName=1\r\nSetStdMixerByApp=1\r\nSetSpeakerConfigByApp=1\r\n"
                      "RecordingQuality=1\r\n");
    }

    void Device() {
        m_.add_device({{"PCI\\VEN_5B11&DEV_0C0C&SUBSYS_1A2B3C4D"}});
        m_.add_device({{"HDAUDIO\\FUNC_01&VEN_5B11&DEV_0001&SUBSYS_1A2B3C4D&REV_1000"}});
        winsim::Device codec{{kHardwareId, "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D",
                              "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262"}};
        codec.driver_package = "oem7.inf";
        m_.add_device(codec);
        const std::string instance = std::string(kEnumKey) + "\\4&2A5C1E0&0&0001";
        m_.set_multi_string(HKEY_LOCAL_MACHINE, instance, "HardwareID", {kHardwareId});
        m_.set_string(HKEY_LOCAL_MACHINE, instance, "Driver", "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0005");
        m_.set_string(HKEY_LOCAL_MACHINE, std::string(kMediaClassKey) + "\\0005", "InfPath", "oem7.inf");
        m_.add_driver_package({"oem3.inf", "qevhda.inf", InfNaming(kHardwareId), {kHardwareId}});
        m_.add_driver_package({"oem4.inf", "other.inf", InfNaming(kOtherMakerId), {kOtherMakerId}});
        m_.write_file(kModelInf, InfNaming(kStem));
        m_.write_file(kSiblingInf, InfNaming("HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0268&SUBSYS_1A2B3C4D&REV_1001"));
        m_.add_driver_package({"oem7.inf", "qevhdb.inf", InfNaming("hdaudio\\func_01&ven_7a3c&dev_0262"), {kHardwareId}});
    }

    void WindowsAudio() {
        m_.set_dword(HKEY_LOCAL_MACHINE, kAudioSrvKey, "Start", 3);
        m_.set_dword(HKEY_CURRENT_USER, kSysTrayKey, "Services", 3);
        m_.create_key(HKEY_LOCAL_MACHINE, kDirectSoundKey);
        m_.set_string(HKEY_LOCAL_MACHINE, kCategoryKey, "Name", "Aux Input");
        for (const char* format : {"Radio", "Studio CD", "Phone"})
            m_.set_value(HKEY_CURRENT_USER, kWaveFormatsKey, format, REG_BINARY, "\x01\x02");
    }

    void EarlierInstall() {
        m_.set_dword(HKEY_LOCAL_MACHINE, kDriverCapsKey, "Stale", 1);
        m_.set_dword(HKEY_LOCAL_MACHINE, kInitVerbsKey, "Stale", 1);
        m_.set_string(HKEY_LOCAL_MACHINE, kServiceKey, "Sys32CPLFile", kAppFolder);
        m_.set_string(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName", "QEV High Definition Audio Driver");
        for (int instance = 0; instance < kMediaInstances; ++instance) {
            char number[8];
            std::snprintf(number, sizeof number, "\\%04d", instance);
            m_.set_dword(HKEY_LOCAL_MACHINE, std::string(kMediaClassKey) + number + "\\GlobalSettings", "SensPresent",
                         1);
        }
        m_.write_file(kStaleLibrary, "old library", FILE_ATTRIBUTE_READONLY);
        m_.write_file(kStaleLibrary32, "32-bit library");
        m_.write_file(kBusDriver, "bus driver");
        m_.set_file_version(kBusDriver, 5, 10, 1, 5012);
        m_.write_file(kBusDriver32, "32-bit bus driver");
        m_.set_file_version(kBusDriver32, 6, 1, 7600, 16385);
        m_.write_file(kCodecDriver, "codec driver", FILE_ATTRIBUTE_READONLY);
        m_.write_file(kCodecDriver32, "32-bit codec driver");
        m_.write_file(kApplet, "applet");
        m_.write_file(kApplet32, "32-bit applet");
        m_.write_file(std::string(kAppFolder) + "\\HTarn.exe", "old application");
        m_.write_file(kProgramsShortcut, "lnk");
        m_.write_file(kDesktopShortcut, "lnk");
        m_.write_file(kPrecompiledInf, "pnf");
        m_.set_string(HKEY_LOCAL_MACHINE, kRunKey, "QEVJDS", "\"old\"");
        m_.set_string(HKEY_LOCAL_MACHINE, kRunKey, "HDAudTarn", "\"old\" 1");
        for (const char* folder : kStagingFolders) m_.write_file(std::string(folder) + "\\staged.bin", "staged");
    }

    void Programs() {
        m_.register_program(kInstallerTool, InstallerTool());
        m_.register_program(kInstalledTool, InstallerTool());
        const auto record = [this](winsim::Machine& m, const winsim::ProcessStart& start) -> DWORD {
            Record(m, start);
            return 0;
        };
        m_.register_program(kBusDriverTool, record);
        m_.register_program(kFinalProgram, record);
        // the application ends itself on its own close command
        app_window = m_.add_window(
            kAppWindowTitle, [](winsim::Machine& m, HWND window, UINT message, WPARAM command, LPARAM) -> LRESULT {
                if (message == WM_COMMAND && command == 0x8003) m.remove_window(window);
                return 0;
            });
    }

    winsim::Machine& m_;
};

// The calls of `functions` in the trace, as "function subject".
inline std::vector<std::string> CallTrace(const winsim::Machine& m, std::initializer_list<std::string_view> functions) {
    std::vector<std::string> out;
    for (const auto& call : m.calls())
        for (std::string_view function : functions)
            if (call.function == function) out.push_back(call.function + " " + call.subject);
    return out;
}

// Whether every landmark occurs in `entries`, each after the one before it. An entry
// matches a landmark that it equals or that it continues with a space.
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& entries,
                                          const std::vector<std::string>& landmarks) {
    std::size_t at = 0;
    for (const auto& landmark : landmarks) {
        while (at < entries.size() && entries[at] != landmark && !entries[at].starts_with(landmark + " ")) ++at;
        if (at == entries.size()) return ::testing::AssertionFailure() << "missing or out of order: " << landmark;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// The clock reads (a pause of n ms reads it n + 1 times with a tick step of 1) after the
// first call that `after` names ("function" or "function subject") and before the next
// call that `before` names, or to the end when `before` is empty.
inline std::size_t ClockReadsBetween(const winsim::Machine& m, std::string_view after, std::string_view before) {
    const auto names = [](const winsim::Call& call, std::string_view what) {
        const std::string text = call.function + " " + call.subject;
        return !what.empty() && (text == what || text.starts_with(std::string(what) + " "));
    };
    const auto& calls = m.calls();
    auto it = std::find_if(calls.begin(), calls.end(), [&](const winsim::Call& call) { return names(call, after); });
    std::size_t reads = 0;
    if (it == calls.end()) return reads;
    for (++it; it != calls.end() && !names(*it, before); ++it)
        if (it->function == "GetTickCount") ++reads;
    return reads;
}

// The starts of the program at `path`.
inline std::vector<winsim::ProcessStart> StartsOf(const winsim::Machine& m, std::string_view path) {
    std::vector<winsim::ProcessStart> out;
    for (const auto& start : m.processes())
        if (EqualNoCase(start.program, path)) out.push_back(start);
    return out;
}

// A program started as the sequences start every program: the command line alone, no
// inherited handles, the caller's environment and folder, the zero start-up record; waited
// for without a time limit, then its process handle closed and then its thread handle.
inline void ExpectRunToItsEnd(const winsim::Machine& m, const winsim::ProcessStart& start,
                              const std::string& command_line, DWORD creation_flags) {
    SCOPED_TRACE(command_line);
    EXPECT_FALSE(start.application_name.has_value());
    EXPECT_EQ(start.command_line, command_line);
    EXPECT_TRUE(start.process_attributes_null);
    EXPECT_TRUE(start.thread_attributes_null);
    EXPECT_EQ(start.inherit_handles, FALSE);
    EXPECT_EQ(start.creation_flags, creation_flags);
    EXPECT_TRUE(start.environment_null);
    EXPECT_FALSE(start.current_directory.has_value());
    EXPECT_EQ(start.startup_cb, sizeof(STARTUPINFOA));
    EXPECT_TRUE(start.startup_rest_zero);
    EXPECT_EQ(start.waits, std::vector<DWORD>{INFINITE});
    EXPECT_TRUE(start.process_handle_closed);
    EXPECT_TRUE(start.thread_handle_closed);
    const auto closes = CallTrace(m, {"CloseHandle"});
    const auto process = std::find(closes.begin(), closes.end(), "CloseHandle process " + start.program);
    ASSERT_NE(process, closes.end());
    ASSERT_NE(process + 1, closes.end());
    EXPECT_EQ(process[1], "CloseHandle thread of " + start.program);
}

// The one message box of a sequence that finds no device: no owner, no caption, in front.
inline void ExpectNoDeviceBox(const winsim::Machine& m) {
    ASSERT_EQ(m.message_boxes().size(), 1u);
    EXPECT_EQ(m.message_boxes()[0].owner, nullptr);
    EXPECT_EQ(m.message_boxes()[0].text, "We can't find HD audio device");
    EXPECT_FALSE(m.message_boxes()[0].caption.has_value());
    EXPECT_EQ(m.message_boxes()[0].type, static_cast<UINT>(MB_OK | MB_SETFOREGROUND));
}

// The running application was sent its own close command, once, and has ended.
inline void ExpectApplicationEnded(const winsim::Machine& m, const SequenceMachine& machine) {
    ASSERT_EQ(m.sent_messages().size(), 1u);
    EXPECT_EQ(m.sent_messages()[0].window, machine.app_window);
    EXPECT_EQ(m.sent_messages()[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(m.sent_messages()[0].wparam, static_cast<WPARAM>(0x8003));
    EXPECT_EQ(m.sent_messages()[0].lparam, 0);
    EXPECT_FALSE(m.window_exists(machine.app_window));
}

// The ticks since `since` are exactly those of these pauses (with a tick step of 1, a
// pause of n ms reads the clock until it has moved n + 1 ticks).
inline void ExpectPaused(const winsim::Machine& m, DWORD since, const std::vector<DWORD>& pauses) {
    DWORD total = 0;
    for (DWORD pause : pauses) total += pause + 1;
    EXPECT_EQ(m.ticks() - since, total);
}

// A fresh machine laid out completely, with the library loaded from the package and a
// tick step of 1; one per test, or one per row of a table or per fault of a sweep.
struct CompleteMachine {
    CompleteMachine() {
        LoadLibraryFrom(m, kModuleDir);
        m.set_tick_step(1);
    }
    ~CompleteMachine() { entry::ResetProcessState(); }
    CompleteMachine(const CompleteMachine&) = delete;
    CompleteMachine& operator=(const CompleteMachine&) = delete;

    winsim::Machine m;
    SequenceMachine machine{m};
};

// A test on one complete machine, which calls the exports as the setup program does, with its
// window; since_ is the clock when the last call began.
class SequenceTest : public ::testing::Test {
protected:
    LONG Install() {
        since_ = m.ticks();
        return InstallAudio(kOwner, 0, 0);
    }
    LONG Uninstall() {
        since_ = m.ticks();
        return UnInstallAudio(kOwner, 0, 0);
    }

    CompleteMachine complete;
    winsim::Machine& m = complete.m;
    SequenceMachine& machine = complete.machine;
    DWORD since_ = 0;
};

}  // namespace sequence_testing
