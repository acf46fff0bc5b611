#pragma once

namespace velkarin {

// How a hot-key registration ended, and whose code says so: ours, an X11
// error from the grab, or the desktop portal's Request response. A bind the
// desktop answered without our shortcut, also afterwards, is the user's
// choice in its dialog (PortalDeclined, with the bind's response code).
struct HotKeyStatus {
    enum class Source { Ours, X11Error, PortalResponse, PortalDeclined };
    // Our own codes; the other sources' codes are theirs.
    static constexpr int registeredCode = 0;
    static constexpr int noServiceCode = -1;      // no hot-key service on this desktop, or it did not answer
    static constexpr int unsupportedKeyCode = -2; // the key cannot be expressed to the service

    Source source = Source::Ours;
    int code = registeredCode;

    static constexpr HotKeyStatus registered() { return {}; }
    static constexpr HotKeyStatus noService() { return {Source::Ours, noServiceCode}; }
    static constexpr HotKeyStatus unsupportedKey() { return {Source::Ours, unsupportedKeyCode}; }
    // 10 is BadAccess: another client holds the combination.
    static constexpr HotKeyStatus x11Error(int errorCode) { return {Source::X11Error, errorCode}; }
    // 1: the user declined; 2: the request failed.
    static constexpr HotKeyStatus portalResponse(int response) { return {Source::PortalResponse, response}; }
    static constexpr HotKeyStatus portalDeclined(int response) { return {Source::PortalDeclined, response}; }

    constexpr bool isRegistered() const { return source == Source::Ours && code == registeredCode; }
    constexpr bool isDeclined() const { return source == Source::PortalDeclined; }
};

} // namespace velkarin
