#pragma once
// Files a test writes as its fixtures.
#include <QByteArray>
#include <QString>

namespace kvtest {

// Writes bytes as the whole file at path (replacing what was there); a file that cannot be written
// whole fails the test.
void writeFile(const QString& path, const QByteArray& bytes);

}  // namespace kvtest
