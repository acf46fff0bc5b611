#pragma once

#include <QProcessEnvironment>
#include <QStringList>

namespace velkarin::ProxySettings {

// Proxy settings in the environment that Qt's proxy lookup does not use, each
// said in a line of its own (never with the URL: it may hold a password):
// an https:// proxy URL, and all_proxy with no http(s)_proxy beside it.
QStringList unused(const QProcessEnvironment &environment);

// unused() of this process's environment, to the log.
void logUnused();

} // namespace velkarin::ProxySettings
