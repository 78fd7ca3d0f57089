#include "app/accessibility.h"

#include "app/form1.h"
#include "app/form3.h"
#include "platform/convert.h"
#include "settings/amounts.h"

#include <QAccessibleWidget>
#include <cmath>
#include <optional>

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

// A window with the role the desktop's readers expect of it.
class WindowAccessible : public QAccessibleWidget {
public:
    WindowAccessible(QWidget* window, QAccessible::Role role) : QAccessibleWidget(window, role) {}
};

// Which amount a row's spin button stands for, kept on it for its accessible interface.
constexpr char kAmountRow[] = "quorvinAmountRow";

// An amount row as one spin button: its value is the amount the captions show, in MB (minutes for
// the timer), between 0 and the total (60); raising and lowering it is a click of the row's
// arrows, and setting it types the value in, both through the window's guard as a user's click.
// The row's labels and arrows are its parts, not children of their own.
class AmountAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    AmountAccessible(TSpinButton* spin, TForm1& form, TypedAmount::Row row)
        : QAccessibleWidget(spin, QAccessible::SpinBox), form_(form), row_(row) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // The whole white field with its arrows.
    QRect rect() const override {
        QRect r = QAccessibleWidget::rect();
        for (const TLabel* part : parts())
            r |= QRect(part->mapToGlobal(QPoint(0, 0)), part->size());
        return r;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            QString figure;
            for (const TLabel* part : parts())
                figure += part->Caption();
            return figure + (row_ == TypedAmount::Row::Timer ? QStringLiteral(" min")
                                                             : QStringLiteral(" MB"));
        }
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override {
        try {
            if (row_ == TypedAmount::Row::Timer)
                return StrToInt(parts()[0]->Caption());
            const std::int64_t tenths = std::int64_t{StrToInt(parts()[0]->Caption())} * 10 +
                                        StrToInt(parts()[2]->Caption());
            return static_cast<double>(tenths) / 10.0;
        } catch (const std::exception&) {
            return {}; // a caption that is not a number has no value: its name still says it
        }
    }
    void setCurrentValue(const QVariant& value) override {
        const double wanted = value.toDouble();
        const std::int64_t typed = row_ == TypedAmount::Row::Timer
                                       ? static_cast<std::int64_t>(std::llround(wanted))
                                       : static_cast<std::int64_t>(std::llround(wanted * 10.0));
        form_.guard([&] { form_.typeAmounts({{row_, std::max<std::int64_t>(typed, 0)}}); });
    }
    QVariant maximumValue() const override {
        if (row_ == TypedAmount::Row::Timer)
            return static_cast<int>(kMaxTimerMinutes);
        return static_cast<double>(form_.TotalRamMB * 10 + form_.TotalRamTenths) / 10.0;
    }
    QVariant minimumValue() const override {
        return row_ == TypedAmount::Row::Timer ? QVariant(0) : QVariant(0.0);
    }
    QVariant minimumStepSize() const override {
        return row_ == TypedAmount::Row::Timer ? QVariant(1) : QVariant(0.1);
    }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override {
        auto* spin = static_cast<TSpinButton*>(widget());
        if (name == increaseAction())
            spin->upHalf()->click();
        else if (name == decreaseAction())
            spin->downHalf()->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    std::vector<const TLabel*> parts() const {
        switch (row_) {
        case TypedAmount::Row::Target:
            return {form_.Label10, form_.Label9, form_.Label11};
        case TypedAmount::Row::Level:
            return {form_.Label12, form_.Label13, form_.Label14};
        case TypedAmount::Row::Timer:
            break;
        }
        return {form_.Label15};
    }
    TForm1& form_;
    TypedAmount::Row row_;
};

