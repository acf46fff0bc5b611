#pragma once

#include <QString>

namespace velkarin::test {

// The token the reliability tests store and send. Like every test token in
// this tree it starts with "ghp_", which is how tst_tokenleak finds them all.
inline const QString reliabilityToken = QStringLiteral("ghp_reliability-7Qx2-tøken-9f4e1c0b");

} // namespace velkarin::test
