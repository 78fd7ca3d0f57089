#include "settings/settings_file_handlers.h"

#include "app/form1.h"
#include "settings/settings_schema.h"

#include <cstdint>

namespace quorvin {

namespace {

// The caption entries in the order they are written and read.
struct CaptionEntry {
    const QString& name;
    TLabel* TForm1::*label;
};
const CaptionEntry kCaptions[] = {
    {kTargetWhole, &TForm1::Label10}, {kTargetTenths, &TForm1::Label11},
    {kLevelWhole, &TForm1::Label12},  {kLevelTenths, &TForm1::Label14},
    {kTimer, &TForm1::Label15},
};

// Counts a load as under way for as long as it runs, also when an error ends it.
class LoadUnderWay {
public:
    explicit LoadUnderWay(TForm1& form) : form_(form) { ++form_.SettingsLoadDepth; }
    ~LoadUnderWay() { --form_.SettingsLoadDepth; }
    LoadUnderWay(const LoadUnderWay&) = delete;
    LoadUnderWay& operator=(const LoadUnderWay&) = delete;

private:
    TForm1& form_;
};

// Window coordinates are 16-bit: a stored value keeps its low 16 bits.
int coordinate(std::int32_t stored) {
    return static_cast<std::int16_t>(stored);
}

} // namespace

void SaveSettings(TForm1& form) {
    const auto profile = form.platform.profiles.open(kSettingsFile);
    for (const auto& e : kCaptions)
        profile->WriteString(kSettingsSection, e.name, (form.*e.label)->Caption());
    profile->WriteBool(kSettingsSection, kRunAtStartup, form.CheckBox1->Checked());
    profile->WriteBool(kSettingsSection, kAlwaysOnTop, form.CheckBox2->Checked());
    profile->WriteBool(kSettingsSection, kStartMinimized, form.CheckBox3->Checked());
    profile->WriteInteger(kSettingsSection, kTop, form.Top());
    profile->WriteInteger(kSettingsSection, kLeft, form.Left());
}

void LoadSettings(TForm1& form) {
    form.SettingsLoaded = false;
    const LoadUnderWay underWay(form);
    auto profile = form.platform.profiles.open(kSettingsFile);

    form.CheckBox1->SetChecked(profile->ReadBool(kSettingsSection, kRunAtStartup, false));
    form.CheckBox3->SetChecked(profile->ReadBool(kSettingsSection, kStartMinimized, false));
    for (const auto& e : kCaptions)
        (form.*e.label)
            ->SetCaption(profile->ReadString(kSettingsSection, e.name, QStringLiteral("0")));

    // Centred on the primary screen, wherever it sits on the desktop, by the window's outer size;
    // / truncates toward zero, so a window one pixel taller than the screen gets the screen's top
    // edge, not a pixel above it.
    const QRect screen = form.platform.display.primaryScreen();
    const int centredTop = screen.y() + (screen.height() - form.OuterHeight()) / 2;
    const int centredLeft = screen.x() + (screen.width() - form.OuterWidth()) / 2;
    form.SetTop(coordinate(profile->ReadInteger(kSettingsSection, kTop, centredTop)));
    form.SetLeft(coordinate(profile->ReadInteger(kSettingsSection, kLeft, centredLeft)));

    // A corner beyond the desktop's right or bottom edge (a monitor that has gone, a smaller
    // screen) brings the window back to the centre. Only the corner is tested: a window partly
    // off the desktop, or above or left of it, stays where it was put.
    const QRect desktop = form.platform.display.desktopGeometry();
    if (form.Top() > desktop.y() + desktop.height())
        form.SetTop(centredTop);
    if (form.Left() > desktop.x() + desktop.width())
        form.SetLeft(centredLeft);

    // Last, so that the save its handler makes writes the settings this load has just applied.
    form.CheckBox2->SetChecked(profile->ReadBool(kSettingsSection, kAlwaysOnTop, false));

    profile.reset();
    form.SettingsLoaded = true;
}

bool SettingsMaySave(const TForm1& form) {
    return form.SettingsLoaded || form.SettingsLoadDepth > 0;
}

void TForm1::CheckBox2Click() {
    if (SettingsMaySave(*this))
        SaveSettings(*this);
    SetStayOnTop(CheckBox2->Checked());
    LoadSettings(*this);
}

void TForm1::FormClose() {
    if (SettingsMaySave(*this))
        SaveSettings(*this);
}

void TForm1::FormDestroy() {
    if (SettingsMaySave(*this))
        SaveSettings(*this);
}

} // namespace quorvin
