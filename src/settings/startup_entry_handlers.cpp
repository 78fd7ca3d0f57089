#include "app/form1.h"

namespace quorvin {

void TForm1::CheckBox1Click() {}

} // namespace quorvin
