#pragma once
// The application's title: what the desktop shows for the minimised program (its icon name,
// the task list) and the caption of the error box.
#include <QString>

namespace quorvin {

class ApplicationTitle {
public:
    virtual ~ApplicationTitle() = default;
    virtual QString title() const = 0;
    // Takes effect at once; setting the text it already holds does nothing.
    virtual void setTitle(const QString& title) = 0;
};

} // namespace quorvin
