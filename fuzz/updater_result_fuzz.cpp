// The installer tool's result as the install reads it and clears it, with the
// input as the values that the tool left in the codec service key, written as
// commands, one a line:
//   no key              the codec service key is missing
//   read-only           the key refuses writes (so the full-access open fails)
//   value NAME          a value: a REG_DWORD of its place (1, 2, ...) until "data"
//                       says otherwise
//   data TYPE DATA      the last value's type and data (TYPE: sz, raw, binary, dword)
// UpdaterSucceeded must give the model's result, and ClearUpdaterError must
// delete "UpDrvErr" and nothing else.
#include "fuzz_support.h"

#include "entry/install.h"
#include "names.h"

#include <string>
#include <vector>

namespace {

struct Key {
    bool present = true;
    bool read_only = false;
    std::vector<model::Value> values;
};

Key KeyOf(std::string_view input) {
    Key key;
    for (const auto& [word, argument] : fuzz::Commands(input)) {
        if (word == "no" && argument == "key") key.present = false;
        if (word == "read-only") key.read_only = true;
        if (word == "value")
            model::SetValue(key.values, {argument, REG_DWORD, model::DwordBytes(static_cast<DWORD>(key.values.size() + 1))});
        const auto value = fuzz::ValueArgument(argument);
        if (word == "data" && value && !key.values.empty()) {
            key.values.back().type = value->type;
            key.values.back().data = value->data;
        }
    }
    return key;
}

const model::Value* Named(const std::vector<model::Value>& values, const std::string& name) {
    for (const auto& value : values)
        if (model::UpperAscii(value.name) == model::UpperAscii(name)) return &value;
    return nullptr;
}

// Each value's name as read into 260 bytes (a longer one cut to 259 characters, up to a
// zero byte); where it holds "UpDrvErr", the data of the value of that name, in 4 bytes.
LONG UpdaterResult(const Key& key) {
    if (!key.present || key.read_only) return -1;
    std::optional<DWORD> result;
    for (const auto& value : key.values) {
        const std::string name(model::CString(value.name.size() >= 260 ? value.name.substr(0, 259) : value.name));
        if (name.find("UpDrvErr") == std::string::npos) continue;
        const model::Value* read = Named(key.values, name);
        if (!read || read->data.size() > 4) return -1;
        DWORD data = 0;
        for (std::size_t i = 0; i < read->data.size(); ++i)
            data |= DWORD(static_cast<unsigned char>(read->data[i])) << (8 * i);
        result = data;
    }
    return result ? static_cast<LONG>(*result & 0xFF) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string service_key = fuzz::StoredKey(names::kCodecServiceKey);
    static fuzz::TargetMachine machine;
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    const Key key = KeyOf(fuzz::Text(data, size));
    if (key.present) {
        m.create_key(HKEY_LOCAL_MACHINE, service_key);
        for (const auto& value : key.values)
            m.set_value(HKEY_LOCAL_MACHINE, service_key, value.name, value.type, value.data);
        if (key.read_only) m.set_key_access(HKEY_LOCAL_MACHINE, service_key, winsim::Access::ReadOnly);
    }

    fuzz::Require(entry::UpdaterSucceeded() == UpdaterResult(key), "the installer tool's result is the model's");
    fuzz::RequireReleased(m);
    fuzz::Require(m.journal().empty(), "reading the result changes nothing");

    const LONG cleared = entry::ClearUpdaterError();
    fuzz::Require(cleared == (key.present && !key.read_only ? 1 : -1), "the clearing opens the key or gives -1");
    std::vector<model::Value> left = key.present ? key.values : std::vector<model::Value>{};
    if (cleared == 1) std::erase_if(left, [](const model::Value& v) { return model::UpperAscii(v.name) == "UPDRVERR"; });
    fuzz::RequireValues(m, HKEY_LOCAL_MACHINE, service_key, left, "the values after the clearing");
    fuzz::RequireReleased(m);
    return 0;
}
