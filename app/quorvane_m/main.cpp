// The app's start: builds the main window and runs the event loop.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "quorvane/platform/host.h"

int quorvaneMMain(const platform::HostContext& /*host*/)
{
    QMainWindow window;
    window.setWindowTitle("QuorvaneM");
    auto* title = new QLabel("QuorvaneM", &window);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(32);
    title->setFont(font);
    window.setCentralWidget(title);
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
