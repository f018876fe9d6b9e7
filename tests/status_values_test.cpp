// The statuses of the file, folder and device operations, pinned to their numbers: they are
// the operations' results that callers and support read, so a constant that changes its value
// must fail here, whatever the other tests compare against the constant.
#include "device/device_scan.h"
#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
#include "fileutil/shortcut.h"
#include "fileutil/tree_copy.h"
#include "infcleanup/oem_inf_registry.h"

#include <gtest/gtest.h>

namespace {

struct StatusCase {
    const char* name;
    SetupStatus constant;
    SetupStatus value;
};

const StatusCase kStatuses[] = {
    {"success", kSetupSuccess, 0},
    {"device scan: no setup library", device::kScanNoSetupLibrary, 0xE202F002},
    {"device scan: no device", device::kScanNoDevice, 0xE202F004},
    {"device scan: removal refused", device::kScanRemovalRefused, 0xE202F005},
    {"device scan: no device list", device::kScanNoDeviceList, 0xE202F006},
    // row 5
    {"INF registry lookup, with the error's low bits", infcleanup::kInfRegistryLookup, 0xE2660000},
    {"file deletion: no such file", fileutil::kDeleteNoFile, 0xE601F000},
    {"file deletion failed, with the error's low bits", fileutil::kDeleteFailed, 0xE6010000},
    {"tree deletion: no such path", fileutil::kTreeNoPath, 0xE602F000},
    {"path shortening: no parent", entry::kStripNoParent, 0xE604FF01},
    // row 10
    {"special folder unresolved", fileutil::kFolderUnresolved, 0xE605F005},
    {"folder not created", fileutil::kFolderNotCreated, 0xE605F010},
    {"tree copy: no list, or a source that cannot be listed", fileutil::kCopyNoList, 0xE606F000},
    {"tree copy: no destination", fileutil::kCopyNoDestination, 0xE606F010},
    {"tree copy: missing", fileutil::kCopyMissing, 0xE6060002},
    // row 15
    {"tree copy: a copy failed", fileutil::kCopyFailed, 0xE606F001},
    {"tree copy: bad mode", fileutil::kCopyBadMode, 0xE606F002},
    {"shortcut: no shell-link object", fileutil::kLinkNotCreated, 0xE607F020},
    {"shortcut: no IPersistFile", fileutil::kLinkNoPersist, 0xE607F021},
    {"shortcut: not filled in", fileutil::kLinkNotFilledIn, 0xE607F022},
    // row 20
    {"shortcut: not saved", fileutil::kLinkNotSaved, 0xE607F023},
};

TEST(StatusValues, EachIsTheNumberThatItsOperationReports) {
    for (const auto& row : kStatuses) EXPECT_EQ(row.constant, row.value) << row.name;
    // a Windows error goes into the low 16 bits
    EXPECT_EQ(WithError(fileutil::kDeleteFailed, ERROR_ACCESS_DENIED), 0xE6010005u);
    EXPECT_EQ(WithError(infcleanup::kInfRegistryLookup, ERROR_MORE_DATA), 0xE26600EAu);
    EXPECT_EQ(WithError(infcleanup::kInfRegistryLookup, 0x12340103), 0xE2660103u);
}

}  // namespace
