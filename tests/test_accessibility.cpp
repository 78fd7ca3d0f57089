#include "app/accessibility.h"
#include "support/test_platform.h"

#include <QAccessible>
#include <gtest/gtest.h>

using namespace quorvin;
using namespace quorvin::test;

namespace {

QString spoken(QWidget* w, QAccessible::Text what = QAccessible::Name) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(what) : QStringLiteral("<no interface>");
}

// The window as it starts, with the accessible names in place and the figures of a first tick.
struct NamedApp {
    TestApp app;
    TForm1& f = *app.form1;
    AccessibleNames names{f};
    NamedApp() {
        f.Label10->SetCaption(QStringLiteral("12"));
        f.Label11->SetCaption(QStringLiteral("5"));
        app.p.memory.setAvailableKB(3900);
        app.tick();
    }
};

TEST(AccessibleNames, EveryControlASpeakerMeetsHasANameAndADescription) {
    NamedApp a;
    TForm1& f = a.f;
    struct Row {
        QWidget* w;
        const char* name;
    };
    const Row rows[] = {
        {f.SpinButton1, "Target Free RAM, 12.5 MB"},
        {f.SpinButton2, "Auto Recover Level, 0.0 MB"},
        {f.SpinButton3, "Auto Recover Timer, 0 minutes"},
        // 3900 KB of a 16 MB total.
        {f.Gauge1, "Available memory, 23%"},
        {f.Button1, "Free Now!"},
        {f.Button5, "Help"},
        {f.Button4, "Minimize"},
        {f.CheckBox2, "Always on Top"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(spoken(r.w), QString::fromUtf8(r.name));
        EXPECT_FALSE(spoken(r.w, QAccessible::Description).isEmpty()) << r.name;
    }
    EXPECT_EQ(spoken(f.SpinButton1, QAccessible::Description),
              "How much memory Free Now! occupies in one go and then gives back");
}

// Each amount row is one spin button: its value is the amount, raised and lowered a click at a
// time, or set to a value typed in, as the arrows and "Set amounts…" would.
TEST(AccessibleNames, EachAmountIsASpinButtonWhoseValueIsTheAmount) {
    NamedApp a;
    TForm1& f = a.f;
    f.show();
    QAccessibleInterface* target = QAccessible::queryAccessibleInterface(f.SpinButton1);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->role(), QAccessible::SpinBox);
    EXPECT_EQ(target->childCount(), 0) << "its labels and arrows are parts of it";
    EXPECT_EQ(target->text(QAccessible::Value), "12.5 MB");
    EXPECT_TRUE(target->rect().contains(f.Label10->mapToGlobal(QPoint(1, 1))))
        << "the reader's outline covers the white field too";
    QAccessibleValueInterface* value = target->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toDouble(), 12.5);
    EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
    EXPECT_EQ(value->maximumValue().toDouble(), 16.0) << "the total";
    EXPECT_EQ(value->minimumStepSize().toDouble(), 0.1);

    QAccessibleActionInterface* actions = target->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(spoken(f.SpinButton1), "Target Free RAM, 12.6 MB");
    // The level's rule holds as for a click: the target set below the level takes it down.
    f.Label12->SetCaption(QStringLiteral("8"));
    value->setCurrentValue(3.0);
    EXPECT_EQ(f.Label10->Caption() + "." + f.Label11->Caption(), "3.0");
    EXPECT_EQ(f.Label12->Caption() + "." + f.Label14->Caption(), "3.0");
    EXPECT_EQ(spoken(f.SpinButton2), "Auto Recover Level, 3.0 MB");

    QAccessibleInterface* timer = QAccessible::queryAccessibleInterface(f.SpinButton3);
    timer->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(timer->valueInterface()->currentValue().toInt(), 0) << "0 is the floor";
    timer->valueInterface()->setCurrentValue(90);
    EXPECT_EQ(timer->valueInterface()->currentValue().toInt(), 60) << "60 is the top";
    EXPECT_EQ(timer->valueInterface()->maximumValue().toInt(), 60);

    // A caption that is not a number has no value; a click on it reports the error as any.
    f.Label11->SetCaption(QStringLiteral("x"));
    EXPECT_FALSE(value->currentValue().isValid());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(a.app.p.errorBox.texts(), QStringList{"'x' is not a valid integer value."});
}

TEST(AccessibleNames, TheMainWindowIsAFrameAndTheAboutWindowADialog) {
    NamedApp a;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&a.f)->role(), QAccessible::Window);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(a.app.form3.get())->role(),
              QAccessible::Dialog);
}

