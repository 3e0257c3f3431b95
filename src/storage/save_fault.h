// A test hook: makes the save procedure fail at one of its steps, as a disk error would.
#pragma once

namespace oxle::storage::testing {

enum class SaveStep { None, WriteTemp, FlushTemp, Backup, Replace };

// Every save from now on fails at `step` with an input/output error; None turns it off.
void fail_saves_at(SaveStep step);

}  // namespace oxle::storage::testing
