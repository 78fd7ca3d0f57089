/*
 * Gives a screen reader its view of the main window through Qt's accessibility layer. A factory
 * hands Qt special interfaces for the gauge and the panels; the panel one skips widgets that carry
 * a dynamic property, set here while the window is described. The constructor needs the form's
 * controls to exist already, since it names, describes and marks them. After that sync() runs on
 * each eventHandled signal, compares captions and percentage with those last used, and renames
 * just what differs.
 */
#include "app/accessibility.h"

#include "app/form1.h"

#include <QAccessibleWidget>

namespace quorvin {

QString fieldAccessibleName(const QString& caption, const QStringList& parts, const QString& unit) {
    const QString figure = parts.join(QString());
    // The singular needs the joined text to be exactly "1": captions "" and "1" give "1 minute",
    // while "1" and "0" give "10 minutes".
    const QString spokenUnit = (unit == QLatin1String("minutes") && figure == QLatin1String("1"))
                                   ? QStringLiteral("minute")
                                   : unit;
    return QStringLiteral("%1, %2 %3").arg(caption, figure, spokenUnit);
}

namespace {

// The gauge speaks as a progress bar whose value is its percentage, so a screen reader treats it
// like any other meter.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(TGauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}
    // The cast matters: the value interface is a second base at its own address inside the object,
    // so a void* made straight from this would point at the wrong part.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override {
        return QVariant::fromValue(static_cast<TGauge*>(widget())->PercentDone());
    }
    void setCurrentValue(const QVariant&) override {} // shown, never set by the user
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

// Controls a screen reader must not meet: what is never shown, and the pieces of a figure that
// the figure's first label speaks whole.
constexpr char kHiddenFromReaders[] = "quorvinHiddenFromReaders";

// Takes effect for direct children of a TPanel. PanelAccessible reads the property at each query,
// so a widget may be marked after its panel's interface is made.
void hideFromReaders(QWidget* w) {
    w->setProperty(kHiddenFromReaders, true);
    w->setAccessibleName(QString());
    w->setAccessibleDescription(QString());
}

// A panel lists as its accessible children only the controls a reader should meet.
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(TPanel* panel) : QAccessibleWidget(panel, QAccessible::Border) {}
    // Count, child and index each build a fresh readable() list, so their numbering agrees as long
    // as the panel's children and marks stay unchanged between calls.
    int childCount() const override { return static_cast<int>(readable().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = readable();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        return static_cast<int>(readable().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> readable() const {
        QList<QWidget*> out;
        for (QObject* o : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // isWindow() leaves out menus and dialogs that merely have the panel as parent.
            // Visibility is not tested, so a control hidden on screen stays listed unless it is
            // marked.
            if (w && !w->isWindow() && !w->property(kHiddenFromReaders).toBool())
                out.append(w);
        }
        return out;
    }
};

// Null sends Qt on to its other ways of making an interface, so other widgets keep their usual
// one. Qt's cache owns what is returned.
QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* gauge = qobject_cast<TGauge*>(object))
        return new GaugeAccessible(gauge);
    if (auto* panel = qobject_cast<TPanel*>(object))
        return new PanelAccessible(panel);
    return nullptr;
}

// An interface made before the factory was installed (a reader already listening while the
// window was built) is dropped, so the next query makes the panel's own.
void useOwnInterface(TPanel* panel) {
    // Must run after the factory is installed: the query itself makes a missing interface through
    // the factory, and that one passes the cast and stays.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(panel);
    if (iface && !dynamic_cast<PanelAccessible*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

// An empty name leaves the present one alone, but the description is written either way, so an
// empty one clears it.
void describe(QWidget* w, const QString& name, const QString& description) {
    if (!name.isEmpty())
        w->setAccessibleName(name);
    w->setAccessibleDescription(description);
}

void describeSpin(TSpinButton* spin, const QString& caption, const QString& what) {
    describe(spin, caption, QString());
    describe(spin->upHalf(), caption + QStringLiteral(" up"), QStringLiteral("Raises ") + what);
    describe(spin->downHalf(), caption + QStringLiteral(" down"), QStringLiteral("Lowers ") + what);
}

} // namespace

AccessibleNames::AccessibleNames(TForm1& form) : QObject(&form), form_(form) {
    // The static installs the factory once per process; the comma gives the void call a value to
    // store. It has to precede both useOwnInterface() calls.
    static const bool factoryInstalled = (QAccessible::installFactory(factory), true);
    (void)factoryInstalled;
    useOwnInterface(form.Panel1);
    useOwnInterface(form.Panel2);
    const QString mb = QStringLiteral("MB");
    // The row order is shared with descriptions below and with the indexes 0 to 2 used for the
    // spin buttons. Each shown list starts empty, so its size differs from the part count and the
    // first sync() names the row.
    fields_ = {
        {QStringLiteral("Target Free RAM"), mb, {form.Label10, form.Label9, form.Label11}, {}},
        {QStringLiteral("Auto Recover Level"), mb, {form.Label12, form.Label13, form.Label14}, {}},
        {QStringLiteral("Auto Recover Timer"),
         QStringLiteral("minutes"),
         {form.Label15, form.Label16},
         {}},
    };
    const QString descriptions[] = {
        QStringLiteral("How much memory Free Now! occupies in one go and then gives back"),
        QStringLiteral("Memory is freed automatically whenever available memory falls below this; "
                       "0.0 turns it off"),
        QStringLiteral("Memory is freed automatically every so many minutes; 0 turns it off"),
    };
    // Each row is read once, by the label of its first part; the rest of the figure and the
    // unit are in that label's name.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        describe(fields_[i].parts.front(), QString(), descriptions[i]);
        for (std::size_t k = 1; k < fields_[i].parts.size(); ++k)
            hideFromReaders(fields_[i].parts[k]);
    }
    for (TLabel* unit : {form.Label2, form.Label5, form.Label7})
        hideFromReaders(unit);

    describeSpin(form.SpinButton1, fields_[0].caption, QStringLiteral("the Target Free RAM"));
    describeSpin(form.SpinButton2, fields_[1].caption, QStringLiteral("the Auto Recover Level"));
    describeSpin(form.SpinButton3, fields_[2].caption, QStringLiteral("the Auto Recover Timer"));

    describe(form.Gauge1, QString(), QStringLiteral("Available memory against total memory"));
    describe(form.Button1, QStringLiteral("Free Now!"),
             QStringLiteral("Occupies the Target Free RAM in one go and gives it back, so that "
                            "much more memory is available"));
    describe(form.Button5, QStringLiteral("Help"), QStringLiteral("Opens the help document"));
    describe(form.Button4, QStringLiteral("Minimize"), QStringLiteral("Minimizes the program"));
    hideFromReaders(form.Button3); // never shown
    describe(form.CheckBox1, QString(), QStringLiteral("Starts the program when you log in"));
    describe(form.CheckBox2, QString(), QStringLiteral("Keeps the window above other windows"));
    describe(form.CheckBox3, QString(), QStringLiteral("Minimizes the program when it starts"));

    // Called once directly, so the rows and the gauge have names before the first event arrives.
    sync();
    connect(&form, &TForm1::eventHandled, this, &AccessibleNames::sync);
}

void AccessibleNames::syncField(Field& field) {
    // Run after every event: a field whose captions are those of its name costs no list.
    bool same = field.shown.size() == static_cast<qsizetype>(field.parts.size());
    // Lists of different length never enter this loop, which keeps the index into shown within
    // range.
    for (std::size_t i = 0; same && i < field.parts.size(); ++i)
        same = field.parts[i]->Caption() == field.shown[static_cast<qsizetype>(i)];
    if (same)
        return;
    QStringList captions;
    captions.reserve(static_cast<qsizetype>(field.parts.size()));
    for (TLabel* part : field.parts)
        captions << part->Caption();
    if (captions == field.shown)
        return;
    // Kept as the basis of the name set below, so a later event with the same captions returns
    // early and causes no needless renaming.
    field.shown = captions;
    const QString name = fieldAccessibleName(field.caption, captions, field.unit);
    field.parts.front()->setAccessibleName(name);
}

void AccessibleNames::sync() {
    for (Field& field : fields_)
        syncField(field);
    const std::int64_t percent = form_.Gauge1->PercentDone();
    // gaugePercent_ starts at -1, so a first reading of 0 still counts as a change and gives
    // "Available memory, 0%".
    if (percent != gaugePercent_) {
        gaugePercent_ = percent;
        form_.Gauge1->setAccessibleName(QStringLiteral("Available memory, %1%").arg(percent));
    }
}

} // namespace quorvin
