#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace velkarin {

// What a catalogue entry is. The raw texts are the only external form.
enum class Kind { Repo, Org };

QString kindToRaw(Kind kind);
// Exact and case-sensitive: only "repo" and "org" convert.
std::optional<Kind> kindFromRaw(QStringView raw);

} // namespace velkarin
