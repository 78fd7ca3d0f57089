#pragma once
// What a screen reader meets in the windows. Each amount row (its figure's labels, its unit and
// its arrows) is one spin button whose value is the amount ("Target Free RAM, 12.5 MB", value
// 12.5), which can be raised and lowered a click at a time and set to a typed value, as the arrows
// and "Set amounts…" do; the gauge is a meter of its percentage; the main window is a frame and the
// About window a dialog. The pieces of a figure and the never-shown minimise button are kept out
// of the reader's way. The names follow the captions: they are compared after every handled event
// and rewritten only where a caption has changed.
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace quorvin {

class TForm1;
class TLabel;
class TSpinButton;

class AccessibleNames : public QObject {
    Q_OBJECT
public:
    // Names every control at once and keeps the names current while the window lives.
    explicit AccessibleNames(TForm1& form);

    // Rewrites the names whose captions have changed since the last call.
    void sync();

private:
    struct Field {
        QString caption;            // what the row is called: "Target Free RAM"
        QString unit;               // the unit spoken after the figure
        std::vector<TLabel*> parts; // the captions that make up the figure, left to right
        TSpinButton* spin;          // the row's arrows, which stand for the whole row
        QStringList shown;          // the captions the names were last made from
    };
    void syncField(Field& field);

    TForm1& form_;
    std::vector<Field> fields_;
    std::int64_t gaugePercent_ = -1;
};

// "Target Free RAM, 12.5 MB" from the captions of the parts ("12", ".", "5").
QString fieldAccessibleName(const QString& caption, const QStringList& parts, const QString& unit);

} // namespace quorvin
