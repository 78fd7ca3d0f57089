// The six spin-button handlers. Each reads every caption it needs before it writes any, so a
// caption that does not read as a number stops the handler with nothing changed.
#include "app/form1.h"
#include "platform/convert.h"
#include "settings/amounts.h"
#include "settings/settings_file_handlers.h"

namespace quorvin {

namespace {

std::int64_t readNumber(const TLabel* label) {
    return StrToInt(label->Caption());
}

TenthsMB readAmount(const TLabel* whole, const TLabel* tenths) {
    const std::int64_t w = readNumber(whole);
    return {w, readNumber(tenths)};
}

void writeAmount(TLabel* whole, TLabel* tenths, TenthsMB amount) {
    whole->SetCaption(IntToStr(amount.whole));
    tenths->SetCaption(IntToStr(amount.tenths));
}

TenthsMB total(const TForm1& form) {
    return {form.TotalRamMB, form.TotalRamTenths};
}

} // namespace

void TForm1::SpinButton1UpClick() {
    const TenthsMB target = holdToTotal(stepUp(readAmount(Label10, Label11)), total(*this));
    writeAmount(Label10, Label11, target);
}

void TForm1::SpinButton1DownClick() {
    const TenthsMB target = stepDown(readAmount(Label10, Label11));
    const TenthsMB level = readAmount(Label12, Label14);
    // The level never stays above the target: it goes down with it.
    if (valueLess(target, level))
        writeAmount(Label12, Label14, target);
    writeAmount(Label10, Label11, target);
}

void TForm1::SpinButton2DownClick() {
    writeAmount(Label12, Label14, stepDown(readAmount(Label12, Label14)));
}

void TForm1::SpinButton2UpClick() {
    const TenthsMB raised = stepUp(readAmount(Label12, Label14));
    const TenthsMB target = readAmount(Label10, Label11);
    // The file gets the level as it stood before this click; a save is skipped while the controls
    // hold values that no completed load has put there.
    if (SettingsLoaded)
        SaveSettings(*this);
    LoadSettings(*this);
    const TenthsMB level = holdToTotal(raised, total(*this));
    // The target never stays below the level: it goes up with it.
    if (valueLess(target, level))
        writeAmount(Label10, Label11, level);
    writeAmount(Label12, Label14, level);
}

void TForm1::SpinButton3UpClick() {
    Label15->SetCaption(IntToStr(timerUp(readNumber(Label15))));
}

void TForm1::SpinButton3DownClick() {
    Label15->SetCaption(IntToStr(timerDown(readNumber(Label15))));
}

} // namespace quorvin
