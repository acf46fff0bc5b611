#pragma once

#include <QObject>

#include <chrono>

namespace velkarin {

// A one-shot wait on a Clock: timeout() once, `wait` after start(). The
// scheduler holds one per reason and never asks Qt's timers directly, so
// tests move time by hand.
class ClockTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClockTimer() override;

    // A wait under way is replaced by this one.
    virtual void start(std::chrono::milliseconds wait) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Until timeout(); zero when not active.
    virtual std::chrono::milliseconds remaining() const = 0;

Q_SIGNALS:
    void timeout();
};

} // namespace velkarin
