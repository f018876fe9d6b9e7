// The recording format default, with the input as the user's wave formats,
// written as commands, one a line:
//   option TEXT         the value of "RecordingQuality" in the options file
//   no formats          the wave-formats key is missing
//   read-only           the key that holds "DefaultFormat" refuses writes
//   default NAME        a "DefaultFormat" value of an earlier setting
//   format NAME         a wave format of that name
// The result, the values of the "DefaultFormat" key and the number of writes
// must be the model's.
#include "fuzz_support.h"

#include "audioconfig/recording_format.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kOptionsFile = "C:\\Package\\qevudio.ini";
constexpr const char* kAudioKey = "Software\\Microsoft\\Multimedia\\Audio";
constexpr const char* kWaveFormatsKey = "Software\\Microsoft\\Multimedia\\Audio\\WaveFormats";

struct Formats {
    LONG result = 1;
    std::size_t writes = 0;
    std::vector<model::Value> audio;  // the values of the "DefaultFormat" key afterwards
};

// Each wave format's name as read with room for 260 characters (a longer one cut to 259,
// up to a zero byte); every one that holds "CD" becomes the default in turn.
Formats Model(const winsim::Machine& m, bool read_only) {
    Formats out;
    out.audio = fuzz::KeyValues(m, HKEY_CURRENT_USER, kAudioKey);
    if (model::Decimal(fuzz::ProfileValue(kOptionsFile, "Install", "RecordingQuality")) != 1) return out;
    if (!m.key_exists(HKEY_CURRENT_USER, kWaveFormatsKey)) {
        out.result = -1;
        return out;
    }
    for (const std::string& format : m.value_names(HKEY_CURRENT_USER, kWaveFormatsKey)) {
        const std::string name(model::CString(format.size() >= 260 ? format.substr(0, 259) : format));
        if (name.find("CD") == std::string::npos) continue;
        if (read_only) {
            out.result = -1;
            return out;
        }
        model::SetValue(out.audio, {"DefaultFormat", REG_SZ, name + '\0'});
        ++out.writes;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::TargetMachine machine;
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    std::string option = "1";
    bool formats = true, read_only = false;
    m.create_key(HKEY_CURRENT_USER, kAudioKey);
    for (const auto& [word, argument] : fuzz::Commands(fuzz::Text(data, size))) {
        if (word == "option") option = argument;
        if (word == "no" && argument == "formats") formats = false;
        if (word == "read-only") read_only = true;
        if (word == "default") m.set_value(HKEY_CURRENT_USER, kAudioKey, "DefaultFormat", REG_SZ, argument + '\0');
        if (word == "format") m.set_value(HKEY_CURRENT_USER, kWaveFormatsKey, argument, REG_BINARY, "\x01\x02");
    }
    if (formats)
        m.create_key(HKEY_CURRENT_USER, kWaveFormatsKey);
    else
        m.delete_key_tree(HKEY_CURRENT_USER, kWaveFormatsKey);
    if (read_only) m.set_key_access(HKEY_CURRENT_USER, kAudioKey, winsim::Access::ReadOnly);
    m.write_file(kOptionsFile, "[Install]\r\nRecordingQuality=" + option + "\r\n");
    const auto wave_formats = fuzz::KeyValues(m, HKEY_CURRENT_USER, kWaveFormatsKey);
    const Formats expected = Model(m, read_only);
    m.clear_journal();

    const LONG result = audioconfig::SetRecordingDefault("1A2B3C4D");

    fuzz::Require(result == expected.result, "the result is the model's");
    fuzz::RequireValues(m, HKEY_CURRENT_USER, kAudioKey, expected.audio, "the default format");
    fuzz::RequireValues(m, HKEY_CURRENT_USER, kWaveFormatsKey, wave_formats, "the wave formats, untouched");
    fuzz::Require(m.journal().size() == expected.writes, "one write for each format whose name holds \"CD\"");
    fuzz::RequireReleased(m);
    return 0;
}
