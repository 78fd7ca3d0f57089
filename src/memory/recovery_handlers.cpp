#include "app/form1.h"

namespace quorvin {

void TForm1::LevelTrigger(std::int64_t) {}
void TForm1::TimerTrigger() {}

} // namespace quorvin
