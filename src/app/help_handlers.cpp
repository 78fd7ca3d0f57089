/*
 * Turns a click on Button5 into one on Form3's Button2.
 */
#include "app/form1.h"
#include "app/form3.h"

namespace quorvin {

void TForm1::Button5Click() {
    Form3->Button2->Click();
}

} // namespace quorvin
