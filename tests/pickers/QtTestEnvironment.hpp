// QtTestEnvironment.hpp — a widget application for the whole test program,
// and a way to act on a modal window that a call under test opens.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace pickertest {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = new QApplication(argc_, argv_); }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char arg0_[8] = "pickers";
    char *argv_[2] = {arg0_, nullptr};
    QApplication *app_ = nullptr;
};

// Runs `act` on the modal window as soon as one is up (polling, because the
// call that opens it does not return until it is closed). A window that
// never shows fails the test instead of hanging it; `seen` tells whether
// `act` ran.
inline void whenModal(std::function<void(QWidget *)> act, bool *seen = nullptr)
{
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act, seen] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            if (seen) *seen = true;
            act(modal);
            return;
        }
        if (clock->elapsed() > 20000) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            ADD_FAILURE() << "no modal window appeared";
        }
    });
    timer->start();
}

} // namespace pickertest
