#include "device/codec_table.h"

#include "device/hardware_id.h"
#include "entry/module_context.h"
#include "platform/letter_case.h"
#include "platform/paths.h"

#include <cstring>
#include <span>

namespace device {
namespace {

// The part of a hardware ID that can hold the subsystem ID.
constexpr std::size_t kSubsysSpan = 49;

}  // namespace

LONG SelectedCodec = kNoCodec;

LONG SelectCodec(char* hardware_id) {
    const std::size_t length = strnlen(hardware_id, MAX_PATH);
    platform::UpperCaseAscii(std::span(hardware_id, length));
    const std::string_view text(hardware_id, length);
    for (std::size_t row = 0; row < kCodecRows; ++row)
        if (platform::Contains(text, CodecTable.hardware_ids[row])) return static_cast<LONG>(row);
    return kNoCodec;
}

std::string FormSubsysId(const char* hardware_id) {
    const auto subsys_id = TextAfterSubsys(std::string_view(hardware_id, strnlen(hardware_id, kSubsysSpan)));
    return subsys_id ? std::string(*subsys_id) : std::string();
}

std::optional<std::string> VariantDir() {
    if (SelectedCodec < 0 || SelectedCodec >= static_cast<LONG>(kCodecRows)) return std::nullopt;
    return entry::PackagePath(entry::ModuleDir, {CodecTable.variant_dirs[static_cast<std::size_t>(SelectedCodec)]});
}

}  // namespace device
