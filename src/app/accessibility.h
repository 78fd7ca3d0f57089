#pragma once
// Accessible names and descriptions for the main window, so a screen reader speaks each value
// field as one figure with its unit ("Target Free RAM, 12.5 MB"), the spin-button halves by what
// they change, and the gauge by its percentage. The other pieces of a figure, its unit and the
// never-shown minimise button are kept out of the reader's way. The names follow the captions: they
// are compared after every handled event and rewritten only where a caption has changed.
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace quorvin {

class TForm1;
class TLabel;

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