// Controls a screen reader must not meet: what is never shown, and the pieces of a figure that
// the row's spin button speaks whole.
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

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* gauge = qobject_cast<TGauge*>(object))
        return new GaugeAccessible(gauge);
    if (auto* panel = qobject_cast<TPanel*>(object))
        return new PanelAccessible(panel);
    if (auto* spin = qobject_cast<TSpinButton*>(object)) {
        const QVariant row = spin->property(kAmountRow);
        if (auto* form = qobject_cast<TForm1*>(spin->window()); form && row.isValid())
            return new AmountAccessible(spin, *form, static_cast<TypedAmount::Row>(row.toInt()));
    }
    // The main window is the program's frame; the About window, which belongs to it, a dialog.
    if (auto* form = qobject_cast<TForm1*>(object))
        return new WindowAccessible(form, QAccessible::Window);
    if (auto* about = qobject_cast<TForm3*>(object))
        return new WindowAccessible(about, QAccessible::Dialog);
    return nullptr;
}

// An interface made before the factory was installed (a reader already listening while the
// window was built) is dropped, so the next query makes the factory's own.
template <typename Own> void useOwnInterface(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (iface && !dynamic_cast<Own*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

// An empty name leaves the present one alone, but the description is written either way, so an
// empty one clears it.
void describe(QWidget* w, const QString& name, const QString& description) {
    if (!name.isEmpty())
        w->setAccessibleName(name);
    w->setAccessibleDescription(description);
}

} // namespace

AccessibleNames::AccessibleNames(TForm1& form) : QObject(&form), form_(form) {
    static const bool factoryInstalled = (QAccessible::installFactory(factory), true);
    (void)factoryInstalled;
    const QString mb = QStringLiteral("MB");
    fields_ = {
        {QStringLiteral("Target Free RAM"),
         mb,
         {form.Label10, form.Label9, form.Label11},
         form.SpinButton1,
         {}},
        {QStringLiteral("Auto Recover Level"),
         mb,
         {form.Label12, form.Label13, form.Label14},
         form.SpinButton2,
         {}},
        {QStringLiteral("Auto Recover Timer"),
         QStringLiteral("minutes"),
         {form.Label15, form.Label16},
         form.SpinButton3,
         {}},
    };
    const TypedAmount::Row rows[] = {TypedAmount::Row::Target, TypedAmount::Row::Level,
                                     TypedAmount::Row::Timer};
    for (std::size_t i = 0; i < fields_.size(); ++i)
        fields_[i].spin->setProperty(kAmountRow, static_cast<int>(rows[i]));
    useOwnInterface<PanelAccessible>(form.Panel1);
    useOwnInterface<PanelAccessible>(form.Panel2);
    for (const Field& field : fields_)
        useOwnInterface<AmountAccessible>(field.spin);
    useOwnInterface<WindowAccessible>(&form);
    const QString descriptions[] = {
        QStringLiteral("How much memory Free Now! occupies in one go and then gives back"),
        QStringLiteral("Memory is freed automatically whenever available memory falls below this; "
                       "0.0 turns it off"),
        QStringLiteral("Memory is freed automatically every so many minutes; 0 turns it off"),
    };
    // Each row is read once, as its spin button: the figure and the unit are in its name, and
    // its labels and arrows are parts of it.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        describe(fields_[i].spin, QString(), descriptions[i]);
        for (TLabel* part : fields_[i].parts)
            hideFromReaders(part);
        hideFromReaders(fields_[i].spin->upHalf());
        hideFromReaders(fields_[i].spin->downHalf());
    }
    for (TLabel* unit : {form.Label2, form.Label5, form.Label7})
        hideFromReaders(unit);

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

    sync();
    connect(&form, &TForm1::eventHandled, this, &AccessibleNames::sync);
}

void AccessibleNames::syncField(Field& field) {
    // Run after every event: a field whose captions are those of its name costs no list.
    bool same = field.shown.size() == static_cast<qsizetype>(field.parts.size());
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
    const bool first = field.shown.isEmpty();
    field.shown = captions;
    const QString name = fieldAccessibleName(field.caption, captions, field.unit);
    field.spin->setAccessibleName(name);
    if (!first && QAccessible::isActive()) {
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field.spin)) {
            if (QAccessibleValueInterface* value = iface->valueInterface()) {
                QAccessibleValueChangeEvent changed(field.spin, value->currentValue());
                QAccessible::updateAccessibility(&changed);
            }
        }
    }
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
