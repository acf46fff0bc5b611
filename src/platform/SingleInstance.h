#pragma once

#include <QObject>
#include <chrono>

namespace velkarin {

// One running Velkarin per session: the first owns the app id as a name on
// the session bus and exports Toggle and Show there; later launches forward
// their wish to it and exit. In main():
//
//   SingleInstance instance;
//   if (instance.registerPrimary() == SingleInstance::Claim::AlreadyRunning)
//       return SingleInstance::callRunning(toggle ? SingleInstance::Request::Toggle
//                                                 : SingleInstance::Request::Show)
//                      == SingleInstance::CallResult::Delivered ? 0 : 1;
//   connect(&instance, &SingleInstance::toggleRequested, …);  // and showRequested
//
// On Claim::Unavailable (no session bus) the app runs on alone. Every bus
// wait is bounded by the time-out given.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        Primary,        // this process owns the name and receives requests
        AlreadyRunning, // another process owns it
        Unavailable,    // no session bus, or it did not answer in time
    };
    enum class Request { Toggle, Show };
    enum class CallResult {
        Delivered,  // the running instance accepted the request
        NotRunning, // nobody owns the name
        Failed,     // no session bus, no answer in time, or an error from the instance
    };

    static constexpr std::chrono::milliseconds defaultTimeout{3000};

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    [[nodiscard]] Claim registerPrimary(std::chrono::milliseconds timeout = defaultTimeout);

    // Asks the instance that owns the name; never starts one.
    [[nodiscard]] static CallResult callRunning(Request request, std::chrono::milliseconds timeout = defaultTimeout);

    // The bus name (the app id), object path and interface of the running instance.
    static QString serviceName();
    static QString objectPath();
    static QString interfaceName();

Q_SIGNALS:
    // Emitted from the event loop after the caller has had its answer.
    void toggleRequested();
    void showRequested();

private:
    bool m_primary = false;
};

} // namespace velkarin
