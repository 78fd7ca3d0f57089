#include "app/form1.h"

namespace quorvin {

void TForm1::SpinButton1UpClick() {}
void TForm1::SpinButton1DownClick() {}
void TForm1::SpinButton2UpClick() {}
void TForm1::SpinButton2DownClick() {}
void TForm1::SpinButton3UpClick() {}
void TForm1::SpinButton3DownClick() {}

} // namespace quorvin
