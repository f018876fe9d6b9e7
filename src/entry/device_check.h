// The device check that both sequences begin with.
#pragma once

namespace entry {

// Finds the codec's HD audio function device; true with its first hardware ID in `id` (260 bytes).
// Otherwise shows the library's one message box (no owner, default caption) and gives false.
bool FindCodecDevice(char* id);

}  // namespace entry
