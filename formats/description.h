#pragma once

#include <QString>

namespace formats {

inline const QString kDescriptionFileName = QStringLiteral("program.tolm");
inline const QString kMemoFileName = QStringLiteral("memo.tolm");

} // namespace formats