TEST(AccessibleNames, TheGaugeIsAMeterOfItsPercentage) {
    NamedApp a;
    QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(a.f.Gauge1);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = gauge->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 23);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    a.app.p.memory.setAvailableKB(8192);
    a.app.tick();
    EXPECT_EQ(value->currentValue().toInt(), 50);
}

TEST(AccessibleNames, NamesFollowTheCaptionsAfterEachHandledEvent) {
    NamedApp a;
    TForm1& f = a.f;
    // A click handler that writes captions, the way the spin buttons do.
    f.Button1->OnClick = [&] {
        f.Label12->SetCaption(QStringLiteral("4"));
        f.Label14->SetCaption(QStringLiteral("7"));
        f.Label15->SetCaption(QStringLiteral("1"));
    };
    f.guard([&] { f.Button1->Click(); });
    EXPECT_EQ(spoken(f.SpinButton2), "Auto Recover Level, 4.7 MB");
    EXPECT_EQ(spoken(f.SpinButton3), "Auto Recover Timer, 1 minute");

    a.app.p.memory.setAvailableKB(16384);
    a.app.tick();
    EXPECT_EQ(spoken(f.Gauge1), "Available memory, 100%");
}

TEST(AccessibleNames, AFailingHandlerStillLeavesTheNamesCurrent) {
    NamedApp a;
    TForm1& f = a.f;
    f.Button1->OnClick = [&] {
        f.Label10->SetCaption(QStringLiteral("abc"));
        throw ConvertError("'abc' is not a valid integer value");
    };
    f.guard([&] { f.Button1->Click(); });
    ASSERT_EQ(a.app.p.errorBox.boxes.size(), 1u);
    // A caption that is not a number is spoken as it is shown.
    EXPECT_EQ(spoken(f.SpinButton1), "Target Free RAM, abc.5 MB");
}

// What a screen reader meets walking the window: every node's name with its state.
struct Node {
    QString name;
    bool invisible;
};
void walk(QAccessibleInterface* iface, QList<Node>& out) {
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child)
            continue;
        out.append({child->text(QAccessible::Name), child->state().invisible != 0});
        walk(child, out);
    }
}

TEST(AccessibleNames, EachRowIsReadOnceAndNothingInvisibleIsInTheTree) {
    NamedApp a;
    TForm1& f = a.f;
    f.show();
    QList<Node> nodes;
    walk(QAccessible::queryAccessibleInterface(&f), nodes);
    QStringList names;
    for (const Node& n : nodes) {
        names << n.name;
        EXPECT_FALSE(n.invisible) << "an invisible control in the tree: " << n.name.toStdString();
    }
    for (const char* once : {"Target Free RAM, 12.5 MB", "Auto Recover Level, 0.0 MB",
                             "Auto Recover Timer, 0 minutes", "Minimize", "Free Now!"})
        EXPECT_EQ(names.count(QString::fromUtf8(once)), 1)
            << once << " in " << names.join(QLatin1Char('|')).toStdString();
    // The parts of a row are not read on their own.
    for (const char* part : {".", "5", "12", "MB", "MIN'S", "Target Free RAM up"})
        EXPECT_EQ(names.count(QString::fromUtf8(part)), 0)
            << part << " in " << names.join(QLatin1Char('|')).toStdString();
    // A figure that changes is still read once, under its new value.
    f.guard([&] { f.SpinButton1->OnDownClick(); });
    nodes.clear();
    walk(QAccessible::queryAccessibleInterface(&f), nodes);
    int target = 0;
    for (const Node& n : nodes)
        target += n.name.startsWith(QLatin1String("Target Free RAM,")) ? 1 : 0;
    EXPECT_EQ(target, 1);
}

// A reader already listening while the window is built has the panels' interfaces made before
// the names are given; the rows are still read once.
TEST(AccessibleNames, AReaderListeningBeforeTheNamesStillMeetsEachRowOnce) {
    TestApp app;
    TForm1& f = *app.form1;
    f.show();
    QList<Node> before; // the reader walks the window first
    walk(QAccessible::queryAccessibleInterface(&f), before);
    AccessibleNames names{f};
    QList<Node> nodes;
    walk(QAccessible::queryAccessibleInterface(&f), nodes);
    int minimize = 0;
    int target = 0;
    for (const Node& n : nodes) {
        minimize += n.name == QLatin1String("Minimize") ? 1 : 0;
        target += n.name.startsWith(QLatin1String("Target Free RAM,")) ? 1 : 0;
    }
    EXPECT_EQ(minimize, 1);
    EXPECT_EQ(target, 1);
}

} // namespace
