// The apps a desktop's units stand for: unit names read back into launcher, ApplicationID and
// instance, and the desktop entries that give those apps their names and icons.
#include "platform/linux/app_units.h"
#include "platform/linux/desktop_apps.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace quorvin;

namespace quorvin {
// GoogleTest finds PrintTo through argument-dependent lookup, so both overloads have to sit in the
// namespace of their types. In the unnamed namespace below they would not be picked up, and a
// failed comparison would not show these fields.
void PrintTo(const AppUnit& u, std::ostream* os) {
    *os << "{\"" << u.launcher << "\", \"" << u.applicationId << "\", \"" << u.instance << "\"}";
}
// The flag comes out as 1 or 0 with the stream's default settings.
void PrintTo(const DesktopApp& a, std::ostream* os) {
    *os << "{\"" << a.name << "\", \"" << a.icon << "\", " << a.noDisplay << ", \"" << a.path
        << "\"}";
}
} // namespace quorvin

namespace {

TEST(AppUnits, NamesOfTheDesktopsConvention) {
    // The raw literals hand the parser the backslash itself. In
    // app-gnome-firefox\x2desr-4242.scope the plain dashes separate gnome, firefox\x2desr and
    // 4242, and the middle part then reads as firefox-esr; decoding before splitting would give
    // one part too many. The last slice row needs two rounds: \x5cx2d first becomes \x2d, which
    // still belongs to the id, and then "-".
    const struct {
        const char* unit;
        AppUnit app;
    } cases[] = {
        {"app-gnome-org.gnome.Evince-4242.scope", {"gnome", "org.gnome.Evince", "4242"}},
        {"app-org.gnome.Evince-12345.scope", {"", "org.gnome.Evince", "12345"}},
        {"app-gnome-org.gnome.Evince@12345.service", {"gnome", "org.gnome.Evince", "12345"}},
        {"app-flatpak-org.telegram.desktop@12345.service",
         {"flatpak", "org.telegram.desktop", "12345"}},
        {"app-KDE-org.kde.okular@12345.service", {"KDE", "org.kde.okular", "12345"}},
        {"app-org.kde.amarok.service", {"", "org.kde.amarok", ""}},
        {"app-org.kde.konsole@0b1c8a2e9d7f4e6a.service",
         {"", "org.kde.konsole", "0b1c8a2e9d7f4e6a"}},
        // What the login's autostart makes of an entry, its "-" escaped.
        {R"(app-gnome\x2dsystem\x2dmonitor@autostart.service)",
         {"", "gnome-system-monitor", "autostart"}},
        {R"(app-gnome-firefox\x2desr-4242.scope)", {"gnome", "firefox-esr", "4242"}},
        // A launcher's own name for a program without an id (basename of argv[0]).
        {"app-firefox-4242.scope", {"", "firefox", "4242"}},
        {R"(app-caf\xc3\xa9-7.scope)", {"", "caf\xc3\xa9", "7"}},
        // The convention's first form, still written by some launchers.
        {"app-gnome-org.gnome.Evince-12345.service", {"gnome", "org.gnome.Evince", "12345"}},
        // A slice of one app's units, named by its own last part.
        {"app-org.gnome.Terminal.slice", {"", "org.gnome.Terminal", ""}},
        {"app-gnome-org.gnome.Terminal.slice", {"gnome", "org.gnome.Terminal", ""}},
        // Where the service manager keeps a template's instances, the prefix escaped once more.
        {R"(app-app\x2dorg.kde.konsole.slice)", {"", "org.kde.konsole", ""}},
        {R"(app-app\x2dgnome\x2dorg.gnome.Evince.slice)", {"gnome", "org.gnome.Evince", ""}},
        {R"(app-app\x2dgnome\x5cx2dsystem\x5cx2dmonitor.slice)", {"", "gnome-system-monitor", ""}},
    };
    // The parser returns an optional, and an empty one compares unequal to any AppUnit, so a
    // refused name is reported as a failure and the remaining rows still run.
    for (const auto& c : cases)
        EXPECT_EQ(parseAppUnit(c.unit), c.app) << c.unit;
}

// A refusal is a missing result as a whole, not an AppUnit with some parts filled in. Note
// app-gnome.slice beside app-org.gnome.Terminal.slice in the test above: both have a single part
// behind the prefix, and the dotted id is what sets the accepted one apart.
TEST(AppUnits, NamesThatFitNoFormKeepTheirUnitName) {
    // Escapes are judged by what they decode to: \x2e\x2e is "..", a\x2fb is "a/b", and \xff\xfe
    // is not valid UTF-8. In the raw literal \x00 is four ordinary characters, so the test string
    // is not cut short there; a zero byte would first appear on decoding.
    const char* const cases[] = {
        "dbus.service",            // a plain service
        "app.slice",               // the slice itself
        "app-.service",            // nothing behind the prefix
        "app--org.x.Y-1.scope",    // an empty part
        "app-org.x.Y.scope",       // a scope without its random part
        "app-a-org.x.Y-1-2.scope", // too many parts to tell launcher from id
        "app-a-b-c-d.service",     // likewise
        "app-org.x.Y@.service",    // a template, never running
        "app-org.x.Y@1.scope",     // scopes have no instances
        "app-gnome.slice",         // a launcher's slice, holding many apps
        R"(app-dbus\x2d:1.2\x2dorg.freedesktop.Foo.slice)", // a bus-activation slice
        R"(app-app\x2da\x2db\x2dc.slice)",                  // a template prefix that fits no form
        "app-org.x.Y-1.scope.d",                            // no unit suffix
        R"(app-bad\xZZ-1.scope)",                           // a bad escape
        R"(app-bad\x4-1.scope)",                            // a short escape
        R"(app-bad\-1.scope)",                              // a backslash without an escape
        // Ids that could name a path or are no text.
        R"(app-\x2e\x2e@1.service)",
        R"(app-a\x2fb-1.scope)",
        R"(app-a\x00b-1.scope)",
        R"(app-a\x0ab-1.scope)",
        R"(app-\xff\xfe-1.scope)",
    };
    for (const char* unit : cases)
        EXPECT_EQ(parseAppUnit(unit), std::nullopt) << unit;
}

// The rows fix the rule part by part: at least one dot, no empty part, and no part that begins
// with a digit. Hence org.7zip.x fails while org._7_zip.Archiver, with an underscore in front,
// passes.
TEST(AppUnits, ReverseDnsIds) {
    const struct {
        const char* id;
        bool ok;
    } cases[] = {
        {"org.gnome.Terminal", true},
        {"org._7_zip.Archiver", true},
        {"org.gnome.gnome-maps", true},
        {"firefox", false},
        {"org..x", false},
        {".org.x", false},
        {"org.7zip.x", false},
        {"org.x.", false},
        {"org.x:y", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isReverseDnsId(c.id), c.ok) << c.id;
    // The id is 2 + 254 = 256 characters long, one above the 255 that D-Bus allows for a name.
    // Both parts are well formed, so length is the one ground for refusing it.
    EXPECT_FALSE(isReverseDnsId("a." + std::string(254, 'b')));
}

TEST(DesktopApps, LocaleVariantsMostSpecificFirst) {
    using V = std::vector<std::string>;
    // The codeset is dropped, and a match on the country ranks above one on the modifier: de_DE
    // comes before de@euro.
    EXPECT_EQ(localeVariants("de_DE.UTF-8@euro"), (V{"de_DE@euro", "de_DE", "de@euro", "de"}));
    EXPECT_EQ(localeVariants("de_AT.UTF-8"), (V{"de_AT", "de"}));
    EXPECT_EQ(localeVariants("sr@latin"), (V{"sr@latin", "sr"}));
    EXPECT_EQ(localeVariants("fr"), (V{"fr"}));
    for (const char* none : {"", "C", "POSIX", "C.UTF-8"})
        EXPECT_EQ(localeVariants(none), V{}) << none;
}

TEST(DesktopApps, EntryNameIconAndVisibility) {
    // The order of the lines matters. A translation stands before the plain Name, a second plain
    // Name must not replace the first, and the Name[de_DE] in the action group must not count for
    // the entry itself.
    const QByteArray viewer = "[Desktop Entry]\n"
                              "Name[fr]=Visionneuse\n"
                              "Name=Viewer\n"
                              "Name=Second Viewer\n"
                              "Name[de]=Betrachter\n"
                              "Name[de@euro]=Euro-Betrachter\n"
                              "Name[de_AT]=Anschauer\n"
                              "Icon=viewer\n"
                              "[Desktop Action window]\n"
                              "Name[de_DE]=Neues Fenster\n";
    // For de_DE.UTF-8 the variants are de_DE, then de. The one de_DE name belongs to the action
    // group, so the answer is Betrachter. With de_DE@euro the third variant, de@euro, matches
    // before de is tried.
    const struct {
        const char* locale;
        const char* name;
    } names[] = {
        {"de_AT.UTF-8", "Anschauer"},
        {"de_DE.UTF-8", "Betrachter"},
        {"de_DE@euro", "Euro-Betrachter"},
        {"fr_FR", "Visionneuse"},
        {"it_IT", "Viewer"},
        {"C", "Viewer"},
    };
    for (const auto& c : names) {
        const std::optional<DesktopApp> app = parseDesktopApp(viewer, c.locale);
        // A fatal check, because the lines after it dereference the optional.
        ASSERT_TRUE(app) << c.locale;
        EXPECT_EQ(app->name, c.name) << c.locale;
        EXPECT_EQ(app->icon, "viewer");
        EXPECT_FALSE(app->noDisplay);
    }
    // The doubled backslashes put \s and \t into the entry text, which the parser must turn into a
    // space and a tab. NoDisplay still yields an app with its flag set, unlike Hidden below, which
    // yields no app.
    EXPECT_EQ(parseDesktopApp("[Desktop Entry]\nName=Tab\\sand\\tkey\nNoDisplay=true\n", "")
                  .value_or(DesktopApp{}),
              (DesktopApp{"Tab and\tkey", "", true, ""}));
    EXPECT_EQ(parseDesktopApp("[Desktop Entry]\nName=Gone\nHidden=true\n", ""), std::nullopt);
    // The fallback differs from DesktopApp{} on purpose. Text without an entry group gives a
    // default app rather than no result; if the result were missing, the fallback named "x" would
    // make the comparison fail.
    EXPECT_EQ(parseDesktopApp("not an entry", "").value_or(DesktopApp{"x", "", false, ""}),
              DesktopApp{});
}

// GoogleTest builds a new fixture for each test, so answers the finder has kept do not carry over
// from one test to the next.
class DesktopAppFinderTest : public ::testing::Test {
protected:
    static std::string data(const char* sub) {
        return std::string(QUORVIN_TEST_DATA_DIR "/xdg/") + sub;
    }
    // The order of the first list is the order of precedence. This member must stay declared above
    // finder, which is initialised from it.
    DesktopFolders folders{
        {data("home/applications"), data("share1/applications"), data("share2/applications")},
        {data("config/autostart")}};
    DesktopAppFinder finder{folders, "de_DE.UTF-8"};
    std::string nameOf(const char* id, bool autostart = false) {
        const std::optional<DesktopApp> app = finder.find(id, autostart);
        return app ? app->name : "(none)";
    }
};

TEST_F(DesktopAppFinderTest, LooksWhereTheDesktopLooks) {
    EXPECT_EQ(nameOf("org.example.Editor"), "Editor (mine)") << "the user's folder comes first";
    EXPECT_EQ(nameOf("org.example.Viewer"), "Betrachter") << "the first system folder that has it";
    EXPECT_EQ(nameOf("kde-konsole"), "Konsole") << "a \"-\" of the id may be a subfolder";
    EXPECT_EQ(nameOf("gnome-system-monitor"), "System Monitor") << "or stay a \"-\"";
    EXPECT_EQ(nameOf("org.example.Gone"), "(none)") << "hidden by the user: deleted for all";
    EXPECT_EQ(nameOf("org.example.Tray"), "(none)") << "autostart entries only for login apps";
    EXPECT_EQ(nameOf("org.example.Tray", true), "Tray tool");
    // Asking for a login app adds the autostart folder without shutting out the application
    // folders.
    EXPECT_EQ(nameOf("org.example.Editor", true), "Editor (mine)");
    EXPECT_EQ(nameOf("org.example.Missing"), "(none)");
    // An entry marked as not for display is still found; leaving it out of a menu is up to the
    // caller, who gets the flag.
    const std::optional<DesktopApp> helper = finder.find("org.example.Helper", false);
    ASSERT_TRUE(helper);
    EXPECT_TRUE(helper->noDisplay);
    EXPECT_EQ(helper->path, data("share1/applications/org.example.Helper.desktop"));
    EXPECT_EQ(finder.find("org.example.Viewer", false)->icon, "/opt/viewer/viewer.png");
}

// Since a "-" may stand for a subfolder, x-..-..-secret could turn into x/../../secret, which from
// share1/applications leads to share1/secret.desktop. That file has to exist, or the lookups would
// fail for the wrong reason and prove nothing.
TEST_F(DesktopAppFinderTest, IdsNeverReachOutsideTheFolders) {
    // share1/secret.desktop exists one folder above share1/applications.
    for (const char* id : {"x-..-..-secret", "../secret", "..-secret", ".hidden", ""})
        EXPECT_EQ(nameOf(id), "(none)") << id;
}

TEST(DesktopAppFinder, PassesOverWhatIsNoRegularFileAndReadsEachEntryOnce) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string first = tmp.path().toStdString() + "/first";
    const std::string second = tmp.path().toStdString() + "/second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    // Would block a reader that opened it blindly, or never end.
    ASSERT_EQ(::mkfifo((first + "/org.example.Fifo.desktop").c_str(), 0600), 0);
    // The link has an ordinary entry name, so what it points to, a character device, has to decide
    // whether it is read.
    std::filesystem::create_symlink("/dev/zero", first + "/org.example.Zero.desktop");
    // The same ids get regular files in the second folder, so passing over the first must lead on
    // to the next folder rather than end the search. Each file is closed, and so flushed, when f
    // leaves scope, before the finder reads it.
    for (const char* id : {"org.example.Fifo", "org.example.Zero"}) {
        QFile f(QString::fromStdString(second + "/" + id + ".desktop"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nName=Regular\n");
    }
    DesktopAppFinder finder({{first, second}, {}}, "C");
    for (const char* id : {"org.example.Fifo", "org.example.Zero"}) {
        const std::optional<DesktopApp> app = finder.find(id, false);
        ASSERT_TRUE(app) << id;
        EXPECT_EQ(app->name, "Regular") << id;
    }
    // With this file gone, just the FIFO is left under that id, so the answer below can come only
    // from what the finder kept in the loop above. The same finder object must therefore be used
    // for both lookups.
    std::filesystem::remove(second + "/org.example.Fifo.desktop");
    EXPECT_TRUE(finder.find("org.example.Fifo", false)) << "an answer is kept";
}

} // namespace
