#pragma once
// Data files are read as Mac Roman, where every byte decodes; Qt has no codec for it.
#include <QByteArray>
#include <QString>

namespace kv {

// The character of one Mac Roman byte; bytes below 0x80 are ASCII.
char16_t macRomanChar(unsigned char byte);

QString decodeMacRoman(const char* data, qsizetype size);
inline QString decodeMacRoman(const QByteArray& bytes) { return decodeMacRoman(bytes.constData(), bytes.size()); }

}  // namespace kv
