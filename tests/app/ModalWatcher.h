// Handles the next modal dialog from inside its own event loop, the way a user would answer it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

namespace kestrune::test {

class TModalWatcher {
public:
    // answer is called once with the first modal dialog that shows, other than besides (one
    // already open); it must close the dialog.
    explicit TModalWatcher(std::function<void(QDialog&)> answer, const QWidget* besides = nullptr)
        : answer_(std::move(answer)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, besides] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog == besides) return;
            timer_.stop();
            ++answered_;
            answer_(*dialog);
        });
        timer_.start();
    }
    int Answered() const { return answered_; }

private:
    std::function<void(QDialog&)> answer_;
    QTimer timer_;
    int answered_ = 0;
};

}  // namespace kestrune::test
