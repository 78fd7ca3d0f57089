#pragma once
#include <cstdint>

namespace quorvin {

class TForm1;

// Available memory in KB now (FreeKilobytes keeps its given name); the last figure read when the
// memory manager cannot be read.
std::int64_t FreeKilobytes(TForm1& form);
// Measures the total once: the totals, the gauge maximum and the total-memory text.
void TotalMemoryStep(TForm1& form);

} // namespace quorvin
