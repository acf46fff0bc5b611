#pragma once

#include "core/Item.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace velkarin::ItemJson {

// Why a document was rejected; for tests and diagnostics only.
struct DecodeError {
    QString message;
};

// One item as a compact JSON object, keys in field order, "pushedAt" left out
// when absent, and "archived", "fork" and "starred" (true) only when set.
QByteArray encode(const Item &item);
// A compact JSON array of items in list order.
QByteArray encodeList(const Items &items);

// A JSON array of items; one bad element fails the whole document. Strict: a
// missing required key, a wrong JSON type or an unknown kind is an error.
// Unknown keys are ignored; a missing or null "pushedAt" is absent, and a
// missing mark is false.
std::optional<Items> decodeList(QByteArrayView json, DecodeError *error = nullptr);

} // namespace velkarin::ItemJson
