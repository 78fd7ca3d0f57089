// The reference for the idle-cost benchmark: the smallest honest Qt Widgets window that does what
// an idle memory monitor does, a label rewritten by a one-second timer.
#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("reference"));
    label.setWindowTitle(QStringLiteral("Reference Window"));
    label.resize(228, 288);
    int n = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { label.setText(QString::number(++n)); });
    timer.start(1000);
    label.show();
    return QApplication::exec();
}
