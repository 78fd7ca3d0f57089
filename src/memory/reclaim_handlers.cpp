#include "app/form1.h"

namespace quorvin {

void TForm1::Button1Click() {}

} // namespace quorvin
