// The six spin-button handlers, and amounts typed in as the clicks they stand for. Each handler
// reads every caption it needs before it writes any, so a caption that does not read as a number
// stops the handler with nothing changed.
#include "app/form1.h"
#include "platform/convert.h"
#include "settings/amounts.h"
#include "settings/settings_file_handlers.h"

#include <iterator>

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

// A typed amount stands for the clicks from its caption to it. All but the last are worked out
// here by the rules the handlers use, with what they do to the other amount; the last is the
// handler itself, so the captions, and for the level's up half the settings file, end as that
// many clicks would leave them: that handler saves the captions as they stand before it.

void typeTarget(TForm1& f, std::int64_t typed) {
    const TenthsMB from = readAmount(f.Label10, f.Label11);
    const std::int64_t clicks = typed - from.value();
    if (clicks > 0) {
        writeAmount(f.Label10, f.Label11, stepUpTimes(from, clicks - 1, total(f)));
        f.SpinButton1UpClick();
    } else if (clicks < 0) {
        const TenthsMB level = readAmount(f.Label12, f.Label14);
        const TenthsMB target = stepDownTimes(from, -clicks - 1);
        // Each click down pushes a level above the target down to it.
        if (valueLess(target, level))
            writeAmount(f.Label12, f.Label14, target);
        writeAmount(f.Label10, f.Label11, target);
        f.SpinButton1DownClick();
    }
}

void typeLevel(TForm1& f, std::int64_t typed) {
    for (;;) {
        const TenthsMB from = readAmount(f.Label12, f.Label14);
        const std::int64_t clicks = typed - from.value();
        if (clicks < 0) {
            writeAmount(f.Label12, f.Label14, stepDownTimes(from, -clicks - 1));
            f.SpinButton2DownClick();
        }
        if (clicks <= 0)
            return;
        const TenthsMB target = readAmount(f.Label10, f.Label11);
        // Without a completed load a click does not save but reloads whatever the file holds:
        // that click is made as it is, and the rest go on from what it leaves.
        if (!f.SettingsLoaded && clicks > 1) {
            f.SpinButton2UpClick();
            continue;
        }
        const TenthsMB level = stepUpTimes(from, clicks - 1, total(f));
        // Each click up pushes a target below the level up to it.
        if (valueLess(target, level))
            writeAmount(f.Label10, f.Label11, level);
        writeAmount(f.Label12, f.Label14, level);
        f.SpinButton2UpClick();
        return;
    }
}

void typeTimer(TForm1& f, std::int64_t typed) {
    const std::int64_t from = readNumber(f.Label15);
    if (typed > from) {
        f.Label15->SetCaption(IntToStr(timerUpTimes(from, typed - from - 1)));
        f.SpinButton3UpClick();
    } else if (typed < from) {
        f.Label15->SetCaption(IntToStr(timerDownTimes(from, from - typed - 1)));
        f.SpinButton3DownClick();
    }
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

void TForm1::typeAmounts(const std::vector<TypedAmount>& typed) {
    TLabel* const fields[] = {Label10, Label11, Label12, Label14, Label15};
    QString kept[std::size(fields)];
    for (std::size_t i = 0; i < std::size(fields); ++i)
        kept[i] = fields[i]->Caption();
    try {
        for (const TypedAmount& amount : typed) {
            switch (amount.row) {
            case TypedAmount::Row::Target:
                typeTarget(*this, amount.value);
                break;
            case TypedAmount::Row::Level:
                typeLevel(*this, amount.value);
                break;
            case TypedAmount::Row::Timer:
                typeTimer(*this, amount.value);
                break;
            }
        }
    } catch (...) {
        for (std::size_t i = 0; i < std::size(fields); ++i)
            fields[i]->SetCaption(kept[i]);
        throw;
    }
}

} // namespace quorvin
