#include "app/accessibility.h"

#include "app/form1.h"

#include <QAccessibleWidget>

namespace quorvin {

QString fieldAccessibleName(const QString& caption, const QStringList& parts, const QString& unit) {
    const QString figure = parts.join(QString());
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

QAccessibleInterface* gaugeFactory(const QString&, QObject* object) {
    if (auto* gauge = qobject_cast<TGauge*>(object))
        return new GaugeAccessible(gauge);
    return nullptr;
}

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
    static const bool factoryInstalled = (QAccessible::installFactory(gaugeFactory), true);
    (void)factoryInstalled;
    const QString mb = QStringLiteral("MB");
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
    for (std::size_t i = 0; i < fields_.size(); ++i)
        for (TLabel* part : fields_[i].parts)
            describe(part, QString(), descriptions[i]);

    describeSpin(form.SpinButton1, fields_[0].caption, QStringLiteral("the Target Free RAM"));
    describeSpin(form.SpinButton2, fields_[1].caption, QStringLiteral("the Auto Recover Level"));
    describeSpin(form.SpinButton3, fields_[2].caption, QStringLiteral("the Auto Recover Timer"));

    describe(form.Gauge1, QString(), QStringLiteral("Available memory against total memory"));
    describe(form.Button1, QStringLiteral("Free Now!"),
             QStringLiteral("Occupies the Target Free RAM in one go and gives it back, so that "
                            "much more memory is available"));
    describe(form.Button5, QStringLiteral("Help"), QStringLiteral("Opens the help document"));
    describe(form.Button4, QStringLiteral("Minimize"), QStringLiteral("Minimizes the program"));
    describe(form.Button3, QStringLiteral("Minimize"), QStringLiteral("Minimizes the program"));
    describe(form.CheckBox1, QString(), QStringLiteral("Starts the program when you log in"));
    describe(form.CheckBox2, QString(), QStringLiteral("Keeps the window above other windows"));
    describe(form.CheckBox3, QString(), QStringLiteral("Minimizes the program when it starts"));

    sync();
    connect(&form, &TForm1::eventHandled, this, &AccessibleNames::sync);
}

void AccessibleNames::syncField(Field& field) {
    QStringList captions;
    captions.reserve(static_cast<qsizetype>(field.parts.size()));
    for (TLabel* part : field.parts)
        captions << part->Caption();
    if (captions == field.shown)
        return;
    field.shown = captions;
    const QString name = fieldAccessibleName(field.caption, captions, field.unit);
    for (TLabel* part : field.parts)
        part->setAccessibleName(name);
}

void AccessibleNames::sync() {
    for (Field& field : fields_)
        syncField(field);
    const std::int64_t percent = form_.Gauge1->PercentDone();
    if (percent != gaugePercent_) {
        gaugePercent_ = percent;
        form_.Gauge1->setAccessibleName(QStringLiteral("Available memory, %1%").arg(percent));
    }
}

} // namespace quorvin
